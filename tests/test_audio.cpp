// The audio output: opening it says nothing on standard error, whatever the
// back ends SDL probes would print (on a machine without a sound device,
// sndio's ALSA back end prints "couldn't open play stream"), and standard
// error works as before afterwards. A sound device that goes away mid-show.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/audio.h"

namespace {

void silence(void*, float* stereo, int frames) {
    for (int i = 0; i < frames * 2; i++) stereo[i] = 0;
}

// Standard error of the process into a file while `body` runs; its text.
template <class Body>
std::string stderrDuring(Body body) {
    char path[] = "/tmp/ombrixal-audio-stderr-XXXXXX";
    int file = mkstemp(path);
    EXPECT_GE(file, 0);
    fflush(stderr);
    int saved = dup(2);
    dup2(file, 2);
    body();
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string text;
    char buf[512];
    lseek(file, 0, SEEK_SET);
    for (ssize_t n; (n = read(file, buf, sizeof buf)) > 0;) text.append(buf, (size_t)n);
    close(file);
    unlink(path);
    return text;
}

TEST(Audio, OpeningTheDeviceWritesNothingOnStandardErrorAndLeavesItWorking) {
    std::string during = stderrDuring([] {
        EXPECT_TRUE(platAudioOpen(48000, 1024, silence, nullptr, true));
        EXPECT_NE(platAudioKind(), PLAT_AUDIO_CLOSED);
        EXPECT_TRUE(platAudioStart(1024));
        platAudioClose();
    });
    EXPECT_EQ(during, "") << "output: " << platAudioName();
    std::string after = stderrDuring([] { fprintf(stderr, "still here\n"); });
    EXPECT_EQ(after, "still here\n");
}

}  // namespace

// ---- A sound device that goes away ---------------------------------------------

namespace {

typedef std::chrono::steady_clock SteadyClock;

struct Counter {
    std::atomic<int64_t> frames{0};
    std::atomic<int> mixing{0};
    std::atomic<bool> overlapped{false};  // two mixes ran at the same time
};

void countFrames(void* user, float* stereo, int frames) {
    Counter* counter = static_cast<Counter*>(user);
    if (counter->mixing++ > 0) counter->overlapped = true;
    for (int i = 0; i < frames * 2; i++) stereo[i] = 0;
    counter->frames += frames;
    counter->mixing--;
}

// How far the mix may stray from the wall clock: a thread of a loaded
// machine wakes late. Losing the place means falling behind by the whole
// time the device was gone (half a second and more in these tests).
const double TOLERANCE = 0.2;

double secondsSince(SteadyClock::time_point t0) {
    return std::chrono::duration<double>(SteadyClock::now() - t0).count();
}

// Waits (at most 10 s) until the output is of that kind.
bool becomes(PlatAudioKind kind) {
    for (int i = 0; i < 1000 && platAudioKind() != kind; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return platAudioKind() == kind;
}

// SDL's disk driver stands in for a sound device (writing to /dev/null at
// the real-time pace); the hook makes it go away as an unplugged device does:
// SDL stops asking for mixes and reports the device stopped.
class DeviceLoss : public testing::Test {
protected:
    void SetUp() override {
        const char* driver = std::getenv("SDL_AUDIODRIVER");
        if (driver) savedDriver = driver;
        hadDriver = driver != nullptr;
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
        platAudioTestDriver("disk");
    }
    void TearDown() override {
        platAudioClose();
        platAudioSetDeviceGone(false);
        platAudioSetDevicePace(1);
        platAudioTestDriver(nullptr);
        unsetenv("SDL_DISKAUDIOFILE");
        if (hadDriver)
            setenv("SDL_AUDIODRIVER", savedDriver.c_str(), 1);
        else
            unsetenv("SDL_AUDIODRIVER");
    }
    std::string savedDriver;
    bool hadDriver = false;
};

}  // namespace

// The mix goes on at the wall clock's pace through the loss (the silent
// output makes up for the time it took to notice), and when a device can be
// opened again it takes the mix back, at the same rate.
TEST_F(DeviceLoss, SilentOutputKeepsThePlaceAndTheDeviceIsTakenUpAgain) {
    Counter counter;
    const int rate = 48000;
    ASSERT_TRUE(platAudioOpen(rate, 1024, countFrames, &counter, true));
    ASSERT_EQ(platAudioKind(), PLAT_AUDIO_DEVICE) << platAudioName();
    EXPECT_STREQ(platAudioName(), "disk");
    ASSERT_EQ(platAudioRate(), rate);
    ASSERT_TRUE(platAudioStart(1024));
    SteadyClock::time_point t0 = SteadyClock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_NEAR(counter.frames / (double)rate, secondsSince(t0), TOLERANCE) << "the device mixes in real time";

    platAudioSetDeviceGone(true);
    ASSERT_TRUE(becomes(PLAT_AUDIO_SILENT)) << "the lost device is still taken for the output";
    EXPECT_STREQ(platAudioName(), "silent");
    EXPECT_EQ(platAudioRate(), rate);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // attempts to take a device up again fail
    EXPECT_EQ(platAudioKind(), PLAT_AUDIO_SILENT);
    EXPECT_NEAR(counter.frames / (double)rate, secondsSince(t0), TOLERANCE) << "the mix lost its place";

    platAudioSetDeviceGone(false);
    ASSERT_TRUE(becomes(PLAT_AUDIO_DEVICE)) << "the device was not taken up again";
    EXPECT_STREQ(platAudioName(), "disk");
    EXPECT_EQ(platAudioRate(), rate);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_NEAR(counter.frames / (double)rate, secondsSince(t0), TOLERANCE) << "the device back lost the place";

    // Stopping and closing work as ever after the hand-overs.
    platAudioStop();
    int64_t stopped = counter.frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(counter.frames, stopped);
    platAudioClose();
    EXPECT_EQ(platAudioKind(), PLAT_AUDIO_CLOSED);
}

// A loss while stopped is found when the output starts again, and a device
// lost for good leaves the show silent but on time until the end.
TEST_F(DeviceLoss, LossWhileStoppedAndCloseWhileSilent) {
    Counter counter;
    ASSERT_TRUE(platAudioOpen(48000, 512, countFrames, &counter, true));
    ASSERT_EQ(platAudioKind(), PLAT_AUDIO_DEVICE);
    platAudioSetDeviceGone(true);
    ASSERT_TRUE(platAudioStart(512));
    SteadyClock::time_point t0 = SteadyClock::now();
    ASSERT_TRUE(becomes(PLAT_AUDIO_SILENT));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_NEAR(counter.frames / 48000.0, secondsSince(t0), TOLERANCE);
    platAudioClose();
    EXPECT_EQ(platAudioKind(), PLAT_AUDIO_CLOSED);
    int64_t closed = counter.frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(counter.frames, closed);
}

// A device that stays open but stops taking the mix, or takes it at half the
// pace: once it is a short while behind, the mix goes on at the clock's pace
// (what the device does not take is mixed and thrown away), the output is
// still the device, and when the device takes the mix at its pace again it
// gets the music from where the show is. One mix at a time throughout.
TEST_F(DeviceLoss, ADeviceThatTakesTooLittleIsStoodInForAtTheClocksPace) {
    struct Case {
        const char* what;
        double pace;
    };
    for (Case c : {Case{"stops taking the mix", 0.0}, Case{"takes the mix at half the pace", 0.5}}) {
        SCOPED_TRACE(c.what);
        Counter counter;
        const int rate = 48000;
        SteadyClock::time_point t0;
        std::string messages = stderrDuring([&] {
            ASSERT_TRUE(platAudioOpen(rate, 1024, countFrames, &counter, true));
            ASSERT_EQ(platAudioKind(), PLAT_AUDIO_DEVICE) << platAudioName();
            ASSERT_TRUE(platAudioStart(1024));
            t0 = SteadyClock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_NEAR(counter.frames / (double)rate, secondsSince(t0), TOLERANCE) << "the device mixes in real time";

            platAudioSetDevicePace(c.pace);
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            EXPECT_EQ(platAudioKind(), PLAT_AUDIO_DEVICE) << "the device is still open";
            EXPECT_NEAR(counter.frames / (double)rate, secondsSince(t0), TOLERANCE) << "the mix fell behind the clock";

            platAudioSetDevicePace(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            EXPECT_NEAR(counter.frames / (double)rate, secondsSince(t0), TOLERANCE) << "the device back lost the place";
            platAudioClose();
        });
        EXPECT_FALSE(counter.overlapped) << "two mixes ran at once";
        EXPECT_NE(messages.find("takes no music"), std::string::npos) << messages;
        EXPECT_NE(messages.find("takes the music again"), std::string::npos) << messages;
    }
}

// ---- A real sound server that goes away ------------------------------------------

namespace {

// A private PulseAudio server with a null sink (it plays nothing, at the
// real-time pace) on a socket of its own.
struct PulseServer {
    std::string dir;
    pid_t pid = 0;

    std::string socket() const { return dir + "/native"; }
    bool start() {
        pid = fork();
        if (pid == 0) {
            int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 1);
            dup2(devnull, 2);
            setenv("HOME", dir.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
            std::string protocol = "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket();
            execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                   "--disable-shm=yes", "--load=module-null-sink", protocol.c_str(), (char*)nullptr);
            _exit(127);
        }
        for (int i = 0; i < 1000; i++) {  // up to 10 s for its socket
            if (access(socket().c_str(), F_OK) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = 0;
        unlink(socket().c_str());
    }
};

bool havePulseAudio() { return access("/usr/bin/pulseaudio", X_OK) == 0; }

}  // namespace

// The sound server ends mid-show (as when it is restarted): the output goes
// on silently at the wall clock's pace, and the server started again is taken
// up again. (How fast the server's null sink pulls is its own business, so
// the pace is checked on the silent stretch only.)
TEST(RealDeviceLoss, SoundServerEndedThenStartedAgain) {
    if (!havePulseAudio()) GTEST_SKIP() << "no PulseAudio on this machine (scripts/install-deps.sh installs it)";
    char tmpl[] = "/tmp/ombrixal-pulse-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    PulseServer server;
    server.dir = tmpl;
    std::string conf = server.dir + "/client.conf";
    FILE* f = std::fopen(conf.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("autospawn = no\n", f);  // only our own server, never one started behind our back
    std::fclose(f);
    setenv("PULSE_CLIENTCONFIG", conf.c_str(), 1);
    setenv("PULSE_SERVER", ("unix:" + server.socket()).c_str(), 1);
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    ASSERT_TRUE(server.start()) << "PulseAudio did not start";

    Counter counter;
    const int rate = 48000;
    ASSERT_TRUE(platAudioOpen(rate, 1024, countFrames, &counter, true));
    EXPECT_EQ(platAudioKind(), PLAT_AUDIO_DEVICE);
    EXPECT_STREQ(platAudioName(), "pulseaudio");
    ASSERT_TRUE(platAudioStart(1024));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    server.stop();
    EXPECT_TRUE(becomes(PLAT_AUDIO_SILENT)) << "the lost server is still taken for the output";
    SteadyClock::time_point t1 = SteadyClock::now();
    int64_t f1 = counter.frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_NEAR((counter.frames - f1) / (double)rate, secondsSince(t1), TOLERANCE) << "the mix stopped with the server";

    ASSERT_TRUE(server.start()) << "PulseAudio did not start again";
    EXPECT_TRUE(becomes(PLAT_AUDIO_DEVICE)) << "the server back was not taken up again";
    EXPECT_STREQ(platAudioName(), "pulseaudio");
    EXPECT_EQ(platAudioRate(), rate);

    platAudioClose();
    server.stop();
    unsetenv("PULSE_SERVER");
    unsetenv("PULSE_CLIENTCONFIG");
    unsetenv("SDL_AUDIODRIVER");
    std::string cleanup = "rm -rf '" + server.dir + "'";
    EXPECT_EQ(std::system(cleanup.c_str()), 0);
}
