// Fault runs of the whole production: the demo's own loading sequence, scene
// table, main loop and shutdown, run on damaged or missing content, without a
// sound device, through a refused display mode, with Escape in the middle of
// every scene, and minimised and restored. Each must end cleanly: no crash, no
// hang, nothing left allocated (under the sanitizer build LeakSanitizer checks
// every run at its exit), and the run goes on with what it has.
//
// Each run is a child process forked from the test, so it starts from the
// program's own zeroed globals and ends through exit() like the program (the
// leak check runs there). The child reports what happened through a pipe;
// the parent kills it when it takes too long (a hang) and checks the report,
// the exit status and the child's standard error.
//
// The child runs on a virtual clock (as the capture tool does): every wait
// ends at once at its target. To keep the runs short, only every
// RENDER_EVERY-th update is rendered; the others are made late steps, which
// the main loop runs without rendering, as it does on a slow machine.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "base/clock.h"
#include "app/host.h"
#include "music/music.h"
#include "app/shell.h"
#include "app/window.h"
#include "gfx/glstate.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace {

const char* const CONTENT_FILES[] = {"gltexture.mdf", "globject.mdf", "TARVO.XM"};
const int RENDER_EVERY = 16;        // render one update in sixteen
const int FULLSCREEN_RENDER_EVERY = 32;  // fullscreen runs draw the whole test display
const int RUN_TIMEOUT_SECONDS = 900;  // a run longer than this has hung

// ---- What a run does and what it reports ----------------------------------------

// An event pushed into the window's queue right after a given update.
struct Injection {
    unsigned scene;        // when this scene ...
    unsigned sceneUpdate;  // ... has run this many updates
    PlatEventType type;    // KEYDOWN 27 (Escape), MINIMIZE (then RESTORE later), ...
    unsigned pausedPasses; // MINIMIZE: loop passes spent minimised before RESTORE
    float pauseMs;         // MINIMIZE: wall-clock time that passes while minimised
    bool failRestore;      // MINIMIZE: the display mode cannot be re-entered
};

struct RunSpec {
    std::string data;             // working directory of the run (the content folder)
    bool viaDialog = false;       // open the window through the setup dialog (fullscreen)
    uint32_t dialogFlags = WINDOW_FULLSCREEN;  // what the dialog opens (WINDOW_SWITCH_MODE: switching modes)
    PlatDialogScript script = {{DIALOG_PRESS}};
    bool realAudio = false;       // take the sound device when there is one
    int renderEvery = RENDER_EVERY;
    unsigned stopAfter = 0;       // press Escape after this many updates (0: play to the end)
    std::vector<Injection> injections;
};

struct RunReport {
    int dialog;                   // runSetupDialog / openWindow result
    int loopExit;                 // the show's exit code (hostRun)
    unsigned totalUpdates;
    unsigned sceneUpdates[SCENE_COUNT];
    unsigned finishedScenes;      // scenes whose update returned true
    unsigned renders;
    unsigned updatesWhileInactive;
    unsigned injected;            // injections that were delivered
    unsigned rendersAfterLastRestore;
    unsigned lateUpdatesAfterLastRestore;  // updates after the restore before the first render
    double musicPosition;         // song position at the end of the loop, -1 when silent
    unsigned messageCount;
    char messages[4][96];         // message boxes shown
    char output[32];              // the sound output in use
};

// ---- The child ----------------------------------------------------------------

struct Child {
    RunSpec spec;
    RunReport report;
    float virtualTime;
    bool skipRender;          // make this pass's timing step late
    size_t nextInjection;
    int pendingRestorePasses; // passes left minimised; -1 when not minimised
    bool restoreFails;
    bool counting;            // counting the catch-up after a restore
} child;

float childNow(void*) {
    if (child.skipRender) {
        // One period later than the schedule: the step is late, no render.
        child.skipRender = false;
        child.virtualTime += framePeriod;
    }
    return child.virtualTime;
}

void childWait(void*, float target) {
    if (child.virtualTime < target) child.virtualTime = target;
}

void recordMessage(const char* caption, const char* text) {
    RunReport& r = child.report;
    if (r.messageCount < 4) snprintf(r.messages[r.messageCount], sizeof r.messages[0], "%s: %s", caption, text);
    r.messageCount++;
}

// Queues the events of a minimise: MINIMIZE, some passes of harmless key
// releases (the loop spins inactive meanwhile), then RESTORE.
void queueMinimise(const Injection& in) {
    PlatEvent minimise = {PLAT_EVENT_MINIMIZE, 0, 0};
    platPushEvent(minimise);
    for (unsigned i = 0; i < in.pausedPasses; i++) {
        PlatEvent release = {PLAT_EVENT_KEYUP, 'Q', 0};
        platPushEvent(release);
    }
    // Wall-clock time goes on while the window is minimised.
    child.virtualTime += in.pauseMs;
    if (in.failRestore) platForceWindowStepFailure(9);
    PlatEvent restore = {PLAT_EVENT_RESTORE, 0, 0};
    platPushEvent(restore);
    child.counting = true;
    child.report.rendersAfterLastRestore = 0;
    child.report.lateUpdatesAfterLastRestore = 0;
}

void childAfterUpdate(unsigned scene, bool finished) {
    RunReport& r = child.report;
    r.totalUpdates++;
    r.sceneUpdates[scene]++;
    if (finished) r.finishedScenes++;
    if (!(windowState.flags & WINDOW_ACTIVE)) r.updatesWhileInactive++;
    if (child.counting && r.rendersAfterLastRestore == 0) r.lateUpdatesAfterLastRestore++;

    const std::vector<Injection>& list = child.spec.injections;
    while (child.nextInjection < list.size()) {
        const Injection& in = list[child.nextInjection];
        if (in.scene != scene || in.sceneUpdate != r.sceneUpdates[scene]) break;
        child.nextInjection++;
        r.injected++;
        if (in.type == PLAT_EVENT_MINIMIZE) {
            queueMinimise(in);
        } else {
            PlatEvent ev = {in.type, 27, 0};
            platPushEvent(ev);
        }
    }
    // After a restore every step is left to the clock until the first render,
    // so the catch-up is the loop's own.
    if (r.totalUpdates == child.spec.stopAfter) {
        PlatEvent escape = {PLAT_EVENT_KEYDOWN, VK_ESCAPE, 0};
        platPushEvent(escape);
    }
    bool render = (child.spec.renderEvery > 0 && r.totalUpdates % (unsigned)child.spec.renderEvery == 0) ||
                  (child.counting && r.rendersAfterLastRestore == 0);
    child.skipRender = !render;
}

void childAfterRender(unsigned) {
    child.report.renders++;
    if (child.counting) child.report.rendersAfterLastRestore++;
}

// The program's own sequence (app/main.cpp) on the virtual clock.
void runProduction(int reportFd) {
    RunReport& r = child.report;
    memset(&r, 0, sizeof r);
    r.musicPosition = -2;
    platSetMessageHook(recordMessage);
    if (chdir(child.spec.data.c_str()) != 0) _exit(90);

    if (child.spec.viaDialog) {
        dialogWindowFlags = child.spec.dialogFlags;
        r.dialog = runSetupDialog(&child.spec.script);
    } else {
        r.dialog = openWindow("Ombrixal", 160, 120, 32, WINDOW_HIDDEN);
    }
    if (r.dialog == 0) {
        TimeSource clock = {childNow, childWait, nullptr};
        setTimeSource(&clock);
        musicForceSilentOutput(!child.spec.realAudio);
        platHideCursor();
        ShellHooks hooks = {childAfterUpdate, nullptr, childAfterRender};
        HostSettings settings = {};
        settings.hooks = &hooks;
        hostInit(settings);
        r.loopExit = hostRun();
        r.musicPosition = musicPositionSeconds();
        snprintf(r.output, sizeof r.output, "%s", musicOutputName());
        hostCleanup();
        setTimeSource(nullptr);
    }
    platForceWindowStepFailure(0);
    platSetMessageHook(nullptr);
    if (write(reportFd, &r, sizeof r) != (ssize_t)sizeof r) _exit(91);
    close(reportFd);
}

// ---- The parent -----------------------------------------------------------------

struct RunResult {
    double seconds = 0;  // wall-clock time of the run
    bool reported = false;
    bool hung = false;
    int status = -1;    // exit code, or 128 + signal
    std::string err;    // the child's standard error
    RunReport report;
};

std::string readWhole(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

RunResult runChild(const RunSpec& spec) {
    RunResult result;
    memset(&result.report, 0, sizeof result.report);
    char errPath[] = "/tmp/ombrixal-fault-err-XXXXXX";
    int errFd = mkstemp(errPath);
    int fds[2];
    if (errFd < 0 || pipe(fds) != 0) {
        ADD_FAILURE() << "cannot make the run's pipe";
        return result;
    }
    fflush(stdout);
    fflush(stderr);
    auto started = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(errFd, 2);
        child.spec = spec;
        runProduction(fds[1]);
        exit(0);  // global destructors and the leak check run here, as at the program's end
    }
    close(fds[1]);
    close(errFd);

    // Read the report while waiting, with a deadline.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(RUN_TIMEOUT_SECONDS);
    size_t got = 0;
    char* into = (char*)&result.report;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.hung = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd p = {fds[0], POLLIN, 0};
        int ready = poll(&p, 1, (int)std::min<long long>(left.count(), 1000));
        if (ready <= 0) continue;
        ssize_t n = read(fds[0], into + got, sizeof result.report - got);
        if (n <= 0) break;
        got += (size_t)n;
    }
    close(fds[0]);
    result.reported = got == sizeof result.report;
    int status = 0;
    while (!result.hung) {
        // The child still frees everything and runs the leak check after reporting.
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            result.hung = true;
            kill(pid, SIGKILL);
            break;
        }
        usleep(20000);
    }
    if (result.hung) waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    result.err = readWhole(errPath);
    unlink(errPath);
    return result;
}

// The outcome every run must have: it reported, ended by itself, exited 0
// (no sanitizer report: those exit non-zero) and printed no sanitizer text.
void expectClean(const RunResult& r, const std::string& what) {
    const unsigned* u = r.report.sceneUpdates;
    printf("  fault run: %s: %.1f s, %u updates (%u %u %u %u %u), %u renders\n", what.c_str(), r.seconds,
           r.report.totalUpdates, u[0], u[1], u[2], u[3], u[4], r.report.renders);
    EXPECT_FALSE(r.hung) << what << ": the run hung (killed after " << RUN_TIMEOUT_SECONDS << " s)\n" << r.err;
    EXPECT_TRUE(r.reported) << what << ": the run ended without its report (crashed?)\n" << r.err;
    EXPECT_EQ(r.status, 0) << what << "\n" << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << what << "\n" << r.err;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << what << "\n" << r.err;
    EXPECT_EQ(r.report.updatesWhileInactive, 0u) << what;
}

// The run went through all five scenes to the end of the demo.
void expectWholeRun(const RunResult& r, const std::string& what, bool rendered = true) {
    expectClean(r, what);
    EXPECT_EQ(r.report.dialog, 0) << what;
    EXPECT_EQ(r.report.finishedScenes, (unsigned)SCENE_COUNT) << what << "\n" << r.err;
    for (int s = 0; s < SCENE_COUNT; s++) EXPECT_GT(r.report.sceneUpdates[s], 0u) << what << ": scene " << s;
    if (rendered) {
        EXPECT_GT(r.report.renders, 0u) << what;
    }
}

int countOf(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
    return n;
}

// ---- A display of the runs' own ----------------------------------------------------

// The runs go to a private Xvfb (1024x768, like the test display): the
// fullscreen runs switch its mode, which must not disturb tests running beside
// them, and -noreset keeps the server up between one run's last connection
// and the next run's first.
struct PrivateDisplay {
    pid_t pid = 0;
    std::string saved;  // DISPLAY before
    bool hadDisplay = false;

    bool start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 1);
            dup2(devnull, 2);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                   "-noreset", (char*)nullptr);
            _exit(127);
        }
        close(fds[1]);
        // Xvfb writes the display number it took once it accepts connections.
        std::string number;
        char c;
        pollfd p = {fds[0], POLLIN, 0};
        while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) {
            stop();
            return false;
        }
        const char* old = getenv("DISPLAY");
        hadDisplay = old != nullptr;
        if (old) saved = old;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }
    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = 0;
        if (hadDisplay) setenv("DISPLAY", saved.c_str(), 1);
        hadDisplay = false;
    }
};
PrivateDisplay privateDisplay;

// ---- Damaged copies of the content ----------------------------------------------

std::string contentDir() { return OMBRIXAL_CONTENT_DIR; }

class Faults : public ::testing::Test {
protected:
    static std::string root;
    static bool displayUp;
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/ombrixal-faults-XXXXXX";
        root = mkdtemp(tmpl);
        displayUp = privateDisplay.start();
    }
    static void TearDownTestSuite() {
        privateDisplay.stop();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    void SetUp() override {
        if (!displayUp) GTEST_FAIL() << "cannot start Xvfb for the runs";
        for (const char* name : CONTENT_FILES) {
            if (!fs::exists(contentDir() + "/" + name))
                GTEST_FAIL() << "the content is not built: " << contentDir() << "/" << name;
        }
    }
    // A fresh copy of the content folder named after the test.
    std::string copyContent(const std::string& name) {
        std::string dir = root + "/" + name;
        fs::create_directories(dir);
        for (const char* file : CONTENT_FILES)
            fs::copy_file(contentDir() + "/" + file, dir + "/" + file, fs::copy_options::overwrite_existing);
        return dir;
    }
    // Copies are dropped after their run: they hold megabytes each.
    static void dropCopy(const std::string& dir) {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};
std::string Faults::root;
bool Faults::displayUp;

// Directory layout of an archive: the header, then 8 bytes per entry.
unsigned archiveEntries(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 6 ? (unsigned)(bytes[4] | (bytes[5] << 8)) : 0;
}

// ---- The runs ---------------------------------------------------------------------

TEST_F(Faults, IntactContentRunsToTheEndWithMusic) {
    RunSpec spec;
    spec.data = copyContent("intact");
    RunResult r = runChild(spec);
    expectWholeRun(r, "intact content");
    EXPECT_GE(r.report.musicPosition, 0.0) << "the soundtrack should play";
    EXPECT_EQ(r.report.loopExit, 0);
    EXPECT_EQ(r.report.messageCount, 0u);
}

// ---- Damaged and missing content ------------------------------------------------

enum Damage {
    MISSING,           // the file is not there
    CUT_MAGIC,         // truncated inside the "MDF#" magic
    CUT_DIRECTORY,     // truncated in the middle of the directory records
    CUT_NAMES,         // truncated just into the name table
    CUT_HALF,          // truncated at half its length
    CUT_LAST,          // one byte short: the last entry's stream ends early
    FLIP_SIZE,         // a flipped byte in the size of the middle entry
    FLIP_OFFSET,       // a flipped byte in the offset of the last entry
    FLIP_NAME_LENGTH,  // the first name's length byte flipped: every name shifts
    FLIP_DATA,         // 64 flipped bytes spread over the compressed data
    EMPTY,             // a file of 0 bytes
    OTHER_FORMAT,      // the same bytes without the XM header text
};

struct DamageCase {
    const char* name;
    const char* file;
    Damage damage;
    bool wholeRun;       // play to the end; otherwise Escape after SHORT_RUN updates
    const char* report;  // the one line expected on stderr, or null
};
// Shown in test listings instead of the structure's bytes.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

// Damage to the texture archive or the soundtrack changes nothing in the
// scenes' timelines, only the pictures and the sound: their runs are short,
// but for the missing archive and the flipped texture data, which play through.
const unsigned SHORT_RUN = 300;

const DamageCase DAMAGE_CASES[] = {
    {"NoTextureArchive", "gltexture.mdf", MISSING, true, "archive: cannot open: gltexture.mdf"},
    {"NoObjectArchive", "globject.mdf", MISSING, true, "archive: cannot open: globject.mdf"},
    {"NoSoundtrack", "TARVO.XM", MISSING, false, "music: cannot read: TARVO.XM"},
    {"TextureArchiveCutInTheMagic", "gltexture.mdf", CUT_MAGIC, false, "archive: not an archive: gltexture.mdf"},
    {"TextureArchiveCutInTheNames", "gltexture.mdf", CUT_NAMES, false, "archive: corrupt directory: gltexture.mdf"},
    {"TextureArchiveCutInHalf", "gltexture.mdf", CUT_HALF, false, nullptr},
    {"TextureArchiveOneByteShort", "gltexture.mdf", CUT_LAST, false, nullptr},
    {"TextureArchiveFlippedSize", "gltexture.mdf", FLIP_SIZE, false, nullptr},
    {"TextureArchiveFlippedData", "gltexture.mdf", FLIP_DATA, true, nullptr},
    {"ObjectArchiveCutInTheDirectory", "globject.mdf", CUT_DIRECTORY, true, "archive: corrupt directory: globject.mdf"},
    {"ObjectArchiveCutInHalf", "globject.mdf", CUT_HALF, true, nullptr},
    {"ObjectArchiveOneByteShort", "globject.mdf", CUT_LAST, true, nullptr},
    {"ObjectArchiveFlippedOffset", "globject.mdf", FLIP_OFFSET, true, nullptr},
    {"ObjectArchiveFlippedNameLength", "globject.mdf", FLIP_NAME_LENGTH, true, nullptr},
    {"ObjectArchiveFlippedData", "globject.mdf", FLIP_DATA, true, nullptr},
    {"SoundtrackEmpty", "TARVO.XM", EMPTY, false, "music: not an XM module: TARVO.XM"},
    {"SoundtrackCutInHalf", "TARVO.XM", CUT_HALF, false, "music: XM module truncated: TARVO.XM"},
    {"SoundtrackOtherFormat", "TARVO.XM", OTHER_FORMAT, false, "music: not an XM module: TARVO.XM"},
};

// The damaged bytes of a content file.
std::vector<uint8_t> damaged(const std::vector<uint8_t>& whole, Damage damage) {
    size_t n = archiveEntries(whole);
    std::vector<uint8_t> bytes = whole;
    auto cut = [&](size_t length) { return std::vector<uint8_t>(whole.begin(), whole.begin() + (long)length); };
    switch (damage) {
    case MISSING:
    case EMPTY: return {};
    case CUT_MAGIC: return cut(3);
    case CUT_DIRECTORY: return cut(6 + 8 * (n / 2) + 3);
    case CUT_NAMES: return cut(6 + 8 * n + 5);
    case CUT_HALF: return cut(whole.size() / 2);
    case CUT_LAST: return cut(whole.size() - 1);
    case FLIP_SIZE: bytes[6 + 8 * (n / 2) + 5] ^= 0xA5; break;
    case FLIP_OFFSET: bytes[6 + 8 * (n - 1) + 1] ^= 0xA5; break;
    case FLIP_NAME_LENGTH: bytes[6 + 8 * n] ^= 0x05; break;
    case FLIP_DATA: {
        size_t start = 6 + 9 * n;  // past the directory and at least the name lengths
        for (size_t i = 0; i < 64; i++) bytes[start + (whole.size() - start) * (2 * i + 1) / 128] ^= 0xA5;
        break;
    }
    case OTHER_FORMAT: return std::vector<uint8_t>(whole.begin() + 17, whole.end());
    }
    return bytes;
}

class DamagedContent : public Faults, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedContent, RunsOnWithWhatItHas) {
    const DamageCase& c = GetParam();
    std::string path = contentDir() + "/" + c.file;
    std::vector<uint8_t> whole = readFile(path);
    bool archive = std::string(c.file) != "TARVO.XM";
    if (archive) {
        ASSERT_GT(archiveEntries(whole), 1u) << path;
    }
    RunSpec spec;
    spec.data = copyContent(c.name);
    if (c.damage == MISSING)
        fs::remove(spec.data + "/" + c.file);
    else
        writeFile(spec.data + "/" + c.file, damaged(whole, c.damage));
    if (!c.wholeRun) {
        spec.stopAfter = SHORT_RUN;
        spec.renderEvery = 4;
    }
    RunResult r = runChild(spec);
    dropCopy(spec.data);

    std::string what = c.name;
    if (c.wholeRun) {
        expectWholeRun(r, what);
    } else {
        expectClean(r, what);
        EXPECT_EQ(r.report.totalUpdates, SHORT_RUN) << what;
        EXPECT_GT(r.report.renders, 0u) << what;
    }
    if (c.report) {
        EXPECT_EQ(countOf(r.err, c.report), 1) << what << ": expected once: " << c.report << "\n" << r.err;
    }
    // The soundtrack plays unless it is the damaged file.
    if (archive) {
        EXPECT_GE(r.report.musicPosition, 0.0) << what << ": the music should still play";
    } else {
        EXPECT_EQ(r.report.musicPosition, -1.0) << what << ": nothing should play";
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, DamagedContent, ::testing::ValuesIn(DAMAGE_CASES),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

TEST_F(Faults, NoSoundDeviceRunsSilently) {
    // Every sound server and card out of reach: ALSA without its configuration,
    // no PulseAudio or PipeWire server, no JACK, no OSS device.
    setenv("ALSA_CONFIG_PATH", "/nonexistent/alsa.conf", 1);
    setenv("PULSE_SERVER", "unix:/nonexistent/pulse", 1);
    setenv("PIPEWIRE_REMOTE", "/nonexistent/pipewire", 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("AUDIODEV", "/nonexistent/dsp", 1);
    unsetenv("SDL_AUDIODRIVER");
    RunSpec spec;
    spec.data = copyContent("no-sound-device");
    spec.realAudio = true;
    RunResult r = runChild(spec);
    unsetenv("ALSA_CONFIG_PATH");
    unsetenv("PULSE_SERVER");
    unsetenv("PIPEWIRE_REMOTE");
    unsetenv("JACK_NO_START_SERVER");
    unsetenv("AUDIODEV");
    if (r.reported && std::string(r.report.output) != "silent")
        GTEST_SKIP() << "a sound device opened despite everything: " << r.report.output;
    expectWholeRun(r, "no sound device");
    EXPECT_STREQ(r.report.output, "silent");
    EXPECT_GE(r.report.musicPosition, 0.0) << "the song advances on the silent output";
}

TEST_F(Faults, UnsupportedModeInTheDialogThenTheDemoRuns) {
    // Switching modes: 1280x1024 does not fit the test display (1024x768);
    // 640x480 does.
    RunSpec spec;
    spec.data = copyContent("dialog");
    spec.viaDialog = true;
    spec.dialogFlags = WINDOW_FULLSCREEN | WINDOW_SWITCH_MODE;
    spec.renderEvery = FULLSCREEN_RENDER_EVERY;
    spec.script = {{1007, DIALOG_PRESS, 1004, DIALOG_PRESS}};
    RunResult r = runChild(spec);
    if (r.reported && r.report.dialog == 0 && r.report.messageCount == 0)
        GTEST_SKIP() << "the display takes 1280x1024; run under a smaller screen (make test uses 1024x768)";
    expectWholeRun(r, "a refused mode, then 640x480");
    ASSERT_EQ(r.report.messageCount, 1u);
    EXPECT_STREQ(r.report.messages[0], "ERROR: The Requested Fullscreen Mode Is Not Supported");
}

// Escape through the window's event queue, as a real key arrives, in the
// middle of each scene; the scene lengths come from a run without renders.
TEST_F(Faults, EscapeInTheMiddleOfEachSceneEndsCleanly) {
    RunSpec measure;
    measure.data = copyContent("escape");
    measure.renderEvery = 0;
    RunResult lengths = runChild(measure);
    expectWholeRun(lengths, "measuring the scenes", false);
    ASSERT_TRUE(lengths.reported);
    for (unsigned s = 0; s < SCENE_COUNT; s++) {
        unsigned middle = lengths.report.sceneUpdates[s] / 2;
        ASSERT_GT(middle, 0u) << "scene " << s;
        RunSpec spec;
        spec.data = measure.data;
        spec.injections = {{s, middle, PLAT_EVENT_KEYDOWN, 0, 0.0f, false}};
        RunResult r = runChild(spec);
        std::string what = "Escape in the middle of scene " + std::to_string(s);
        expectClean(r, what);
        EXPECT_EQ(r.report.injected, 1u) << what;
        EXPECT_EQ(r.report.finishedScenes, s) << what;
        // The next pass takes the key and ends the loop: no further update.
        EXPECT_EQ(r.report.sceneUpdates[s], middle) << what;
        EXPECT_EQ(r.report.loopExit, 0) << what;
    }
}

// Minimised for two seconds in the middle of each scene, fullscreen through
// the dialog: no update while minimised, then the lost time is caught up
// without renders, rendering resumes, and the demo plays to its end.
TEST_F(Faults, MinimisedAndRestoredInEachSceneRunsOn) {
    RunSpec measure;
    measure.data = copyContent("minimise");
    measure.renderEvery = 0;
    RunResult lengths = runChild(measure);
    ASSERT_TRUE(lengths.reported);
    RunSpec spec;
    spec.data = measure.data;
    spec.viaDialog = true;
    spec.renderEvery = FULLSCREEN_RENDER_EVERY;
    for (unsigned s = 0; s < SCENE_COUNT; s++)
        spec.injections.push_back({s, lengths.report.sceneUpdates[s] / 2, PLAT_EVENT_MINIMIZE, 20, 2000.0f, false});
    RunResult r = runChild(spec);
    expectWholeRun(r, "minimised and restored in each scene");
    EXPECT_EQ(r.report.injected, (unsigned)SCENE_COUNT);
    EXPECT_EQ(r.report.messageCount, 0u);
    // The last pause: about 60 updates (2 s) back to back, then renders again.
    EXPECT_GE(r.report.lateUpdatesAfterLastRestore, 55u);
    EXPECT_LE(r.report.lateUpdatesAfterLastRestore, 65u);
    EXPECT_GT(r.report.rendersAfterLastRestore, 0u);
}

// The display mode cannot be re-entered when the window comes back: the
// window is released with the message, the run ends, and the shutdown runs
// without a window or GL context.
TEST_F(Faults, LosingTheModeOnRestoreEndsTheRunCleanly) {
    RunSpec spec;
    spec.data = copyContent("lost-mode");
    spec.viaDialog = true;
    spec.renderEvery = FULLSCREEN_RENDER_EVERY;
    spec.injections = {{2, 30, PLAT_EVENT_MINIMIZE, 5, 500.0f, true}};
    RunResult r = runChild(spec);
    expectClean(r, "mode lost on restore");
    EXPECT_EQ(r.report.injected, 1u);
    EXPECT_EQ(r.report.finishedScenes, 2u);
    EXPECT_EQ(r.report.loopExit, 1);
    ASSERT_EQ(r.report.messageCount, 1u);
    EXPECT_STREQ(r.report.messages[0], "ERROR: The Requested Fullscreen Mode Is Not Supported");
}

}  // namespace
