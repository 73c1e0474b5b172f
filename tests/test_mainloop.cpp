// The main loop against a fake clock and a fake scene table: on-time steps
// render and keep a period's schedule however late the wait ends, late steps (a step
// ending exactly on the boundary included) skip the render and advance by
// one period, a long pause is caught up with back-to-back updates, scenes
// hand over in the same pass, an inactive window gets no updates while the
// loop spins, Escape and the end of the last scene end the loop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/engine.h"
#include "base/clock.h"
#include "app/host.h"
#include "app/window.h"
#include "math/vec.h"

namespace {

// The fake clock: time moves only when a scene says its work took time, or
// when the loop waits; a wait ends `overshoot` ms after its target, as a
// real busy-wait does.
float fakeTime;
float overshoot;
float fakeNow(void*) { return fakeTime; }
void fakeWait(void*, float target) {
    if (fakeTime < target) fakeTime = target + overshoot;
}

// A log of what the loop called, and per scene what its callbacks cost.
struct Script {
    std::vector<std::string> log;
    unsigned updates[5];
    unsigned renders[5];
    unsigned finishAfter[5];  // update returns true on this update (0: never)
    float updateCost;
    float renderCost;
    std::vector<float> renderTimes;  // clock at the start of every render
    std::vector<std::pair<unsigned, float>> renderDraws;  // updates so far, first render-stream draw
    unsigned inactiveUpdates;        // updates run while the window was inactive
    // Called at the start of every update of any scene: may push events or
    // change costs. Index: total updates so far.
    void (*onUpdate)(unsigned scene, unsigned total);
    unsigned totalUpdates;
} script;

template <int S>
void fakeStart() {
    script.log.push_back("start " + std::to_string(S));
}
template <int S>
bool fakeUpdate() {
    script.totalUpdates++;
    if (!(windowState.flags & WINDOW_ACTIVE)) {
        script.inactiveUpdates++;
        windowState.keys[VK_ESCAPE] = 1;  // enough: end the run
    }
    if (script.onUpdate) script.onUpdate(S, script.totalUpdates);
    fakeTime += script.updateCost;
    script.updates[S]++;
    return script.finishAfter[S] && script.updates[S] >= script.finishAfter[S];
}
template <int S>
void fakeRender() {
    script.renderTimes.push_back(fakeTime);
    script.renderDraws.push_back({script.totalUpdates, renderRandom01()});
    fakeTime += script.renderCost;
    script.renders[S]++;
    script.log.push_back("render " + std::to_string(S));
}
void nothing() {}

#define ROW(S) {nothing, nothing, fakeStart<S>, fakeUpdate<S>, fakeRender<S>}
const SceneEntry table[5] = {ROW(0), ROW(1), ROW(2), ROW(3), ROW(4)};

class MainLoop : public ::testing::Test {
protected:
    void SetUp() override {
        script = Script();
        fakeTime = 5000.0f;
        overshoot = 0.0f;
        static TimeSource source = {fakeNow, fakeWait, nullptr};
        setTimeSource(&source);
        setFrameRate(UPDATES_PER_SECOND);
        sceneIndex = 0;
        windowState.flags = WINDOW_ACTIVE;
        for (uint8_t& k : windowState.keys) k = 0;
        drainEvents();
    }
    void TearDown() override {
        setTimeSource(nullptr);
        drainEvents();
        for (uint8_t& k : windowState.keys) k = 0;
        windowState.flags = 0;
        sceneIndex = 0;
    }
    static void drainEvents() {
        PlatEvent ev;
        while (platPeekEvent()) platNextEvent(&ev);
    }
};

// The show on a made-up table, driven as the desktop drives the demo's.
int playShow(const SceneEntry* t, unsigned count, const ShellHooks* hooks) {
    HostSettings settings = {};
    settings.hooks = hooks;
    hostOpenShow(t, count, settings);
    return hostRun();
}

void pressEscapeAt(unsigned scene, unsigned total) {
    if (scene == 2 && script.updates[2] == 8) {  // during its 9th update
        PlatEvent down = {PLAT_EVENT_KEYDOWN, VK_ESCAPE, 0};
        platPushEvent(down);
    }
}

TEST_F(MainLoop, OnTimeStepsRenderEveryUpdate) {
    script.finishAfter[0] = script.finishAfter[1] = script.finishAfter[2] = script.finishAfter[3] =
        script.finishAfter[4] = 10;
    script.updateCost = 2.0f;
    script.renderCost = 5.0f;
    float start = fakeTime;
    int code = playShow(table, 5, nullptr);
    EXPECT_EQ(code, 0);
    // Each scene: 10 updates, one of them the extra first update of the
    // following handover; renders follow every update but the very last.
    unsigned totalUpdates = 0, totalRenders = 0;
    for (int s = 0; s < 5; s++) {
        totalUpdates += script.updates[s];
        totalRenders += script.renders[s];
    }
    EXPECT_EQ(totalUpdates, 50u);
    // The handover passes run two updates and one render.
    EXPECT_EQ(totalRenders, 50u - 5u);
    // Every on-time step re-anchors at the frame boundary it waited for.
    EXPECT_NEAR(fakeTime - start, 45 * framePeriod + 5.0f + 2.0f, 0.05f);
}

TEST_F(MainLoop, OnTimeStepKeepsTheScheduleWhenTheWaitOvershoots) {
    // Every wait ends 3 ms late (the thread was preempted): the next period
    // still starts at the boundary waited for, so renders stay a period
    // apart on average and scene time does not fall behind the clock.
    script.finishAfter[0] = 40;
    for (int s = 1; s < 5; s++) script.finishAfter[s] = 1;
    overshoot = 3.0f;
    float start = fakeTime;
    playShow(table, 5, nullptr);
    ASSERT_GE(script.renderTimes.size(), 39u);
    EXPECT_NEAR(script.renderTimes[0] - start, framePeriod + 3.0f, 1e-3f);
    for (size_t i = 1; i < 39; i++)
        EXPECT_NEAR(script.renderTimes[i] - script.renderTimes[i - 1], framePeriod, 1e-3f) << i;
}

TEST_F(MainLoop, StepEndingExactlyOnTheBoundaryIsLate) {
    // Each update takes exactly one period: every step ends on its frame
    // boundary, which is late, so nothing renders and nothing waits.
    for (int s = 0; s < 5; s++) script.finishAfter[s] = 10;
    script.updateCost = framePeriod;
    playShow(table, 5, nullptr);
    unsigned renders = 0;
    for (unsigned r : script.renders) renders += r;
    EXPECT_EQ(renders, 0u);
    EXPECT_EQ(script.totalUpdates, 50u);
}

TEST_F(MainLoop, LastSceneEndsWithoutStartUpdateOrRenderAfterIt) {
    script.finishAfter[0] = script.finishAfter[1] = script.finishAfter[2] = script.finishAfter[3] = 1;
    script.finishAfter[4] = 3;
    playShow(table, 5, nullptr);
    ASSERT_FALSE(script.log.empty());
    EXPECT_EQ(script.log.back(), "render 4");
    EXPECT_EQ(script.updates[4], 3u);
    EXPECT_EQ(script.renders[4], 2u);
    // The quit event was posted and not fetched by the loop.
    PlatEvent ev;
    ASSERT_TRUE(platNextEvent(&ev));
    EXPECT_EQ(ev.type, PLAT_EVENT_QUIT);
    EXPECT_EQ(ev.a, 0);
}

TEST_F(MainLoop, HandoverStartsAndUpdatesTheNextSceneInTheSamePass) {
    script.finishAfter[0] = 3;
    script.finishAfter[1] = 2;
    script.finishAfter[2] = script.finishAfter[3] = script.finishAfter[4] = 1;
    playShow(table, 5, nullptr);
    std::vector<std::string> head(script.log.begin(), script.log.begin() + 6);
    std::vector<std::string> expected = {"start 0", "render 0", "render 0", "start 1", "render 1", "start 2"};
    EXPECT_EQ(head, expected);
}

TEST_F(MainLoop, SlowRenderMakesTheNextStepLateWithoutRender) {
    script.finishAfter[0] = 20;
    for (int s = 1; s < 5; s++) script.finishAfter[s] = 1;
    script.renderCost = 1.5f * framePeriod;  // every render overruns its period
    playShow(table, 5, nullptr);
    // On time, render (too long), late (no render), on time, render, ...
    EXPECT_EQ(script.updates[0], 20u);
    EXPECT_EQ(script.renders[0], 10u);
}

void pauseTenSeconds(unsigned scene, unsigned total) {
    if (scene == 0 && total == 10) fakeTime += 10000.0f;
}

TEST_F(MainLoop, PauseIsCaughtUpWithBackToBackUpdates) {
    script.finishAfter[0] = 400;
    for (int s = 1; s < 5; s++) script.finishAfter[s] = 1;
    script.onUpdate = pauseTenSeconds;
    playShow(table, 5, nullptr);
    // Ten seconds late: about 300 updates run without a render.
    unsigned skipped = script.updates[0] - script.renders[0];
    EXPECT_GE(skipped, 299u);
    EXPECT_LE(skipped, 302u);
}

void minimiseAtFifthUpdate(unsigned scene, unsigned total) {
    if (scene == 0 && total == 5) {
        PlatEvent minimise = {PLAT_EVENT_MINIMIZE, 0, 0};
        platPushEvent(minimise);
    }
}

TEST_F(MainLoop, NoUpdatesWhileInactive) {
    // The window is minimised after the fifth update; Escape comes 150 ms
    // later from another thread, while the loop spins on the inactive
    // window. An update in between would see the window inactive.
    script.finishAfter[0] = 100000;
    script.onUpdate = minimiseAtFifthUpdate;
    std::atomic<bool> stop(false);
    std::thread escape([&stop] {
        for (int i = 0; i < 150 && !stop.load(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        __atomic_store_n(&windowState.keys[VK_ESCAPE], (uint8_t)1, __ATOMIC_SEQ_CST);
    });
    playShow(table, 5, nullptr);
    stop = true;
    escape.join();
    EXPECT_EQ(script.inactiveUpdates, 0u);
    EXPECT_EQ(script.totalUpdates, 5u);
    EXPECT_FALSE(windowState.flags & WINDOW_ACTIVE);
}

TEST_F(MainLoop, EscapeEndsTheLoopAfterTheCurrentPass) {
    for (int s = 0; s < 5; s++) script.finishAfter[s] = 20;
    script.onUpdate = pressEscapeAt;
    playShow(table, 5, nullptr);
    EXPECT_EQ(script.updates[2], 9u);
    EXPECT_EQ(script.updates[3], 0u);
}

TEST_F(MainLoop, QuitEventEndsTheLoopWithItsCode) {
    script.finishAfter[0] = 100;
    struct Q {
        static void on(unsigned, unsigned total) {
            if (total == 3) platPostQuit(7);
        }
    };
    script.onUpdate = Q::on;
    EXPECT_EQ(playShow(table, 5, nullptr), 7);
    EXPECT_EQ(script.updates[0], 3u);
}

TEST_F(MainLoop, CloseRequestsAreSwallowedAndKeysTrackedPerCode) {
    PlatEvent close = {PLAT_EVENT_CLOSE, 0, 0};
    EXPECT_EQ(windowProc(close), 0);
    EXPECT_TRUE(windowState.flags & WINDOW_ACTIVE);
    PlatEvent a = {PLAT_EVENT_KEYDOWN, 'A', 0}, b = {PLAT_EVENT_KEYDOWN, 'B', 0}, aUp = {PLAT_EVENT_KEYUP, 'A', 0};
    windowProc(a);
    windowProc(b);
    windowProc(aUp);
    EXPECT_EQ(windowState.keys['A'], 0);
    EXPECT_EQ(windowState.keys['B'], 1);
}

TEST_F(MainLoop, HooksSeeEveryUpdateAndRender) {
    for (int s = 0; s < 5; s++) script.finishAfter[s] = 2;
    static unsigned hookUpdates, hookFinished, hookRenders;
    hookUpdates = hookFinished = hookRenders = 0;
    struct H {
        static void update(unsigned, bool finished) {
            hookUpdates++;
            hookFinished += finished;
        }
        static void render(unsigned) { hookRenders++; }
    };
    ShellHooks hooks = {H::update, nullptr, H::render};
    playShow(table, 5, &hooks);
    EXPECT_EQ(hookUpdates, script.totalUpdates);
    EXPECT_EQ(hookFinished, 5u);
    unsigned renders = 0;
    for (unsigned r : script.renders) renders += r;
    EXPECT_EQ(hookRenders, renders);
}

// A render's random draws (the glowing prints' jitter) depend only on the
// update it shows: the loop sets the render stream from the number of
// updates run (both of a handover pass count) before every render, whatever
// renders were skipped before it.
TEST_F(MainLoop, EveryRenderDrawsTheRenderStreamOfTheUpdateItShows) {
    for (unsigned& f : script.finishAfter) f = 7;
    script.renderCost = 5.0f;
    script.onUpdate = [](unsigned, unsigned total) {
        // Late now and then: some renders are skipped.
        script.updateCost = total % 5 == 2 || total % 11 == 0 ? framePeriod + 1.0f : 1.0f;
    };
    playShow(table, 5, nullptr);
    ASSERT_GT(script.renderDraws.size(), 10u);
    ASSERT_LT(script.renderDraws.size(), 34u) << "some renders were skipped";
    for (const auto& d : script.renderDraws) {
        seedRenderRandom(d.first);
        EXPECT_EQ(d.second, renderRandom01()) << "render after update " << d.first;
    }
}

// The loop as one function that owns the run, written out from its rules: a
// pass handles one event, or updates (the handover's second update in the
// same pass) and then, on time, waits for the boundary and renders, or, late,
// skips the render; the schedule advances a period a pass. The show's step
// driven by the host sequence must call the scenes in the same order at
// the same clock readings.
int loopAsOneFunction(const SceneEntry* t, unsigned count) {
    float next = timeNow();
    t[sceneIndex].start();
    for (;;) {
        if (platPeekEvent()) {
            PlatEvent ev;
            if (platNextEvent(&ev) && ev.type == PLAT_EVENT_QUIT) return ev.a;
        } else if (windowState.flags & WINDOW_ACTIVE) {
            if (t[sceneIndex].update()) {
                if (++sceneIndex >= count) {
                    platPostQuit(0);
                    return 0;
                }
                t[sceneIndex].start();
                t[sceneIndex].update();
            }
            if (timeNow() < next + framePeriod) {
                waitUntil(next + framePeriod);
                next += framePeriod;
                t[sceneIndex].render();
            } else {
                next += framePeriod;
            }
        }
        if (windowState.keys[VK_ESCAPE]) return 0;
    }
}

struct ClockCase {
    const char* name;
    float overshoot;
    float (*updateCost)(unsigned total);  // ms an update takes, by updates so far
};

TEST_F(MainLoop, StepDrivenByTheDesktopCallsTheScenesAsTheLoopDoes) {
    const ClockCase cases[] = {
        {"on time", 0.0f, [](unsigned) { return 1.0f; }},
        {"late by one period now and then", 0.0f, [](unsigned n) { return n % 5 == 0 ? framePeriod + 1.0f : 1.0f; }},
        {"late by several periods", 0.0f, [](unsigned n) { return n == 10 || n == 23 ? 5.0f * framePeriod : 2.0f; }},
        {"exactly on the boundary", 0.0f, [](unsigned n) { return n % 3 == 0 ? framePeriod : 0.5f; }},
        {"waits that overshoot", 4.0f, [](unsigned n) { return n % 7 == 0 ? 30.0f : 3.0f; }},
    };
    static float (*cost)(unsigned);
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.name);
        cost = c.updateCost;
        std::vector<std::string> logs[2];
        for (int way = 0; way < 2; way++) {
            script = Script();
            for (unsigned& f : script.finishAfter) f = 9;
            script.onUpdate = [](unsigned, unsigned total) {
                script.updateCost = cost(total);
                script.log.push_back("update at " + std::to_string(fakeTime));
            };
            fakeTime = 5000.0f;
            overshoot = c.overshoot;
            sceneIndex = 0;
            if (way == 0) loopAsOneFunction(table, 5);
            else playShow(table, 5, nullptr);
            for (float r : script.renderTimes) script.log.push_back("render at " + std::to_string(r));
            logs[way] = script.log;
            drainEvents();
        }
        EXPECT_EQ(logs[1], logs[0]);
        EXPECT_GT(logs[0].size(), 45u);
    }
}

// A host ends the show by asking: the pass that asked still renders, then
// the show ends with the code asked for; nothing is written into the keys.
TEST_F(MainLoop, StopRequestEndsTheShowAfterItsPass) {
    for (unsigned& f : script.finishAfter) f = 100;
    script.onUpdate = [](unsigned, unsigned total) {
        if (total == 5) requestStop(3);
    };
    EXPECT_EQ(playShow(table, 5, nullptr), 3);
    EXPECT_EQ(script.totalUpdates, 5u);
    EXPECT_EQ(script.renders[0], 5u);
    EXPECT_EQ(windowState.keys[VK_ESCAPE], 0);
    // A new show starts without the old request.
    script = Script();
    for (unsigned& f : script.finishAfter) f = 2;
    sceneIndex = 0;
    EXPECT_EQ(playShow(table, 5, nullptr), 0);
    EXPECT_EQ(script.totalUpdates, 10u);
}

}  // namespace

