// Audio output on Linux: SDL2 audio, or our own silent thread.
//
// Supplies platform/audio.h:
//  - platAudioOpen: tries the real SDL audio drivers one by one (the one
//    named in SDL_AUDIODRIVER first, when it is a real one), each with
//    SDL_AudioInit and the default device; the first device that opens wins.
//    "dummy" and "disk" are skipped by name: they always "open", the first
//    plays nothing at the wrong pace, the second writes sdlaudio.raw into the
//    working directory. Without a device, the silent output is taken.
//    Back ends print their own diagnostics on standard error while SDL
//    probes them (libasound; sndio's ALSA back end prints "couldn't open
//    play stream" on a machine without a sound device): libasound gets a
//    silent error handler, and standard error points to /dev/null while a
//    driver is being tried (no other thread of ours writes there then).
//  - platAudioStart / platAudioStop: unpause and pause the device (SDL calls
//    the mix under the device lock, so a pause that returned means no mix is
//    running), or start and join the silent thread.
//  - platAudioClose: closes the device and shuts the driver down, ending the
//    device thread.
//
// The device is asked for stereo float frames at the requested rate and
// period; SDL converts to whatever the hardware takes, and may change the
// rate (platAudioRate tells) and the period (the mix is given any count).
//
// The output thread runs from start to stop, whatever the output is:
//  - silent: it mixes one period, then sleeps until the wall-clock time that
//    the frames mixed so far stand for, so the mix advances at the real-time
//    rate. When it falls far behind (the process was stopped), it starts its
//    schedule anew instead of mixing the lost time back to back.
//  - a device: it watches it (SDL mixes on the device's own thread). A device
//    that goes away mid-show (a USB headset unplugged, the sound server
//    restarted) is reported stopped by SDL, which then never calls the mix
//    again. The watcher closes it and goes on as the silent output from
//    where the device stopped asking: the periods the device missed are mixed
//    at once, so the music keeps its place against the wall clock (and the
//    picture). Every RETAKE_INTERVAL it looks for a device again (the same
//    one back, or a new default) and hands the mix back to it, at the same
//    mix rate (SDL converts when the device runs at another).
//    A device that stays open but takes the mix more slowly than the clock
//    runs, or not at all (a sound server whose stream has no sink to play
//    to until one comes back), is stood in for as the silent output does:
//    once the mix is STALL_BOUND behind the clock, the watcher mixes what
//    the device did not take, period by period, and throws it away, so the
//    mix stays at the clock's pace; when the device takes mixes at the
//    clock's pace again, the music it gets is from where the show is.
//    Only one mix runs at a time (mixLock), the device's or the watcher's.
//
// The functions below run on the caller's thread; while the output thread
// runs, only it touches the device and the fields it changes (kind, device,
// driver); the caller's stop joins it before touching them again.
#include "platform/audio.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

typedef std::chrono::steady_clock SteadyClock;

const std::chrono::milliseconds WATCH_INTERVAL(50);    // how often a device is checked
const std::chrono::milliseconds RETAKE_INTERVAL(1000); // how often a lost device is looked for
// How far a device that is open may fall behind the clock before the watcher
// mixes in its place: more than a device's own buffering and a late wake of
// its thread on a loaded machine, well under what is heard as a lag.
const std::chrono::milliseconds STALL_BOUND(150);

// The one output of the process (there is one sound device to share).
struct AudioOutput {
    std::atomic<PlatAudioKind> kind{PLAT_AUDIO_CLOSED};
    int rate = 0;            // frames per second in use
    int periodFrames = 0;    // frames per mix
    int requestedPeriod = 0; // what the caller asked for (SDL may differ)
    PlatAudioMixFn mix = nullptr;
    void* user = nullptr;
    bool running = false;    // between start and stop

    SDL_AudioDeviceID device = 0;
    char driver[32] = "";    // SDL driver of the device
    bool wasDevice = false;  // opened on a device: after losing it, look for one again

    // The mix against the clock while a device plays: frames mixed (by the
    // device or by the watcher standing in for it) since clockStart, the
    // time the device took the mix. Guarded by mixLock, which every mix on
    // a device's behalf holds.
    std::mutex mixLock;
    SteadyClock::time_point clockStart;
    int64_t framesMixed = 0;
    int64_t framesByDevice = 0;  // of those, what the device's callback mixed

    // The output thread. The thread object is never destroyed at exit with
    // the thread still running (that would abort): it lives on the heap.
    std::thread* thread = nullptr;
    std::mutex lock;         // guards quit
    std::condition_variable wake;
    bool quit = false;
};

AudioOutput audioOutput;

// Test hooks (audio.h).
const char* testDriver = nullptr;
std::atomic<bool> deviceGone{false};
std::atomic<double> devicePace{1.0};
double paceCredit = 0;  // the device's callback thread only


void SDLCALL deviceCallback(void* userdata, Uint8* stream, int len) {
    int frames = len / (int)(2 * sizeof(float));
    if (deviceGone) {  // as SDL does for a removed device: no mix
        std::memset(stream, 0, (size_t)len);
        return;
    }
    double pace = devicePace;
    if (pace < 1) {  // a slow device: it takes a mix for only part of its calls
        paceCredit += pace;
        if (paceCredit < 1) {
            std::memset(stream, 0, (size_t)len);
            return;
        }
        paceCredit -= 1;
    }
    std::lock_guard<std::mutex> hold(audioOutput.mixLock);
    if (audioOutput.mix)
        audioOutput.mix(audioOutput.user, (float*)stream, frames);
    else
        std::memset(stream, 0, (size_t)len);
    audioOutput.framesMixed += frames;
    audioOutput.framesByDevice += frames;
}

// Frames at rate in the time from t0 to t1 (none before t0).
int64_t framesBetween(SteadyClock::time_point t0, SteadyClock::time_point t1, int rate) {
    if (t1 <= t0) return 0;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count() * rate / 1000000000LL;
}

// The time the mix stands for: clockStart plus the frames mixed since.
SteadyClock::time_point mixedUntil(int rate) {
    std::lock_guard<std::mutex> hold(audioOutput.mixLock);
    int64_t frames = audioOutput.framesMixed;
    return audioOutput.clockStart + std::chrono::seconds(frames / rate) +
           std::chrono::nanoseconds(frames % rate * 1000000000LL / rate);
}

// The device's mix counts against the clock from now on.
void restartDeviceClock() {
    std::lock_guard<std::mutex> hold(audioOutput.mixLock);
    audioOutput.clockStart = SteadyClock::now();
    audioOutput.framesMixed = 0;
    audioOutput.framesByDevice = 0;
}

bool isRealDriver(const char* name) {
    if (name && testDriver && std::strcmp(name, testDriver) == 0) return true;
    return name && name[0] && std::strcmp(name, "dummy") != 0 && std::strcmp(name, "disk") != 0;
}

// Opens the default device on the driver already initialised. With keepRate
// the device runs at exactly that rate as far as the mix can tell (SDL
// converts), for a mix already under way at it.
bool openDeviceOnDriver(int rate, int periodFrames, bool keepRate = false) {
    if (deviceGone) return false;
    SDL_AudioSpec want;
    SDL_AudioSpec have;
    SDL_zero(want);
    SDL_zero(have);
    want.freq = rate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = (Uint16)(periodFrames > 65535 ? 65535 : periodFrames);
    want.callback = deviceCallback;
    int allowed = SDL_AUDIO_ALLOW_SAMPLES_CHANGE | (keepRate ? 0 : SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, allowed);
    if (device == 0) return false;
    audioOutput.device = device;
    audioOutput.rate = have.freq;
    audioOutput.periodFrames = have.samples;
    audioOutput.requestedPeriod = periodFrames;
    return true;
}

void discardAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// libasound prints its own diagnostics on stderr while SDL probes it; on a
// machine without a sound card that is a page of noise about nothing. Load it
// first (SDL's later dlopen gets the same copy) and hand it a silent handler.
void quietAlsa() {
    static bool done;
    if (done) return;
    done = true;
    void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!lib) return;
    typedef void (*ErrorHandler)(const char*, int, const char*, int, const char*, ...);
    typedef int (*SetErrorHandler)(ErrorHandler);
    SetErrorHandler set = (SetErrorHandler)dlsym(lib, "snd_lib_error_set_handler");
    if (set) set(discardAlsaMessage);
}

// Standard error sent to /dev/null for the lifetime of the object.
struct QuietStderr {
    int saved = -1;  // the real standard error, or -1 when nothing was changed
    QuietStderr() {
        std::fflush(stderr);
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0) return;
        saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
        if (saved >= 0 && dup2(null, 2) < 0) {
            close(saved);
            saved = -1;
        }
        close(null);
    }
    ~QuietStderr() {
        if (saved < 0) return;
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
    }
};

bool openDevice(int rate, int periodFrames, bool keepRate = false) {
    quietAlsa();
    const char* candidates[64];
    int count = 0;
    const char* wanted = std::getenv("SDL_AUDIODRIVER");
    int drivers = SDL_GetNumAudioDrivers();
    for (int i = 0; i < drivers && count < 63; i++) {
        const char* name = SDL_GetAudioDriver(i);
        if (!isRealDriver(name)) continue;
        if (wanted && std::strcmp(wanted, name) == 0)
            candidates[count++] = name;
    }
    for (int i = 0; i < drivers && count < 63; i++) {
        const char* name = SDL_GetAudioDriver(i);
        if (!isRealDriver(name)) continue;
        if (wanted && std::strcmp(wanted, name) == 0) continue;
        candidates[count++] = name;
    }
    for (int i = 0; i < count; i++) {
        QuietStderr quiet;
        if (SDL_AudioInit(candidates[i]) != 0) continue;
        if (openDeviceOnDriver(rate, periodFrames, keepRate)) {
            std::strncpy(audioOutput.driver, candidates[i], sizeof audioOutput.driver - 1);
            audioOutput.driver[sizeof audioOutput.driver - 1] = 0;
            return true;
        }
        SDL_AudioQuit();
    }
    return false;
}

bool deviceLost() {
    return deviceGone || SDL_GetAudioDeviceStatus(audioOutput.device) == SDL_AUDIO_STOPPED;
}

// The device went away: close it and tell when its next mix was due: the
// time the mix made on its behalf stands for (when it took the mix, if it
// never asked for one).
SteadyClock::time_point dropDevice() {
    SteadyClock::time_point resume = mixedUntil(audioOutput.rate);
    SDL_CloseAudioDevice(audioOutput.device);
    SDL_AudioQuit();
    audioOutput.device = 0;
    audioOutput.driver[0] = 0;
    audioOutput.kind = PLAT_AUDIO_SILENT;
    std::fprintf(stderr, "audio: the sound device went away; playing on silently\n");
    return resume;
}

// Mixes, and throws away, the frames from `from` to now: time the output
// thread spent on something else (opening a device can take a second), so
// the mix is at the clock's pace again.
void mixAwayFrom(SteadyClock::time_point from, std::vector<float>& buffer, int period, int rate) {
    int64_t missed = framesBetween(from, SteadyClock::now(), rate);
    std::lock_guard<std::mutex> hold(audioOutput.mixLock);
    while (missed > 0) {
        int frames = (int)std::min<int64_t>(period, missed);
        audioOutput.mix(audioOutput.user, buffer.data(), frames);
        missed -= frames;
    }
}

// A device again, at the rate the mix runs at; true when one was taken up.
// The silent output's mix stood for the time up to mixedTo: what the opening
// took beyond that is mixed away first, so the device plays from where the
// show is.
bool retakeDevice(SteadyClock::time_point mixedTo, std::vector<float>& buffer, int period, int rate) {
    if (!openDevice(audioOutput.rate, audioOutput.requestedPeriod, true)) return false;
    audioOutput.kind = PLAT_AUDIO_DEVICE;
    mixAwayFrom(mixedTo, buffer, period, rate);
    restartDeviceClock();
    SDL_PauseAudioDevice(audioOutput.device, 0);
    std::fprintf(stderr, "audio: sound device back (%s)\n", audioOutput.driver);
    return true;
}

// Standing in for a device that is open: whether the watcher does, whether
// it said so, and how much the device mixed by itself since windowStart.
struct StandIn {
    bool active = false;
    bool announced = false;
    SteadyClock::time_point windowStart;
    int64_t windowFrames = 0;

    void begin(SteadyClock::time_point now) {
        active = true;
        windowStart = now;
        windowFrames = 0;
    }
};

// How long the device must take the mix at its pace (four fifths of the
// clock's frames at least; a period more or less in a window is its own
// rhythm) before the watcher stops standing in for it.
const std::chrono::milliseconds TAKEN_AGAIN_WINDOW(200);

// The watcher's check of a device that is open: when the mix is more than
// STALL_BOUND behind the clock, or while it stands in for the device
// already, it mixes up to the clock (into buffer, thrown away). A device
// just opened is stood in for until it takes the mix (its stream takes a
// moment to start); only a stand-in for a device that had been playing is
// announced.
void standInForDevice(StandIn& standIn, std::vector<float>& buffer, int period, int rate) {
    std::lock_guard<std::mutex> hold(audioOutput.mixLock);
    SteadyClock::time_point now = SteadyClock::now();
    int64_t clock = framesBetween(audioOutput.clockStart, now, rate);
    int64_t byDevice = audioOutput.framesByDevice;
    audioOutput.framesByDevice = 0;
    if (standIn.active) {
        standIn.windowFrames += byDevice;
        if (now - standIn.windowStart >= TAKEN_AGAIN_WINDOW) {
            if (standIn.windowFrames * 5 >= framesBetween(standIn.windowStart, now, rate) * 4) {
                if (standIn.announced) std::fprintf(stderr, "audio: the sound device takes the music again\n");
                standIn.active = standIn.announced = false;  // after a last top-up to the clock below
            } else {
                standIn.windowStart = now;
                standIn.windowFrames = 0;
            }
        }
    } else {
        if (clock - audioOutput.framesMixed <= framesBetween(SteadyClock::time_point(),
                                                             SteadyClock::time_point(STALL_BOUND), rate))
            return;
        std::fprintf(stderr, "audio: the sound device takes no music; playing on at the clock's pace\n");
        standIn.begin(now);
        standIn.announced = true;
    }
    while (audioOutput.framesMixed < clock) {
        int frames = (int)std::min<int64_t>(period, clock - audioOutput.framesMixed);
        audioOutput.mix(audioOutput.user, buffer.data(), frames);
        audioOutput.framesMixed += frames;
    }
}

void outputThreadMain() {
    const int period = audioOutput.periodFrames;
    const int rate = audioOutput.rate;
    std::vector<float> buffer((size_t)period * 2);
    SteadyClock::time_point start = SteadyClock::now();
    SteadyClock::time_point nextRetake = start + RETAKE_INTERVAL;
    const SteadyClock::duration periodTime = std::chrono::nanoseconds((int64_t)period * 1000000000LL / rate);
    StandIn standIn;
    if (audioOutput.kind == PLAT_AUDIO_DEVICE) standIn.begin(start);  // until the device takes the mix
    int64_t framesDone = 0;
    std::unique_lock<std::mutex> hold(audioOutput.lock);
    while (!audioOutput.quit) {
        if (audioOutput.kind == PLAT_AUDIO_DEVICE) {
            SteadyClock::duration watch = standIn.active ? periodTime : SteadyClock::duration(WATCH_INTERVAL);
            if (audioOutput.wake.wait_for(hold, watch, [] { return audioOutput.quit; })) break;
            if (!deviceLost()) {
                standInForDevice(standIn, buffer, period, rate);
                continue;
            }
            start = dropDevice();
            standIn = StandIn();
            framesDone = 0;
            nextRetake = SteadyClock::now() + RETAKE_INTERVAL;
            continue;
        }
        hold.unlock();
        audioOutput.mix(audioOutput.user, buffer.data(), period);
        hold.lock();
        framesDone += period;
        SteadyClock::time_point due = start + std::chrono::seconds(framesDone / rate) +
                                      std::chrono::nanoseconds(framesDone % rate * 1000000000LL / rate);
        SteadyClock::time_point now = SteadyClock::now();
        if (now - due > std::chrono::seconds(1)) {  // stopped for a while: no catching up
            start = now;
            framesDone = 0;
            continue;
        }
        if (audioOutput.wasDevice && now >= nextRetake) {
            if (retakeDevice(due, buffer, period, rate)) {
                standIn.begin(SteadyClock::now());
                continue;
            }
            // What of the attempt's time the mix did not cover is mixed away;
            // the schedule then goes on from now.
            mixAwayFrom(due, buffer, period, rate);
            SteadyClock::time_point after = SteadyClock::now();
            if (after > due) {
                start = due = after;
                framesDone = 0;
            }
            nextRetake = after + RETAKE_INTERVAL;
        }
        audioOutput.wake.wait_until(hold, due, [] { return audioOutput.quit; });
    }
    hold.unlock();
    // SDL keeps per-thread data (its error text) for this thread, which SDL
    // did not create and so never cleans up: free it before the thread ends.
    SDL_TLSCleanup();
}

}  // namespace

bool platAudioOpen(int rate, int periodFrames, PlatAudioMixFn mix, void* user, bool allowDevice) {
    if (rate <= 0 || periodFrames <= 0 || !mix) return false;
    platAudioClose();
    audioOutput.mix = mix;
    audioOutput.user = user;
    if (allowDevice && openDevice(rate, periodFrames)) {
        audioOutput.kind = PLAT_AUDIO_DEVICE;
        audioOutput.wasDevice = true;
        return true;
    }
    audioOutput.kind = PLAT_AUDIO_SILENT;
    audioOutput.rate = rate;
    audioOutput.periodFrames = periodFrames;
    audioOutput.requestedPeriod = periodFrames;
    return true;
}

bool platAudioStart(int periodFrames) {
    if (audioOutput.kind == PLAT_AUDIO_CLOSED || periodFrames <= 0) return false;
    if (audioOutput.running) {
        if (periodFrames == audioOutput.requestedPeriod) return true;
        platAudioStop();
    }
    if (audioOutput.kind == PLAT_AUDIO_DEVICE) {
        if (periodFrames != audioOutput.requestedPeriod) {
            // The device was opened with another buffer size: reopen it.
            SDL_CloseAudioDevice(audioOutput.device);
            audioOutput.device = 0;
            if (!openDeviceOnDriver(audioOutput.rate, periodFrames)) {
                SDL_AudioQuit();
                audioOutput.driver[0] = 0;
                audioOutput.kind = PLAT_AUDIO_SILENT;  // lost the device: go on silently
            }
        }
    }
    if (audioOutput.kind == PLAT_AUDIO_DEVICE) {
        restartDeviceClock();
        SDL_PauseAudioDevice(audioOutput.device, 0);
    } else {
        audioOutput.periodFrames = periodFrames;
        audioOutput.requestedPeriod = periodFrames;
    }
    audioOutput.quit = false;
    audioOutput.thread = new std::thread(outputThreadMain);
    audioOutput.running = true;
    return true;
}

void platAudioStop() {
    if (!audioOutput.running) return;
    if (audioOutput.thread) {
        {
            std::lock_guard<std::mutex> hold(audioOutput.lock);
            audioOutput.quit = true;
        }
        audioOutput.wake.notify_all();
        audioOutput.thread->join();
        delete audioOutput.thread;
        audioOutput.thread = nullptr;
    }
    if (audioOutput.kind == PLAT_AUDIO_DEVICE) SDL_PauseAudioDevice(audioOutput.device, 1);
    audioOutput.running = false;
}

void platAudioClose() {
    platAudioStop();
    if (audioOutput.kind == PLAT_AUDIO_DEVICE) {
        SDL_CloseAudioDevice(audioOutput.device);
        SDL_AudioQuit();
    }
    audioOutput.device = 0;
    audioOutput.driver[0] = 0;
    audioOutput.wasDevice = false;
    audioOutput.kind = PLAT_AUDIO_CLOSED;
    audioOutput.rate = 0;
    audioOutput.periodFrames = 0;
    audioOutput.requestedPeriod = 0;
    audioOutput.mix = nullptr;
    audioOutput.user = nullptr;
}

PlatAudioKind platAudioKind() { return audioOutput.kind; }

int platAudioRate() { return audioOutput.rate; }

const char* platAudioName() {
    switch (audioOutput.kind) {
    case PLAT_AUDIO_DEVICE: return audioOutput.driver;
    case PLAT_AUDIO_SILENT: return "silent";
    default: return "";
    }
}

void platAudioTestDriver(const char* name) { testDriver = name; }

void platAudioSetDeviceGone(bool gone) { deviceGone = gone; }

void platAudioSetDevicePace(double pace) { devicePace = pace < 0 ? 0 : pace > 1 ? 1 : pace; }

// The output has its own thread here: nothing is mixed on the caller's.
void platAudioPump() {}
