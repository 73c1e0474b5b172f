// The capture tool run as a user runs it: the virtual clock renders every
// update, frames are numbered and deterministic, the trace follows the
// timeline, the sound starts with the music, bad arguments fail clearly.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/music.h"
#include "support/files.h"
#include "support/xm_test_writer.h"

namespace {

const std::string tool = OMBRIXAL_BIN_DIR "/ombrixal-capture";

struct ToolRun {
    int status;
    std::string out, err;
};

// Runs the tool with arguments, capturing standard output and error.
ToolRun capture(const std::string& args) {
    char errPath[] = "/tmp/capture-err-XXXXXX";
    int fd = mkstemp(errPath);
    close(fd);
    std::string cmd = tool + " " + args + " 2>" + errPath;
    ToolRun r;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream e(errPath);
    r.err.assign(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
    unlink(errPath);
    return r;
}

// A file's bytes as a string, for comparing with text.
std::string readText(const std::string& path) {
    std::vector<uint8_t> bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

class Capture : public ::testing::Test {
protected:
    static std::string dir;
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/capture-test-XXXXXX";
        dir = mkdtemp(tmpl);
        mkdir((dir + "/data").c_str(), 0777);
        // The data folder holds a soundtrack only: the scenes run on without
        // their archives.
        writeFile(dir + "/data/TARVO.XM", buildTestXm(makeTestXmLoopSong()));
    }
    static void TearDownTestSuite() {
        std::string cmd = "rm -rf '" + dir + "'";
        if (system(cmd.c_str()) != 0) perror("rm");
    }
    std::string data() const { return "--data " + dir + "/data"; }
};
std::string Capture::dir;

TEST_F(Capture, EveryUpdateIsRenderedAndNumbered) {
    std::string out = dir + "/every";
    ToolRun r = capture(data() + " --size 64x48 --to 40 --frames " + out);
    ASSERT_EQ(r.status, 0) << r.err;
    for (int n = 1; n <= 40; n++) {
        char name[64];
        snprintf(name, sizeof name, "/frame-%06d.png", n);
        struct stat st;
        EXPECT_EQ(stat((out + name).c_str(), &st), 0) << name;
    }
    struct stat st;
    EXPECT_NE(stat((out + "/frame-000041.png").c_str(), &st), 0);
}

TEST_F(Capture, FrameSelectionAndDeterminism) {
    std::string a = dir + "/a", b = dir + "/b";
    ToolRun ra = capture(data() + " --size 96x64 --from 5 --to 35 --every 10 --frames " + a);
    ToolRun rb = capture(data() + " --size 96x64 --from 5 --to 35 --every 10 --frames " + b);
    ASSERT_EQ(ra.status, 0) << ra.err;
    ASSERT_EQ(rb.status, 0) << rb.err;
    for (int n : {5, 15, 25, 35}) {
        char name[64];
        snprintf(name, sizeof name, "/frame-%06d.png", n);
        std::string fa = readText(a + name), fb = readText(b + name);
        ASSERT_FALSE(fa.empty()) << name;
        EXPECT_EQ(fa, fb) << name;
        EXPECT_EQ(fa.compare(1, 3, "PNG"), 0);
    }
    struct stat st;
    EXPECT_NE(stat((a + "/frame-000006.png").c_str(), &st), 0);
}

TEST_F(Capture, TraceCountsUpdates) {
    ToolRun r = capture(data() + " --size 64x48 --to 25 --trace");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("total updates 25\n"), std::string::npos) << r.out;
    // Every trace line is one of the three forms.
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        unsigned a, b, c;
        bool phase = sscanf(line.c_str(), "scene %u phase %u update %u", &a, &b, &c) == 3;
        bool updates = sscanf(line.c_str(), "scene %u updates %u", &a, &b) == 2;
        bool total = sscanf(line.c_str(), "total updates %u", &a) == 1;
        EXPECT_TRUE(phase || updates || total) << line;
    }
}

TEST_F(Capture, SoundtrackStartsWithTheMusicAtTheProgramsGain) {
    std::string wav = dir + "/sound.wav";
    ToolRun r = capture(data() + " --wav " + wav + " --seconds 0.5");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string bytes = readText(wav);
    ASSERT_EQ(bytes.size(), 44u + 24000u * 4u);
    EXPECT_EQ(bytes.compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(bytes.compare(8, 8, "WAVEfmt "), 0);
    std::vector<int16_t> expected(24000 * 2);
    MusicRenderer renderer;
    ASSERT_EQ(renderer.open((dir + "/data/TARVO.XM").c_str(), 48000, 200, true), 0);
    renderer.render16(expected.data(), 24000);
    EXPECT_EQ(memcmp(bytes.data() + 44, expected.data(), expected.size() * 2), 0);
}

TEST_F(Capture, BadArgumentsFailClearly) {
    struct Case {
        std::string args, message;
        int status;
    } cases[] = {
        {"--size abc", "bad --size", 2},
        {"--size 640x", "bad --size", 2},
        {"--size 8x8", "bad --size", 2},
        {"--every 0", "bad --every", 2},
        {"--to", "needs a value", 2},
        {"--bogus", "unknown option", 2},
        {"--data " + dir + "/missing --trace", "no data folder", 2},
        {"--frames /proc/forbidden/frames --to 2", "cannot write to the frames folder", 1},
    };
    for (const Case& c : cases) {
        ToolRun r = capture(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    }
}

}  // namespace
