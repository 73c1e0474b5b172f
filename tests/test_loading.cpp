// The loading and shutdown sequences on a fake clock: the caption frame, the
// 61-frame fade at 0.5 alpha per second, the 1250 ms pause, and a shutdown
// that leaves nothing open — with or without content; the soundtrack the
// loading starts (looping, at 200 %), a gain reset by musicStartup, and the
// order in which the shutdown closes the archives.
//
// The sound output is a stand-in defined here (it replaces the platform's
// for this program): the test pulls the mixes itself and compares them with
// the offline renderer's.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/engine.h"
#include "base/clock.h"
#include "app/host.h"
#include "music/music.h"
#include "app/shell.h"
#include "archive/archive.h"
#include "gfx/texture_archive.h"
#include "archive/archive_writer.h"
#include "gfx/glstate.h"
#include "platform/audio.h"
#include "support/files.h"
#include "support/gl_context.h"
#include "support/image_fixtures.h"
#include "support/xm_test_writer.h"

namespace {

// The stand-in output: remembers the mix callback; nothing runs by itself.
struct PulledOutput {
    PlatAudioMixFn mix;
    void* user;
    int rate, period;
    bool open, started;
} output;

}  // namespace

bool platAudioOpen(int rate, int periodFrames, PlatAudioMixFn mix, void* user, bool) {
    if (rate <= 0 || periodFrames <= 0 || !mix) return false;
    output = {mix, user, rate, periodFrames, true, false};
    return true;
}
bool platAudioStart(int periodFrames) {
    if (!output.open) return false;
    output.period = periodFrames;
    output.started = true;
    return true;
}
void platAudioStop() { output.started = false; }
void platAudioClose() { output = PulledOutput(); }
PlatAudioKind platAudioKind() { return output.open ? PLAT_AUDIO_SILENT : PLAT_AUDIO_CLOSED; }
int platAudioRate() { return output.rate; }
const char* platAudioName() { return output.open ? "pulled" : ""; }

// Texture deletions, with whether the object archive was still open then.
std::vector<bool> objectsOpenAtTextureDeletion;

extern "C" void glDeleteTextures(GLsizei n, const GLuint* textures) {
    static void (*realDelete)(GLsizei, const GLuint*) =
        (void (*)(GLsizei, const GLuint*))dlsym(RTLD_NEXT, "glDeleteTextures");
    objectsOpenAtTextureDeletion.push_back(ObjectPack.isOpen());
    realDelete(n, textures);
}

namespace {

// Pulls seconds of sound from the output, one period at a time.
std::vector<float> pull(double seconds) {
    std::vector<float> out;
    EXPECT_TRUE(output.started);
    if (!output.started) return out;
    int frames = (int)(seconds * output.rate);
    out.resize(2 * (size_t)frames);
    for (int at = 0; at < frames; at += output.period)
        output.mix(output.user, out.data() + 2 * at, std::min(output.period, frames - at));
    return out;
}

// The same seconds from the offline renderer, in the same pieces.
std::vector<float> render(const std::string& file, int percent, bool loop, double seconds, int period) {
    MusicRenderer r;
    EXPECT_EQ(r.open(file.c_str(), 44100, percent, loop), 0);
    int frames = (int)(seconds * 44100);
    std::vector<float> out(2 * (size_t)frames);
    for (int at = 0; at < frames; at += period) r.renderFloat(out.data() + 2 * at, std::min(period, frames - at));
    return out;
}

// A working folder with a small looping soundtrack (5.76 s a pass) and two
// one-entry archives.
std::string soundtrackFolder() {
    std::string dir = testTempDir("test_loading");
    writeFile(dir + "/TARVO.XM", buildTestXm(makeTestXmLoopSong()));
    std::vector<uint8_t> bmp = bmpFile(4, 2, 24, std::vector<uint8_t>(24, 0x80));
    ArchiveInput texture = {"font2.bmp", bmp.data(), (uint32_t)bmp.size()};
    writeArchive((dir + "/gltexture.mdf").c_str(), &texture, 1);
    ArchiveInput object = {"nothing.pth", "\0\0\0\0", 4};
    writeArchive((dir + "/globject.mdf").c_str(), &object, 1);
    return dir;
}

float fakeTime;
float fakeNow(void*) { return fakeTime; }
void fakeWait(void*, float target) {
    if (fakeTime < target) fakeTime = target;
}

std::vector<float> swapTimes;
void countSwap() { swapTimes.push_back(fakeTime); }

// The fake clock at time 0, the frame rate set, each swap reported to swapHook.
void startOnFakeClock(void (*swapHook)()) {
    static TimeSource clock = {fakeNow, fakeWait, nullptr};
    fakeTime = 0.0f;
    setTimeSource(&clock);
    initGL();
    setFrameRate(UPDATES_PER_SECOND);
    swapTimes.clear();
    setSwapHook(swapHook);
}

// The loading sequence on the fake clock from time 0, each swap reported to
// swapHook; the time at its end. Leaves the demo loaded and the clock set.
float loadOnFakeClock(void (*swapHook)()) {
    startOnFakeClock(swapHook);
    loadDemo();
    setSwapHook(nullptr);
    return fakeTime;
}

TEST(Loading, CaptionFadesOver61FramesThenPauses) {
    ASSERT_TRUE(openTestGLContext(320, 240));
    float end = loadOnFakeClock(countSwap);
    // One caption frame while loading, then the 61 frames of the fade.
    ASSERT_EQ(swapTimes.size(), 62u);
    EXPECT_EQ(swapTimes[0], swapTimes[1]);
    for (size_t i = 2; i < swapTimes.size(); i++)
        EXPECT_NEAR(swapTimes[i] - swapTimes[i - 1], framePeriod, 1e-3f) << i;
    EXPECT_NEAR(end - swapTimes.back(), framePeriod + LOADING_PAUSE_MS, 1e-2f);
    // The overlay was left, texturing and blending are off again, and the
    // blend function stays the caption's.
    GLint mode, dst;
    gl.GetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_FALSE(isTexturingEnabled());
    EXPECT_FALSE(gl.IsEnabled(GL_BLEND));
    gl.GetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(activeTexturePack, &TexturePack);
    EXPECT_EQ(activeObjectPack, &ObjectPack);

    freeDemo();
    setTimeSource(nullptr);
    EXPECT_FALSE(TexturePack.isOpen());
    EXPECT_FALSE(ObjectPack.isOpen());
    EXPECT_STREQ(musicOutputName(), "");
}

// The first frames of the fade can be slow (the GL compiles its programs
// there): the fade keeps to its schedule from the music's start and makes
// them up, so scene 0 still starts 61 periods and 1250 ms after it.
float slowSwapCost[4] = {0.0f, 100.0f, 45.0f, 0.0f};
void slowSwap() {
    if (swapTimes.size() < 4) fakeTime += slowSwapCost[swapTimes.size()];
    swapTimes.push_back(fakeTime);
}

TEST(Loading, SlowFadeFramesDoNotDelaySceneZero) {
    ASSERT_TRUE(openTestGLContext(320, 240));
    float end = loadOnFakeClock(slowSwap);
    ASSERT_EQ(swapTimes.size(), 62u);
    // Nothing but the swaps takes time: the fade starts with the caption.
    EXPECT_NEAR(end - swapTimes[0], 61 * framePeriod + LOADING_PAUSE_MS, 1e-2f);
    EXPECT_NEAR(swapTimes[6] - swapTimes[0], 5 * framePeriod, 1e-2f) << "caught up after the slow frames";
    freeDemo();
    setTimeSource(nullptr);
}

// A host that must not wait (a browser page) runs the same sequence as steps,
// each tried on its own frame callback, which comes some time after the step
// was due: the frames keep loadDemo's schedule, and the show opens when
// loadDemo's waiting would have ended it.
TEST(Loading, StepsOnALateFrameCallbackKeepTheSchedule) {
    ASSERT_TRUE(openTestGLContext(320, 240));
    startOnFakeClock(countSwap);
    beginLoading();
    std::vector<float> due;
    int callbacks = 0;
    for (LoadingStep s = loadingStep(); s.running; s = loadingStep()) {
        due.push_back(s.wakeAt);
        // Frame callbacks every 16.7 ms until the step is due.
        while (fakeTime < s.wakeAt) {
            fakeTime += 16.7f;
            callbacks++;
        }
    }
    setSwapHook(nullptr);
    ASSERT_EQ(swapTimes.size(), 62u);
    ASSERT_EQ(due.size(), 62u) << "61 fade frames, then the pause";
    for (size_t i = 1; i + 1 < due.size(); i++) EXPECT_NEAR(due[i] - due[i - 1], framePeriod, 1e-3f) << i;
    EXPECT_NEAR(due.back() - due[due.size() - 2], (float)LOADING_PAUSE_MS, 1e-2f);
    EXPECT_NEAR(due.back() - swapTimes[0], 61 * framePeriod + LOADING_PAUSE_MS, 1e-2f) << "scene 0's start is loadDemo's";
    EXPECT_GT(callbacks, 61);
    EXPECT_FALSE(loadingStep().running) << "over is over";
    freeDemo();
    setTimeSource(nullptr);
}

// The host sequence: initGL starts no clock, the host's init does, at the
// update rate; host frames called more often than the steps are due do
// nothing until one is due, so the loading keeps loadDemo's schedule and
// the show opens where loadDemo ends; the cleanup leaves nothing open.
TEST(Loading, HostFramesStepOnlyWhenDue) {
    ASSERT_TRUE(openTestGLContext(320, 240));
    static TimeSource clock = {fakeNow, fakeWait, nullptr};
    fakeTime = 0.0f;
    setTimeSource(&clock);
    frameTimer = FrameTimer();
    framePeriod = 0.0f;
    initGL();
    EXPECT_EQ(framePeriod, 0.0f) << "initGL set the frame rate";
    EXPECT_EQ(frameTimer.frequency, 0) << "initGL started the clock";

    swapTimes.clear();
    setSwapHook(countSwap);
    hostInit(HostSettings{});
    EXPECT_EQ(framePeriod, 1000.0f / UPDATES_PER_SECOND);
    EXPECT_GT(frameTimer.frequency, 0);
    const float callback = 5.0f;  // a frame callback every 5 ms
    float shown = -1.0f;
    while (host.phase == HOST_LOADING && fakeTime < 10000.0f) {
        ASSERT_TRUE(hostFrame().running);
        if (host.phase == HOST_SHOWING) shown = fakeTime;
        fakeTime += callback;
    }
    setSwapHook(nullptr);
    ASSERT_EQ(swapTimes.size(), 62u) << "the caption, then 61 fade frames";
    for (size_t i = 2; i < swapTimes.size(); i++) {
        EXPECT_GE(swapTimes[i] - swapTimes[1], (i - 1) * framePeriod - 1e-2f) << "fade frame " << i << " came early";
        EXPECT_LE(swapTimes[i] - swapTimes[1], (i - 1) * framePeriod + callback + 1e-2f) << "fade frame " << i << " came late";
    }
    float pauseEnd = swapTimes[1] + 61 * framePeriod + LOADING_PAUSE_MS;
    EXPECT_GE(shown, pauseEnd - 1e-2f) << "the show opened before the pause was over";
    EXPECT_LE(shown, pauseEnd + callback + 1e-2f);

    requestStop(0);
    for (HostFrame f = hostFrame(); f.running; f = hostFrame())
        if (f.wait) fakeWait(nullptr, f.wakeAt);
    EXPECT_EQ(hostCleanup(), 0);
    EXPECT_EQ(host.phase, HOST_IDLE);
    EXPECT_FALSE(ObjectPack.isOpen());
    EXPECT_FALSE(TexturePack.isOpen());
    setTimeSource(nullptr);
}

class LoadingMusic : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(openTestGLContext(320, 240));
        ASSERT_EQ(getcwd(saved, sizeof saved), saved);
        dir = soundtrackFolder();
        ASSERT_EQ(chdir(dir.c_str()), 0);
        setTimeSource(&clock);
        initGL();
        setFrameRate(UPDATES_PER_SECOND);
    }
    void TearDown() override {
        freeDemo();
        musicClose();
        setTimeSource(nullptr);
        EXPECT_EQ(chdir(saved), 0);
    }
    TimeSource clock = {fakeNow, fakeWait, nullptr};
    char saved[4096] = {0};
    std::string dir;
};

TEST_F(LoadingMusic, SoundtrackLoopsAtTwiceTheDefaultGain) {
    loadDemo();
    // 7 s: past the end of the first pass, where only a looping play goes on.
    std::vector<float> heard = pull(7.0);
    std::string file = dir + "/TARVO.XM";
    EXPECT_EQ(heard, render(file, 200, true, 7.0, output.period));
    EXPECT_NE(heard, render(file, 100, true, 7.0, output.period)) << "the gain must be 200 %";
    EXPECT_NE(heard, render(file, 200, false, 7.0, output.period)) << "the play must loop";
}

TEST_F(LoadingMusic, MusicStartupResetsTheGain) {
    EXPECT_TRUE(setAmplification(300));
    ASSERT_TRUE(musicStartup());
    ASSERT_TRUE(musicInit());
    ASSERT_TRUE(startBackgroundPlay(0));
    MusicModuleHandle module = loadModule("TARVO.XM");
    ASSERT_NE(module, 0u);
    ASSERT_NE(playModule(module, 1), 0u);
    std::vector<float> heard = pull(1.0);
    EXPECT_EQ(heard, render(dir + "/TARVO.XM", 100, true, 1.0, output.period));
}

TEST_F(LoadingMusic, ShutdownClosesTheTextureArchiveFirst) {
    loadDemo();
    objectsOpenAtTextureDeletion.clear();
    freeDemo();
    // The texture archive's textures go while the object archive is open.
    ASSERT_FALSE(objectsOpenAtTextureDeletion.empty());
    for (bool open : objectsOpenAtTextureDeletion) EXPECT_TRUE(open);
    EXPECT_FALSE(ObjectPack.isOpen());
}

}  // namespace
