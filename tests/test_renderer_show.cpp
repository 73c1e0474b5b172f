// The whole production through both sides of the drawing seam: every 20th
// frame at 400x300 captured through the desktop's OpenGL 1.1 and through the
// ES renderer, compared frame by frame.
//
// Tolerance (as for the single features): the ES path computes what GL 1.1
// computes, per vertex and per fragment where it does, so the pictures differ
// by rounding alone: per frame a mean difference under 1 level and fewer than
// 0.5 % of the pixels more than 8 levels apart. (Measured when this was
// written: every frame's mean under 0.2 levels; at most a few dozen pixels of
// a frame more than 2 levels apart, on the edges of moving figures.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/command.h"
#include "support/files.h"

namespace {

const std::string tool = OMBRIXAL_BIN_DIR "/ombrixal-capture";
constexpr int W = 400, H = 300;

struct Frames {
    std::vector<std::string> names;
    std::string rgb;  // every frame, in name order, W x H x 3 bytes each
};

std::string textOf(const std::string& path) {
    std::vector<uint8_t> bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Captures every 20th frame through one renderer. Empty when it went well;
// otherwise what the tool left: its status, standard output and error, and
// how many frames it wrote.
std::string captureShow(const std::string& renderer, const std::string& dir, Frames& frames) {
    std::string content = OMBRIXAL_CONTENT_DIR;
    CommandRun run = runCommand(tool + " --data '" + content + "' --renderer " + renderer + " --size 400x300 --every 20 --frames '" +
                                dir + "' 2>'" + dir + ".log'");
    if (run.status != 0) {
        std::string written = commandOutput("ls '" + dir + "' 2>/dev/null | wc -l");
        std::string status = run.status < 0 ? "died of a signal" : "exit status " + std::to_string(run.status);
        return status + ", " + written.substr(0, written.find('\n')) +
               " frames written\nstandard output:\n" + run.out + "standard error:\n" + textOf(dir + ".log");
    }
    std::string list = commandOutput("ls '" + dir + "'");
    size_t at = 0;
    while (at < list.size()) {
        size_t end = list.find('\n', at);
        if (end == std::string::npos) end = list.size();
        if (end > at) frames.names.push_back(list.substr(at, end - at));
        at = end + 1;
    }
    frames.rgb = commandOutput("ffmpeg -v error -pattern_type glob -i '" + dir +
                               "/frame-*.png' -f rawvideo -pix_fmt rgb24 -");
    return "";
}

struct FrameDifference {
    std::string name;
    double mean;     // levels over every channel
    double beyond8;  // share of pixels with a channel more than 8 levels apart
    int largest;
};

}  // namespace

TEST(RendererShow, EveryTwentiethFrameAgreesThroughBothPaths) {
    std::string dir = testTempDir("renderer-show");
    Frames desktop, es;
    std::string failure = captureShow("gl11", dir + "/gl11", desktop);
    ASSERT_TRUE(failure.empty()) << "through gl11: " << failure;
    failure = captureShow("es2", dir + "/es2", es);
    ASSERT_TRUE(failure.empty()) << "through es2: " << failure;
    ASSERT_EQ(desktop.names, es.names);
    ASSERT_GE(desktop.names.size(), 300u);  // 6400 updates, every 20th
    const size_t frameBytes = (size_t)W * H * 3;
    ASSERT_EQ(desktop.rgb.size(), frameBytes * desktop.names.size());
    ASSERT_EQ(es.rgb.size(), desktop.rgb.size());

    std::vector<FrameDifference> diffs;
    for (size_t f = 0; f < desktop.names.size(); f++) {
        const unsigned char* a = (const unsigned char*)desktop.rgb.data() + f * frameBytes;
        const unsigned char* b = (const unsigned char*)es.rgb.data() + f * frameBytes;
        double sum = 0;
        size_t over = 0;
        int largest = 0;
        for (size_t p = 0; p < (size_t)W * H; p++) {
            int worst = 0;
            for (int c = 0; c < 3; c++) {
                int d = std::abs((int)a[p * 3 + c] - (int)b[p * 3 + c]);
                sum += d;
                worst = std::max(worst, d);
            }
            over += worst > 8;
            largest = std::max(largest, worst);
        }
        diffs.push_back({desktop.names[f], sum / (frameBytes), (double)over / (W * H), largest});
    }
    for (const FrameDifference& d : diffs) {
        EXPECT_LT(d.mean, 1.0) << d.name;
        EXPECT_LT(d.beyond8, 0.005) << d.name << " (largest difference " << d.largest << ")";
    }
    std::sort(diffs.begin(), diffs.end(), [](const FrameDifference& x, const FrameDifference& y) { return x.mean > y.mean; });
    size_t identical = std::count_if(diffs.begin(), diffs.end(), [](const FrameDifference& d) { return d.largest == 0; });
    int largest = 0;
    for (const FrameDifference& d : diffs) largest = std::max(largest, d.largest);
    printf("%zu frames, %zu identical, largest difference %d levels; the three furthest apart:\n", diffs.size(),
           identical, largest);
    for (size_t i = 0; i < 3 && i < diffs.size(); i++)
        printf("  %s mean %.3f, %.3f %% beyond 8 levels, largest %d\n", diffs[i].name.c_str(), diffs[i].mean,
               100.0 * diffs[i].beyond8, diffs[i].largest);
    if (!HasFailure()) commandOutput("rm -rf '" + dir + "'");
}
