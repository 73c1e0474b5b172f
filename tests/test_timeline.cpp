// One timeline however many pictures are drawn: the whole production on a
// virtual clock, with renders skipped by a pattern (as a slow machine skips
// them), or drawn twice (as a host that draws at its display's rate may),
// gives the same timeline as a run that draws no picture at all; so do runs
// with smooth motion, pictures between the updates at 60 or 144 a second,
// late passes among them.
//
// The timeline is what every update leaves behind: the scene and its update
// number, the camera's position and direction, the eight lights' intensities
// (they flicker on the update stream's draws) and the phase changes the
// scenes report. Every value is written exactly (hexadecimal floats).
//
// Each run is a child process forked from the test, so it starts from the
// program's zeroed globals; it writes its timeline to a file.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

#include "base/clock.h"
#include "app/host.h"
#include "music/music.h"
#include "app/shell.h"
#include "base/trace.h"
#include "app/window.h"
#include "gfx/glstate.h"
#include "gfx/lights.h"
#include "math/camera.h"
#include "support/files.h"

namespace {

// Which passes of the main loop are late (their render skipped), and which
// renders are drawn twice. pass counts the loop's frame steps from 1; scene
// is the scene the pass runs (the new one in a handover pass).
struct Pattern {
    const char* name;
    std::function<bool(unsigned pass, unsigned scene)> late;
    std::function<bool(unsigned pass, unsigned scene)> twice;
    unsigned pictureRate = 0;  // smooth motion at this many pictures a second
};

bool never(unsigned, unsigned) { return false; }

struct Run {
    Pattern pattern;
    FILE* out;
    float virtualTime;
    unsigned pass;
    bool handover;  // the last update ended its scene: the next one is the same pass
    unsigned renders, doubled;
} run;

float runNow(void*) { return run.virtualTime; }
void runWait(void*, float target) {
    if (run.virtualTime < target) run.virtualTime = target;
}

void onPhase(unsigned scene, unsigned phase) { fprintf(run.out, "scene %u phase %u\n", scene, phase); }

void onUpdate(unsigned scene, bool finished) {
    if (!run.handover) {
        run.pass++;
        // A step that took a whole period: the loop finds itself late and
        // skips this pass's render.
        if (run.pattern.late(run.pass, scene)) run.virtualTime += framePeriod;
    }
    run.handover = finished;
    fprintf(run.out, "%u %a %a %a %a %a %a", scene, camera.position.x, camera.position.y, camera.position.z,
            camera.direction.x, camera.direction.y, camera.direction.z);
    for (const Light& l : lights) fprintf(run.out, " %a", l.intensity);
    fprintf(run.out, "%s\n", finished ? " end" : "");
}

void onRender(unsigned scene) {
    run.renders++;
    if (!run.pattern.twice(run.pass, scene)) return;
    run.doubled++;
    SceneTable[scene].render();
}

// The program's own sequence on the virtual clock, in a small hidden window.
void playProduction(const std::string& file) {
    run.out = fopen(file.c_str(), "w");
    if (!run.out || chdir(OMBRIXAL_CONTENT_DIR) != 0) _exit(90);
    if (openWindow("Ombrixal", 64, 48, 32, WINDOW_HIDDEN) != 0) _exit(91);
    TimeSource clock = {runNow, runWait, nullptr};
    setTimeSource(&clock);
    musicForceSilentOutput(true);
    setTracePhaseHook(onPhase);
    ShellHooks hooks = {onUpdate, nullptr, onRender};
    HostSettings settings = {};
    settings.hooks = &hooks;
    settings.pictureRate = run.pattern.pictureRate;
    hostInit(settings);
    hostRun();
    hostCleanup();
    fprintf(run.out, "renders %u doubled %u\n", run.renders, run.doubled);
    fclose(run.out);
}

struct Timeline {
    std::string lines;      // one line per update and per phase change
    unsigned renders = 0, doubled = 0;
    bool ok = false;
};

Timeline timelineOf(const Pattern& pattern) {
    Timeline t;
    std::string file = testTempDir("ombrixal_timeline") + "/" + pattern.name + ".txt";
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        run.pattern = pattern;
        playProduction(file);
        exit(0);
    }
    int status = -1;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << pattern.name << ": the run failed (status " << status << ")";
        return t;
    }
    std::ifstream in(file);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t last = all.rfind("renders ");
    if (last == std::string::npos || sscanf(all.c_str() + last, "renders %u doubled %u", &t.renders, &t.doubled) != 2) {
        ADD_FAILURE() << pattern.name << ": the run wrote no complete timeline";
        return t;
    }
    t.lines = all.substr(0, last);
    t.ok = true;
    return t;
}

// The timeline with no picture drawn at all: every pass is late.
const Timeline& pictureless() {
    static Timeline t = timelineOf({"no-render", [](unsigned, unsigned) { return true; }, never});
    return t;
}

// Where two timelines first part, for the failure message.
std::string firstDifference(const std::string& a, const std::string& b) {
    std::istringstream sa(a), sb(b);
    std::string la, lb;
    for (int n = 1;; n++) {
        bool ga = (bool)std::getline(sa, la), gb = (bool)std::getline(sb, lb);
        if (!ga && !gb) return "none";
        if (!ga || !gb || la != lb)
            return "line " + std::to_string(n) + ": \"" + (ga ? la : "(end)") + "\" against \"" + (gb ? lb : "(end)") + "\"";
    }
}

void expectSameTimeline(const Pattern& pattern) {
    const Timeline& reference = pictureless();
    ASSERT_TRUE(reference.ok);
    EXPECT_EQ(reference.renders, 0u);
    Timeline t = timelineOf(pattern);
    ASSERT_TRUE(t.ok);
    EXPECT_GT(t.renders, 0u) << pattern.name << ": the pattern drew nothing";
    EXPECT_TRUE(t.lines == reference.lines)
        << pattern.name << ": the timeline differs from the one without pictures at "
        << firstDifference(t.lines, reference.lines);
    printf("  %s: %u renders, %u drawn twice, %zu timeline lines\n", pattern.name, t.renders, t.doubled,
           (size_t)std::count(t.lines.begin(), t.lines.end(), '\n'));
}

TEST(Timeline, TheShowWithoutPicturesIsTheWholeShow) {
    const Timeline& t = pictureless();
    ASSERT_TRUE(t.ok);
    // Every scene ends once, in order, and the glowing prints' scenes have
    // their phases.
    size_t ends = 0;
    for (size_t at = t.lines.find(" end\n"); at != std::string::npos; at = t.lines.find(" end\n", at + 1)) ends++;
    EXPECT_EQ(ends, (size_t)SCENE_COUNT);
    EXPECT_NE(t.lines.find("scene 1 phase 7\n"), std::string::npos);
    EXPECT_NE(t.lines.find("scene 4 phase 12\n"), std::string::npos);
}

TEST(Timeline, EveryRenderDrawn) { expectSameTimeline({"every-render", never, never}); }

TEST(Timeline, EveryOtherRenderSkipped) {
    expectSameTimeline({"every-other", [](unsigned pass, unsigned) { return pass % 2 == 0; }, never});
}

// Bursts of 1 to 9 late passes at irregular places, as a loaded machine
// gives them.
TEST(Timeline, BurstsOfSkippedRenders) {
    expectSameTimeline({"bursts", [](unsigned pass, unsigned) { return (pass * 7919u) % 97u < (pass / 97u) % 10u; },
                        never});
}

// Scenes 1 and 4 draw the glowing prints: all their renders skipped, or
// every one drawn twice.
TEST(Timeline, AllRendersOfTheGlowingScenesSkipped) {
    expectSameTimeline({"glow-scenes-skipped", [](unsigned, unsigned scene) { return scene == 1 || scene == 4; },
                        never});
}

// Smooth motion: the renders between updates draw blended copies of the
// scenes' records, never what the updates read.
TEST(Timeline, SmoothMotionAtSixtyPicturesASecond) {
    Pattern p = {"smooth-60", never, never, 60};
    expectSameTimeline(p);
}

TEST(Timeline, SmoothMotionAt144WithBurstsOfLatePasses) {
    Pattern p = {"smooth-144-bursts", [](unsigned pass, unsigned) { return (pass * 7919u) % 97u < (pass / 97u) % 10u; },
                 [](unsigned pass, unsigned) { return pass % 5 == 0; }, 144};
    expectSameTimeline(p);
}

TEST(Timeline, EveryRenderOfTheGlowingScenesDrawnTwice) {
    expectSameTimeline({"glow-scenes-twice", [](unsigned pass, unsigned) { return pass % 3 == 0; },
                        [](unsigned, unsigned scene) { return scene == 1 || scene == 4; }});
}

}  // namespace
