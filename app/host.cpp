// The host sequence (host.h).
#include "app/host.h"

#include "app/engine.h"
#include "app/shell.h"
#include "app/window.h"
#include "base/clock.h"
#include "gfx/glstate.h"

// Moves one global Host through its phases: hostInit enters loading, hostFrame goes on to showing
// and then ended, and hostCleanup returns it to idle. hostRun and hostLoad both advance it through
// hostFrame, which keeps the pending due time in wakeAt.
Host host;

static void openShow(const SceneEntry* table, unsigned count) {
    host.show.open(table, count, host.settings.hooks);
    // Show::open zeroes pictureRate and picturesOnDemand, so both are set after it;
    // startSmoothMotion gives 0, one picture per update, when smoothMotion is off.
    host.show.pictureRate = host.settings.displayRate ? startSmoothMotion() : host.settings.pictureRate;
    host.show.picturesOnDemand = host.settings.picturesOnDemand;
    host.phase = HOST_SHOWING;
    host.waiting = false;
}

void hostInit(const HostSettings& settings) {
    host.settings = settings;
    initGL();
    // Time 0 is here: the first reading of the show is already the whole
    // loading sequence later.
    initTimer();
    setFrameRate(UPDATES_PER_SECOND);
    // Needs the clock and framePeriod already set: the caption's fade is scheduled from them.
    beginLoading();
    host.phase = HOST_LOADING;
    host.waiting = false;
}

void hostOpenShow(const SceneEntry* table, unsigned count, const HostSettings& settings) {
    host.settings = settings;
    openShow(table, count);
}

HostFrame hostFrame() {
    if (host.phase != HOST_LOADING && host.phase != HOST_SHOWING) return {false, false, 0.0f};
    if (host.waiting) {
        // At 30 updates a second, a period begun at 1000 ms ends near 1033; earlier calls leave
        // the show untouched.
        if (timeNow() < host.wakeAt) return {true, true, host.wakeAt};  // not due yet
        host.waiting = false;
    }
    if (host.phase == HOST_LOADING) {
        LoadingStep s = loadingStep();
        if (!s.running) {
            openShow(SceneTable, SCENE_COUNT);
            // No wait, so the next call takes the show's first step, which anchors its schedule to
            // the clock.
            return {true, false, 0.0f};
        }
        // Every loading step waits for its time, even one already past.
        host.waiting = true;
        host.wakeAt = s.wakeAt;
        return {true, true, s.wakeAt};
    }
    ShowStep s = host.show.step();
    if (!s.running) {
        host.phase = HOST_ENDED;
        return {false, false, 0.0f};
    }
    if (s.wait) {
        host.waiting = true;
        host.wakeAt = s.wakeAt;
    }
    return {true, s.wait, s.wakeAt};
}

void hostLoad() {
    // Ends on the call that opens the show, before any show step runs.
    while (host.phase == HOST_LOADING) {
        HostFrame f = hostFrame();
        if (f.wait) waitUntil(f.wakeAt);
    }
}

static PlatFrame runFrame(void*) {
    HostFrame f = hostFrame();
    return {f.running, f.wait, f.wakeAt};
}

static void runWait(void*, float until) { waitUntil(until); }

int hostRun() {
    platRunFrameLoop(runFrame, runWait, nullptr);
    return host.show.exitCode;
}

int hostCleanup() {
    int code = host.show.exitCode;
    freeDemo();
    closeWindow(nullptr);
    // From here hostFrame reports not running until a new hostInit or hostOpenShow.
    host.phase = HOST_IDLE;
    host.waiting = false;
    return code;
}
