// The capture tool's live mode: the production on the real clock through
// the demo's own main loop, in a fullscreen window of the display's size.
// Whatever the machine's speed, every update of a pass is counted once, the
// pass that hands scene 0 over to scene 1 counts for scene 1, and every
// pass either renders or is counted as skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/command.h"
#include "support/files.h"

namespace {

const std::string tool = OMBRIXAL_BIN_DIR "/ombrixal-capture";

struct LiveRow {
    unsigned updates = 0, renders = 0, skipped = 0;
    std::vector<unsigned> skippedAt;  // listed, at most 8
    double skippedPercent = -1, mean = -1, p99 = -1, max = -1;
};

// The trace's scene and phase lines of a run's output.
std::vector<std::string> traceLines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.find(" phase ") != std::string::npos || line.find(" updates ") != std::string::npos ||
            line.rfind("total updates", 0) == 0)
            if (line.find("skipped") == std::string::npos) lines.push_back(line);
    return lines;
}

// The cues of the soundtrack's cue sheet: name, scene and update.
struct CueLine {
    std::string name;
    int scene, update;
};
std::vector<CueLine> cueSheet() {
    std::ifstream in(OMBRIXAL_SOURCE_DIR "/content/music/cues.txt");
    std::vector<CueLine> cues;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind, event;
        CueLine c;
        if (words >> kind >> c.name >> c.scene >> event >> c.update && kind == "cue") cues.push_back(c);
    }
    return cues;
}

// The display's size, "WxH" (xdpyinfo); empty when it cannot be read.
std::string screenSize() {
    int width = 0, height = 0;
    std::string info = commandOutput("xdpyinfo 2>/dev/null");
    size_t at = info.find("dimensions:");
    if (at == std::string::npos || sscanf(info.c_str() + at, "dimensions: %dx%d", &width, &height) != 2) return "";
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

TEST(CaptureLive, CountsEveryPassOnceAndEachRendersOrIsSkipped) {
    ASSERT_TRUE(getenv("DISPLAY")) << "a live run shows its pictures: run it with an X display (scripts/with-display.sh)";
    // The picture at the display's own size, drawn natively.
    std::string size = screenSize();
    ASSERT_FALSE(size.empty()) << "xdpyinfo failed";

    // Scene 0 lasts 461 updates, its last one in the step that starts scene
    // 1: 500 steps end 40 updates into scene 1.
    std::string out =
        commandOutput(tool + " --data " OMBRIXAL_CONTENT_DIR " --realtime --trace --size " + size + " --to 500 2>/dev/null");
    std::istringstream lines(out);
    std::string line;
    LiveRow rows[2];
    double peak = 0;
    bool header = false;
    while (std::getline(lines, line)) {
        int scene;
        LiveRow r;
        if (line.rfind("live run at " + size + ":", 0) == 0) header = true;
        if (sscanf(line.c_str(), "scene %d %u %u %u %lf %lf %lf %lf", &scene, &r.updates, &r.renders, &r.skipped,
                   &r.skippedPercent, &r.mean, &r.p99, &r.max) == 8 && scene >= 0 && scene < 2)
            rows[scene] = r;
        sscanf(line.c_str(), "peak memory %lf MB", &peak);
        int n = 0;
        if (sscanf(line.c_str(), "scene %d skipped after updates%n", &scene, &n) == 1 && n > 0 && scene >= 0 &&
            scene < 2) {
            std::istringstream list(line.substr((size_t)n));
            unsigned u;
            while (list >> u) rows[scene].skippedAt.push_back(u);
        }
    }
    EXPECT_TRUE(header) << out;
    EXPECT_EQ(rows[0].updates, 461u) << out;
    EXPECT_EQ(rows[1].updates, 40u) << out;
    EXPECT_EQ(rows[0].renders + rows[0].skipped, 460u) << "the handover pass belongs to scene 1\n" << out;
    EXPECT_EQ(rows[1].renders + rows[1].skipped, 40u) << out;
    for (const LiveRow& r : rows) {
        EXPECT_GT(r.renders, 0u) << out;
        EXPECT_NEAR(r.skippedPercent, 100.0 * r.skipped / (r.renders + r.skipped), 0.051) << out;
        EXPECT_EQ(r.skippedAt.size(), std::min(r.skipped, 8u)) << out;
        for (unsigned u : r.skippedAt) EXPECT_LE(u, r.updates) << out;
        EXPECT_GT(r.mean, 0.0);
        EXPECT_LE(r.mean, r.p99);
        EXPECT_LE(r.p99, r.max);
    }
    EXPECT_GT(peak, 10.0) << out;

    // The live timeline is the offline one: the same trace lines, and every
    // cue of the soundtrack reached so far came at the update the cue sheet
    // (made from the offline trace) gives it.
    std::string offline = commandOutput(tool + " --data " OMBRIXAL_CONTENT_DIR " --trace --size 64x48 --to 500 2>/dev/null");
    EXPECT_EQ(traceLines(out), traceLines(offline));
    EXPECT_FALSE(traceLines(out).empty());
    unsigned reached = 0;
    for (const CueLine& c : cueSheet()) {
        SCOPED_TRACE(c.name);
        size_t at = out.find("\ncue " + c.name + " ");
        ASSERT_NE(at, std::string::npos) << out;
        std::string line = out.substr(at + 1, out.find('\n', at + 1) - at - 1);
        if (c.update > 500) {  // 500 steps: updates 0 to 500
            EXPECT_NE(line.find("not reached"), std::string::npos) << line;
            continue;
        }
        reached++;
        char name[64];
        int scene = -1, update = -1;
        double music = -1, planned = -1, diff = 0, diffUpdates = 0;
        ASSERT_EQ(sscanf(line.c_str(), "cue %63s %d %d %lf %lf %lf %lf", name, &scene, &update, &music, &planned, &diff,
                         &diffUpdates), 7) << line;
        EXPECT_EQ(scene, c.scene) << line;
        EXPECT_EQ(update, c.update) << line;
        EXPECT_GT(music, 0.0) << line;
        EXPECT_NEAR(diff, music - planned, 0.11) << line;
    }
    EXPECT_EQ(reached, 5u) << "scene 0's four cues and scene 1's start";
    EXPECT_NE(out.find("sync largest difference ms per scene:"), std::string::npos) << out;
}

// Smooth motion live: pictures at 60 a second between the updates, the same
// timeline (the offline run's trace lines, every cue at its update), and the
// motion table's rows: about two pictures a pass.
TEST(CaptureLive, SmoothMotionKeepsTheTimeline) {
    ASSERT_TRUE(getenv("DISPLAY")) << "a live run shows its pictures: run it with an X display (scripts/with-display.sh)";
    std::string size = screenSize();
    ASSERT_FALSE(size.empty()) << "xdpyinfo failed";
    std::string out = commandOutput(tool + " --data " OMBRIXAL_CONTENT_DIR " --realtime --fps 60 --trace --size " + size +
                                    " --to 500 2>/dev/null");
    std::string offline = commandOutput(tool + " --data " OMBRIXAL_CONTENT_DIR " --trace --size 64x48 --to 500 2>/dev/null");
    EXPECT_FALSE(traceLines(out).empty()) << out;
    EXPECT_EQ(traceLines(out), traceLines(offline));
    for (const CueLine& c : cueSheet()) {
        if (c.update > 500 || c.scene > 1) continue;
        size_t cue = out.find("\ncue " + c.name + " ");
        ASSERT_NE(cue, std::string::npos) << out;
        int scene = -1, update = -1;
        char name[64];
        ASSERT_EQ(sscanf(out.c_str() + cue + 1, "cue %63s %d %d", name, &scene, &update), 3);
        EXPECT_EQ(update, c.update) << c.name;
    }
    // Scene 0: 461 updates; every pass draws two pictures when on time.
    unsigned updates = 0, renders = 0, skipped = 0;
    std::istringstream lines(out);
    std::string line;
    double perSecond = 0;
    unsigned dropped = 0;
    bool motion = false;
    while (std::getline(lines, line)) {
        int scene = -1;
        unsigned u, r, k;
        if (sscanf(line.c_str(), "scene %d %u %u %u", &scene, &u, &r, &k) == 4 && scene == 0) {
            updates = u, renders = r, skipped = k;
        }
        if (sscanf(line.c_str(), "motion scene %d %lf %u", &scene, &perSecond, &dropped) == 3 && scene == 0) motion = true;
    }
    EXPECT_EQ(updates, 461u) << out;
    EXPECT_LE(renders, 2 * 460u) << out;
    EXPECT_GT(renders, 460u) << "smooth motion draws between the updates\n" << out;
    EXPECT_LT(skipped, 460u) << out;
    ASSERT_TRUE(motion) << out;
    EXPECT_GT(perSecond, 30.0) << out;
}

TEST(CaptureLive, RefusesOutputsItCannotMake) {
    const std::string dir = testTempDir("ombrixal_capture_live");
    for (const std::string& extra : {"--frames " + dir + "/x", "--video " + dir + "/x.mp4", "--wav " + dir + "/x.wav",
                                     std::string("--stats")}) {
        SCOPED_TRACE(extra);
        int status = system((tool + " --realtime " + extra + " >/dev/null 2>&1").c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
    }
}

// A picture rate whose pictures would not each get a whole number of sound
// frames, or out of range, is refused, as are frame times without a live run.
TEST(CaptureLive, RefusesPictureRatesAndFrameTimesItCannotKeep) {
    for (const char* args : {"--fps 7", "--fps 0", "--fps 480", "--fps sixty", "--frame-times times.tsv"}) {
        SCOPED_TRACE(args);
        int status = system((tool + " " + args + " >/dev/null 2>&1").c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
    }
}
