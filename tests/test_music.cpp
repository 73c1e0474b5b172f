// Music: loading XM files, offline rendering (loop, gain, limiting, 16-bit
// determinism) and the live player (real-time pace of the silent output,
// threads, stop operations in every state). Live tests wait for progress
// rather than for a time, and check the pace only in the direction a loaded
// machine cannot break: the output never runs ahead of real time. Fixtures
// are small XM modules written by support/xm_test_writer.
#include "music/music.h"
#include "music/music_module.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/xm_test_writer.h"

// Under LeakSanitizer: ALSA keeps a few bytes from every failed device open
// (snd_output_stdio_attach), which the real-output test triggers on machines
// without a sound card. Not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libasound.so\n"; }

namespace {

typedef std::chrono::steady_clock SteadyClock;

// A fresh folder for this process's fixture files.
std::string fixtureDir() { return testTempDir("ombrixal_music"); }

std::string fixture(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = fixtureDir() + "/" + name;
    EXPECT_TRUE(writeFile(path, bytes));
    return path;
}

int threadCount() {
    int count = 0;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return -1;
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') count++;
    closedir(dir);
    return count;
}

double seconds(SteadyClock::time_point a, SteadyClock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Past this, a thread that should have made progress is taken to be stuck
// (a limit for a hang, not a measure of speed).
const std::chrono::seconds LIVENESS_LIMIT(60);

// Waits until done() holds; false when it still does not after the limit.
bool waitFor(const std::function<bool()>& done) {
    SteadyClock::time_point giveUp = SteadyClock::now() + LIVENESS_LIMIT;
    while (!done()) {
        if (SteadyClock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

double rms(const float* stereo, int frames) {
    double sum = 0;
    for (int i = 0; i < 2 * frames; i++) sum += (double)stereo[i] * stereo[i];
    return std::sqrt(sum / (2.0 * frames));
}

float peak(const std::vector<float>& v) {
    float p = 0;
    for (float x : v) p = std::max(p, std::fabs(x));
    return p;
}

// A short looping song for the live player: two 4-row patterns (0.96 s in
// all), restart at order 1 (0.48 s into the song).
TestXmSong makeShortLoopSong() {
    TestXmSong song;
    song.name = "short";
    song.channels = 2;
    song.restart = 1;
    song.orders = {0, 1};
    song.patterns.resize(2);
    for (TestXmPattern& p : song.patterns) p.rows = 4;
    TestXmInstrument sine;
    sine.sample = testXmSine(64, 60);
    song.instruments.push_back(sine);
    setTestXmNote(song, 0, 0, 0, TestXmCell{49, 1, 0x50, 0, 0});
    setTestXmNote(song, 1, 0, 0, TestXmCell{56, 1, 0x50, 0, 0});
    return song;
}

// One sine on one channel at a low level: never near clipping, even doubled.
TestXmSong makeQuietSong() {
    TestXmSong song = makeTestXmLoopSong();
    song.instruments[0].sample = testXmSine(64, 24);
    for (int p = 0; p < 3; p++) song.patterns[(size_t)p].cells[0].volume = 0x30;
    return song;
}

// Four full-scale squares in phase, centred: clips when doubled.
TestXmSong makeLoudSong() {
    TestXmSong song;
    song.name = "loud";
    song.channels = 4;
    song.orders = {0};
    song.patterns.resize(1);
    TestXmInstrument square;
    square.sample = testXmSquare(64, 127);
    song.instruments.push_back(square);
    for (int c = 0; c < 4; c++) setTestXmNote(song, 0, 0, c, TestXmCell{49, 1, 0x50, 0, 0});
    return song;
}

// Leaves the player closed and at its defaults after each live test.
class LivePlayer : public ::testing::Test {
protected:
    void SetUp() override {
        musicForceSilentOutput(true);
        musicStartup();
        // Any helper thread a runtime starts with the first thread (as the
        // thread sanitizer does) exists before the count is taken.
        std::thread([] {}).join();
        baseline = settledThreadCount();
    }
    // The count once threads an earlier test left ending (a device's
    // thread SDL lets go of, slow under a sanitizer) have gone: the lowest
    // count, unchanged for 100 ms, within 2 s.
    static int settledThreadCount() {
        int count = threadCount(), steady = 0;
        for (int step = 0; step < 100 && steady < 5; step++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            int now = threadCount();
            steady = now < count ? 0 : steady + 1;
            count = std::min(count, now);
        }
        return count;
    }
    void TearDown() override {
        musicClose();
        musicForceSilentOutput(false);
        EXPECT_EQ(threadCount(), baseline);
    }
    int baseline = 0;
};

}  // namespace

// ---- Loading ---------------------------------------------------------------------

TEST(MusicLoad, RefusesMissingEmptyTruncatedAndForeignFiles) {
    std::vector<uint8_t> good = buildTestXm(makeTestXmLoopSong());
    const size_t songHeaderEnd = 60 + 276;
    const size_t firstPatternData = songHeaderEnd + 9;
    std::vector<uint8_t> wrongCase = good;
    wrongCase[0] = 'e';
    std::vector<uint8_t> garbage(4000);
    std::memcpy(garbage.data(), "Extended Module: ", 17);
    for (size_t i = 17; i < garbage.size(); i++) garbage[i] = (uint8_t)(i * 131 + 7);
    std::vector<uint8_t> text(200, 'x');
    const char mod[] = "M.K.";
    std::vector<uint8_t> notXm(2000, 0);
    std::memcpy(notXm.data() + 1080, mod, 4);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool create;
    };
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + (long)n); };
    const Case cases[] = {
        {"missing.xm", {}, false},
        {"empty.xm", {}, true},
        {"magic_only.xm", cut(16), true},
        {"text.xm", text, true},
        {"mod_file.xm", notXm, true},
        {"wrong_case.xm", wrongCase, true},
        {"garbage.xm", garbage, true},
        {"cut_song_header.xm", cut(100), true},
        {"cut_pattern_header.xm", cut(songHeaderEnd + 4), true},
        {"cut_pattern_data.xm", cut(firstPatternData + 3), true},
        {"cut_instrument.xm", cut(good.size() - 64 - 40 - 100), true},
        {"cut_sample_header.xm", cut(good.size() - 64 - 20), true},
        {"cut_sample_data.xm", cut(good.size() - 30), true},
        {"one_byte_short.xm", cut(good.size() - 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = fixtureDir() + "/" + c.name;
        if (c.create) { ASSERT_TRUE(writeFile(path, c.bytes)); }
        testing::internal::CaptureStderr();
        MusicModuleHandle module = loadModule(path.c_str());
        std::string report = testing::internal::GetCapturedStderr();
        EXPECT_EQ(module, 0u);
        EXPECT_EQ(playModule(module, 1), 0u);
        // Exactly one line: "music: <what failed>: <file>".
        EXPECT_EQ(report.rfind("music: ", 0), 0u) << report;
        EXPECT_EQ(report.find('\n'), report.size() - 1) << report;
        EXPECT_NE(report.find(": " + path + "\n"), std::string::npos) << report;

        testing::internal::CaptureStderr();
        EXPECT_EQ(checkModule(path.c_str()), c.create ? MUSIC_DAMAGED : MUSIC_UNREADABLE);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), report) << "the check reports as loading does";

        MusicRenderer renderer;
        testing::internal::CaptureStderr();
        int result = renderer.open(path.c_str(), 48000, 100, true);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.create ? 1 : -1);
        EXPECT_EQ(renderer.module, nullptr);
        float out[64];
        EXPECT_EQ(renderer.renderFloat(out, 32), 0);
        EXPECT_EQ(out[0], 0.0f);
    }
    std::string whole = fixtureDir() + "/whole.xm";
    ASSERT_TRUE(writeFile(whole, good));
    EXPECT_EQ(checkModule(whole.c_str()), MUSIC_PLAYABLE);
    musicClose();
}

// The check before libopenmpt, on every cut of a module: each one is short
// of something the file declares, and only the whole file (or more) passes.
// A layout other than 0x0104 is not walked (libopenmpt judges it).
TEST(MusicLoad, CheckRefusesEveryCutOfAModule) {
    std::vector<uint8_t> good = buildTestXm(makeTestXmBusySong(3));
    for (size_t n = 0; n < good.size(); n++) {
        const char* failure = checkXmBytes(good.data(), n);
        ASSERT_NE(failure, nullptr) << "cut at " << n;
        EXPECT_STREQ(failure, n < 16 ? "not an XM module" : "XM module truncated") << "cut at " << n;
    }
    EXPECT_EQ(checkXmBytes(good.data(), good.size()), nullptr);
    std::vector<uint8_t> longer = good;
    longer.insert(longer.end(), 300, 0xEE);
    EXPECT_EQ(checkXmBytes(longer.data(), longer.size()), nullptr);

    std::vector<uint8_t> otherLayout(good.begin(), good.begin() + 64);
    otherLayout[58] = 0x03;
    EXPECT_EQ(checkXmBytes(otherLayout.data(), otherLayout.size()), nullptr);
    EXPECT_STREQ(checkXmBytes(otherLayout.data(), 63), "XM module truncated");

    // The file road reads the whole file and gives the same verdicts.
    std::string path = fixture("check_cut.xm", std::vector<uint8_t>(good.begin(), good.end() - 1));
    std::vector<unsigned char> bytes;
    testing::internal::CaptureStderr();
    EXPECT_EQ(readXmFile(path.c_str(), bytes), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "music: XM module truncated: " + path + "\n");
    path = fixture("check_whole.xm", good);
    EXPECT_EQ(readXmFile(path.c_str(), bytes), 0);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), good);
    testing::internal::CaptureStderr();
    EXPECT_EQ(readXmFile((fixtureDir() + "/no_such.xm").c_str(), bytes), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(bytes.empty());
}

TEST(MusicLoad, ReadsModuleByNameFromWorkingDirectory) {
    std::vector<uint8_t> bytes = buildTestXm(makeTestXmLoopSong());
    bytes.insert(bytes.end(), 100, 0xEE);  // trailing bytes are tolerated
    fixture("TARVO.XM", bytes);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(fixtureDir().c_str()), 0);
    testing::internal::CaptureStderr();
    MusicModuleHandle module = loadModule("TARVO.XM");
    std::string report = testing::internal::GetCapturedStderr();
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_NE(module, 0u);
    EXPECT_EQ(report, "");
    EXPECT_TRUE(freeModule(module));
    musicClose();
}

TEST(MusicLoad, DamagedBytesNeverCrash) {
    std::vector<uint8_t> good = buildTestXm(makeTestXmLoopSong());
    std::string path = fixtureDir() + "/damaged.xm";
    std::vector<float> out(2 * 4800);
    uint32_t seed = 12345;
    auto next = [&]() { return seed = seed * 1664525u + 1013904223u; };
    int loaded = 0;
    for (int round = 0; round < 60; round++) {
        std::vector<uint8_t> bytes = good;
        for (int k = 0; k < 8; k++) bytes[17 + next() % (bytes.size() - 17)] = (uint8_t)(next() >> 24);
        if (round % 3 == 0) bytes.resize(17 + next() % (bytes.size() - 17));
        ASSERT_TRUE(writeFile(path, bytes));
        MusicRenderer renderer;
        testing::internal::CaptureStderr();
        int result = renderer.open(path.c_str(), 44100, 200, true);
        testing::internal::GetCapturedStderr();
        if (result == 0) {
            loaded++;
            renderer.renderFloat(out.data(), 4800);
            for (float x : out) ASSERT_TRUE(x >= -1.0f && x <= 1.0f);
        }
    }
    EXPECT_GT(loaded, 0);  // some damage is survivable, and then it plays
}

// ---- Offline rendering --------------------------------------------------------------

TEST(MusicRender, LoopContinuesFromRestartPositionWithoutGap) {
    std::string path = fixture("loop.xm", buildTestXm(makeTestXmLoopSong()));
    MusicRenderer renderer;
    ASSERT_EQ(renderer.open(path.c_str(), 48000, 100, true), 0);
    const double rowSeconds = 0.12, patternSeconds = 16 * rowSeconds;
    EXPECT_NEAR(renderer.durationSeconds(), 3 * patternSeconds, 0.01);

    // Picture-sized chunks, as the capture tool renders them, past the end.
    const int chunk = 1600;
    std::vector<float> out(2 * chunk);
    int chunks = (int)((3 * patternSeconds + 1.0) * 48000 / chunk);
    std::vector<int> orders;
    double quietest = 1.0;
    for (int i = 0; i < chunks; i++) {
        ASSERT_EQ(renderer.renderFloat(out.data(), chunk), chunk) << "chunk " << i;
        for (int w = 0; w + 200 <= chunk; w += 200) quietest = std::min(quietest, rms(out.data() + 2 * w, 200));
        if (orders.empty() || orders.back() != renderer.order()) orders.push_back(renderer.order());
    }
    EXPECT_FALSE(renderer.ended);
    EXPECT_EQ(orders, (std::vector<int>{0, 1, 2, 1}));
    // 1.0 s past the end: one second into the restart order.
    EXPECT_NEAR(renderer.row() * rowSeconds, 1.0, 2 * rowSeconds);
    // Every 4 ms window carries sound: no gap at the pattern changes or the wrap.
    EXPECT_GT(quietest, 0.02);

    // Without loop the song ends and the rest is silence.
    MusicRenderer once;
    ASSERT_EQ(once.open(path.c_str(), 48000, 100, false), 0);
    std::vector<float> all(2 * 6 * 48000);
    int got = once.renderFloat(all.data(), 6 * 48000);
    EXPECT_TRUE(once.ended);
    EXPECT_GE(got / 48000.0, 3 * patternSeconds);
    EXPECT_LT(got / 48000.0, 3 * patternSeconds + 0.15);  // plus the last notes' release
    EXPECT_EQ(all[all.size() - 1], 0.0f);
}

TEST(MusicRender, AmplificationDoublesQuietPassage) {
    std::string path = fixture("quiet.xm", buildTestXm(makeQuietSong()));
    const int frames = 48000;
    std::vector<float> normal(2 * frames), doubled(2 * frames);
    MusicRenderer a, b;
    ASSERT_EQ(a.open(path.c_str(), 48000, 100, true), 0);
    ASSERT_EQ(b.open(path.c_str(), 48000, 200, true), 0);
    a.renderFloat(normal.data(), frames);
    b.renderFloat(doubled.data(), frames);
    ASSERT_GT(rms(normal.data(), frames), 0.01);
    ASSERT_LT(peak(doubled), 0.9f);  // really a quiet passage
    EXPECT_NEAR(rms(doubled.data(), frames) / rms(normal.data(), frames), 2.0, 0.01);
    double worst = 0;
    for (size_t i = 0; i < normal.size(); i++) worst = std::max(worst, (double)std::fabs(doubled[i] - 2 * normal[i]));
    EXPECT_LT(worst, 0.002);
}

TEST(MusicRender, AmplifiedPeaksAreLimitedNotWrapped) {
    std::string path = fixture("loud.xm", buildTestXm(makeLoudSong()));
    const int frames = 24000;
    std::vector<float> normal(2 * frames), doubled(2 * frames);
    std::vector<int16_t> doubled16(2 * frames);
    MusicRenderer a, b, c;
    ASSERT_EQ(a.open(path.c_str(), 48000, 100, true), 0);
    ASSERT_EQ(b.open(path.c_str(), 48000, 200, true), 0);
    ASSERT_EQ(c.open(path.c_str(), 48000, 200, true), 0);
    a.renderFloat(normal.data(), frames);
    b.renderFloat(doubled.data(), frames);
    c.render16(doubled16.data(), frames);
    ASSERT_GT(peak(normal), 0.5f);  // doubling goes past full scale
    EXPECT_LE(peak(doubled), 1.0f);
    int clipped = 0, checked = 0;
    for (size_t i = 0; i < normal.size(); i++) {
        float x = normal[i];
        if (std::fabs(x) < 0.05f) continue;
        checked++;
        float expected = std::max(-1.0f, std::min(1.0f, 2 * x));
        if (std::fabs(expected) == 1.0f) clipped++;
        ASSERT_NEAR(doubled[i], expected, 0.01f) << "sample " << i;
        // 16-bit: same sign, at least as loud as the unamplified mix.
        ASSERT_GT(doubled16[i] * (double)x, 0.0) << "sample " << i;
        ASSERT_NEAR(doubled16[i] / 32768.0, expected, 0.01) << "sample " << i;
    }
    EXPECT_GT(checked, frames);
    EXPECT_GT(clipped, checked / 4);
}

TEST(MusicRender, SixteenBitRendersAreIdenticalRunToRun) {
    std::string path = fixture("busy16.xm", buildTestXm(makeTestXmBusySong(6)));
    const int frames = 48000;
    std::vector<int16_t> first(2 * frames), second(2 * frames);
    std::vector<float> asFloat(2 * frames);
    for (std::vector<int16_t>* out : {&first, &second}) {
        MusicRenderer r;
        ASSERT_EQ(r.open(path.c_str(), 48000, 200, true), 0);
        // Picture-sized pieces: how the capture tool asks for them.
        for (int i = 0; i < frames; i += 1600) ASSERT_EQ(r.render16(out->data() + 2 * i, 1600), 1600);
    }
    EXPECT_EQ(first, second);
    MusicRenderer f;
    ASSERT_EQ(f.open(path.c_str(), 48000, 200, true), 0);
    f.renderFloat(asFloat.data(), frames);
    double worst = 0;
    for (size_t i = 0; i < asFloat.size(); i++) worst = std::max(worst, std::fabs(first[i] / 32768.0 - asFloat[i]));
    EXPECT_LT(worst, 0.001);  // the same mix, only quantised
}

TEST(MusicRender, OneShotRenderUsesTheSamePath) {
    std::string path = fixture("oneshot.xm", buildTestXm(makeTestXmLoopSong()));
    const int frames = 4800;
    std::vector<float> viaRenderer(2 * frames), oneShot(2 * frames);
    MusicRenderer r;
    ASSERT_EQ(r.open(path.c_str(), 44100, 200, true), 0);
    r.renderFloat(viaRenderer.data(), frames);
    EXPECT_EQ(renderModuleOffline(path.c_str(), 44100, 200, 0.0, oneShot.data(), frames), frames);
    EXPECT_EQ(viaRenderer, oneShot);
    // From 2.0 s on (order 1): a different note than at the start.
    EXPECT_EQ(renderModuleOffline(path.c_str(), 44100, 200, 2.0, oneShot.data(), frames), frames);
    EXPECT_NE(viaRenderer, oneShot);
    EXPECT_GT(rms(oneShot.data(), frames), 0.02);
    testing::internal::CaptureStderr();
    EXPECT_EQ(renderModuleOffline((fixtureDir() + "/nothing.xm").c_str(), 44100, 100, 0.0, oneShot.data(), frames), -1);
    EXPECT_EQ(renderModuleOffline(path.c_str(), 1000, 100, 0.0, oneShot.data(), frames), -2);
    EXPECT_EQ(renderModuleOffline(path.c_str(), 44100, 0, 0.0, oneShot.data(), frames), -2);
    testing::internal::GetCapturedStderr();
}

// ---- Live player ---------------------------------------------------------------------

// The silent output against the monotonic clock read around it. A loaded
// machine can only hold the mixing thread back, so what is checked is that
// it never runs ahead of real time (one mix at most: a mix is counted once
// done) and that it keeps going; how far behind it may fall is not ours to
// bound.
TEST_F(LivePlayer, SilentOutputPlaysAtRealTimeRateAndLoops) {
    std::string path = fixture("short.xm", buildTestXm(makeShortLoopSong()));
    ASSERT_TRUE(musicInit());
    EXPECT_STREQ(musicOutputName(), "silent");
    EXPECT_TRUE(setAmplification(200));
    MusicModuleHandle module = loadModule(path.c_str());
    ASSERT_NE(module, 0u);
    SteadyClock::time_point t0 = SteadyClock::now();
    ASSERT_TRUE(startBackgroundPlay(0));
    EXPECT_EQ(threadCount(), baseline + 1);  // the mixing thread
    int64_t beforePlay = musicFramesMixed();
    MusicPlayHandle play = playModule(module, 1);
    ASSERT_NE(play, 0u);
    int64_t afterPlay = musicFramesMixed();

    // Past the end of the 0.96 s song it plays on.
    ASSERT_TRUE(waitFor([&] { return musicFramesMixed() - afterPlay >= 13 * MUSIC_MIX_RATE / 10; }));
    int64_t f1 = musicFramesMixed();
    double p = musicPositionSeconds();
    int64_t f2 = musicFramesMixed();
    double elapsed = seconds(t0, SteadyClock::now());
    const double period = 1.0 / MUSIC_DEFAULT_POLL_RATE;
    EXPECT_LE(f2 / (double)MUSIC_MIX_RATE, elapsed + period);
    // The position counts the time played, loops included: the frames mixed
    // since the play began, give or take the mix under way.
    EXPECT_GT(p, 1.2);
    EXPECT_GE(p, (f1 - afterPlay) / (double)MUSIC_MIX_RATE - period - 0.005);
    EXPECT_LE(p, (f2 - beforePlay) / (double)MUSIC_MIX_RATE + period + 0.005);
    // What is heard is behind the mixer by at most the mix being played, and
    // never ahead of it.
    double mixed = musicPositionSeconds();
    double heard = musicHeardSeconds();
    double mixedAfter = musicPositionSeconds();
    if (mixedAfter >= mixed) {  // no loop back between the readings
        EXPECT_LE(heard, mixedAfter + 1e-9);
        EXPECT_GE(heard, mixed - period - 1e-9);
    }

    EXPECT_TRUE(stopModule(play));
    EXPECT_TRUE(freeModule(module));
    EXPECT_TRUE(stopBackgroundPlay());
    // A device's thread that SDL lets go of may take a moment to end (longer
    // under a sanitizer); one that never ends is a fault.
    EXPECT_TRUE(waitFor([&] { return threadCount() == baseline; })) << threadCount() << " threads, " << baseline << " before";
    EXPECT_TRUE(musicClose());
}

TEST_F(LivePlayer, PollRateSetsThePace) {
    ASSERT_FALSE(startBackgroundPlay(0));  // no output yet
    ASSERT_TRUE(musicInit());
    EXPECT_FALSE(startBackgroundPlay(-1));
    int64_t f0 = musicFramesMixed();
    SteadyClock::time_point t0 = SteadyClock::now();
    ASSERT_TRUE(startBackgroundPlay(100));  // 441 frames a mix
    ASSERT_TRUE(waitFor([&] { return musicFramesMixed() - f0 >= 20 * 441; }));
    int64_t f1 = musicFramesMixed();
    EXPECT_LE((f1 - f0) / (double)MUSIC_MIX_RATE, seconds(t0, SteadyClock::now()) + 0.01);
    EXPECT_EQ((f1 - f0) % 441, 0);
    EXPECT_TRUE(startBackgroundPlay(100));  // already running: no second thread
    EXPECT_EQ(threadCount(), baseline + 1);
}

TEST_F(LivePlayer, StopOperationsAreHarmlessInAnyStateAndTwice) {
    std::string path = fixture("states.xm", buildTestXm(makeShortLoopSong()));
    // How far into the start sequence each case goes before stopping.
    enum Stage { NOTHING, STARTUP, INIT, AMPLIFY, BACKGROUND, LOAD, PLAY, STOPPED, FREED, CLOSED };
    for (int stage = NOTHING; stage <= CLOSED; stage++) {
        SCOPED_TRACE(stage);
        MusicModuleHandle module = 0;
        MusicPlayHandle play = 0;
        if (stage >= STARTUP) { EXPECT_TRUE(musicStartup()); }
        if (stage >= INIT) { EXPECT_TRUE(musicInit()); }
        if (stage >= AMPLIFY) { EXPECT_TRUE(setAmplification(200)); }
        if (stage >= BACKGROUND) { EXPECT_TRUE(startBackgroundPlay(0)); }
        if (stage >= LOAD) { EXPECT_NE(module = loadModule(path.c_str()), 0u); }
        if (stage >= PLAY) { EXPECT_NE(play = playModule(module, 1), 0u); }
        if (stage >= STOPPED) { EXPECT_TRUE(stopModule(play)); }
        if (stage >= FREED) { EXPECT_TRUE(freeModule(module)); }
        if (stage >= CLOSED) { EXPECT_TRUE(musicClose()); }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));

        bool playing = stage >= PLAY && stage < STOPPED;
        bool loaded = stage >= LOAD && stage < FREED;
        for (int round = 0; round < 2; round++) {
            EXPECT_EQ(stopModule(play), playing && round == 0);
            EXPECT_EQ(freeModule(module), loaded && round == 0);
            EXPECT_TRUE(stopBackgroundPlay());
            EXPECT_TRUE(musicClose());
        }
        // A device's thread that SDL lets go of may take a moment to end (longer
        // under a sanitizer); one that never ends is a fault.
        EXPECT_TRUE(waitFor([&] { return threadCount() == baseline; })) << threadCount() << " threads, " << baseline << " before";
        EXPECT_EQ(playModule(module, 1), 0u);  // stale handles stay dead
        EXPECT_EQ(musicPositionSeconds(), -1.0);
        EXPECT_STREQ(musicOutputName(), "");
    }
}

TEST_F(LivePlayer, HandlesAndSettings) {
    std::string path = fixture("handles.xm", buildTestXm(makeShortLoopSong()));
    EXPECT_FALSE(setAmplification(0));
    EXPECT_FALSE(setAmplification(-100));
    MusicModuleHandle a = loadModule(path.c_str());
    MusicModuleHandle b = loadModule(path.c_str());
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b);
    MusicPlayHandle first = playModule(a, 1);
    MusicPlayHandle second = playModule(b, 0);  // replaces the first play
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, first);
    EXPECT_FALSE(stopModule(first));
    EXPECT_TRUE(freeModule(b));  // frees the playing module: play ends with it
    EXPECT_FALSE(stopModule(second));
    EXPECT_EQ(musicPositionSeconds(), -1.0);
    EXPECT_TRUE(freeModule(a));

    // Slots run out, and come back after freeing.
    std::vector<MusicModuleHandle> all;
    for (int i = 0; i < MUSIC_MAX_MODULES; i++) all.push_back(loadModule(path.c_str()));
    for (MusicModuleHandle h : all) EXPECT_NE(h, 0u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(loadModule(path.c_str()), 0u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("music: "), std::string::npos);
    EXPECT_TRUE(freeModule(all[3]));
    MusicModuleHandle again = loadModule(path.c_str());
    EXPECT_NE(again, 0u);
    EXPECT_NE(again, all[3]);  // a freed handle is never handed out again
    EXPECT_TRUE(musicClose());  // frees the rest
    EXPECT_FALSE(freeModule(again));
}

TEST_F(LivePlayer, MainThreadCallsWhileMixing) {
    std::string path = fixture("busy.xm", buildTestXm(makeTestXmBusySong(8)));
    ASSERT_TRUE(musicInit());
    ASSERT_TRUE(startBackgroundPlay(0));
    MusicModuleHandle module = loadModule(path.c_str());
    ASSERT_NE(module, 0u);
    // At least 100 calls, and at least ten mixes while they run.
    const int64_t startFrames = musicFramesMixed(), tenMixes = 10 * MUSIC_MIX_RATE / MUSIC_DEFAULT_POLL_RATE;
    SteadyClock::time_point giveUp = SteadyClock::now() + LIVENESS_LIMIT;
    int calls = 0;
    while ((calls < 100 || musicFramesMixed() - startFrames < tenMixes) && SteadyClock::now() < giveUp) {
        MusicPlayHandle play = playModule(module, calls & 1);
        EXPECT_NE(play, 0u);
        EXPECT_TRUE(setAmplification(50 + calls % 300));
        EXPECT_GE(musicPositionSeconds(), 0.0);
        if (calls % 7 == 0) { EXPECT_TRUE(stopModule(play)); }
        if (calls % 50 == 0) {
            EXPECT_TRUE(freeModule(module));
            module = loadModule(path.c_str());
            ASSERT_NE(module, 0u);
        }
        calls++;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    EXPECT_GE(calls, 100);
    EXPECT_GE(musicFramesMixed() - startFrames, tenMixes);
}

// The real output path: no device here is fine, but SDL's dummy and disk
// drivers must never be taken for one, even when asked for by name.
TEST_F(LivePlayer, NeverPicksDummyOrDiskDriver) {
    musicForceSilentOutput(false);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    std::string dir = fixtureDir() + "/driver";
    mkdir(dir.c_str(), 0700);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    const char* saved = std::getenv("SDL_AUDIODRIVER");
    std::string savedValue = saved ? saved : "";
    for (const char* driver : {"disk", "dummy"}) {
        SCOPED_TRACE(driver);
        setenv("SDL_AUDIODRIVER", driver, 1);
        EXPECT_TRUE(musicStartup());
        EXPECT_TRUE(musicInit());
        EXPECT_STRNE(musicOutputName(), "disk");
        EXPECT_STRNE(musicOutputName(), "dummy");
        EXPECT_STRNE(musicOutputName(), "");
        EXPECT_TRUE(setAmplification(200));
        EXPECT_TRUE(startBackgroundPlay(0));
        EXPECT_TRUE(waitFor([] { return musicFramesMixed() > 0; }));
        EXPECT_TRUE(stopModule(0) == false);
        EXPECT_TRUE(stopBackgroundPlay());
        EXPECT_TRUE(musicClose());
        EXPECT_EQ(threadCount(), baseline);
        struct stat info;
        EXPECT_NE(stat("sdlaudio.raw", &info), 0) << "the disk driver wrote a file";
    }
    if (saved)
        setenv("SDL_AUDIODRIVER", savedValue.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    ASSERT_EQ(chdir(previous), 0);
}
