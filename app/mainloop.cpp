// The main loop as a step (show.h).
#include "base/clock.h"
#include "app/show.h"
#include "app/window.h"
#include "gfx/glstate.h"
#include "gfx/view.h"
#include "base/stop.h"
#include "math/camera.h"
#include "math/vec.h"

uint32_t sceneIndex;
bool smoothMotion = false;

unsigned startSmoothMotion() {
    if (!smoothMotion) return 0;
    platSetSwapSync(true);
    float hz = platDisplayRefreshRate();
    // The loop paces itself to the grid either way; a swap that waits for
    // the display then lines each picture up with a refresh.
    return hz >= 1.0f ? (unsigned)(hz + 0.5f) : 60u;
}

// A scene starts on the whole window, whatever the last render of the scene
// before it left: the letterbox of scene 0's bands is undone only by its own
// last renders, and a late pass skips its render, so without this the
// picture of a whole scene would depend on which renders were drawn.
static void startScene(const SceneEntry& scene) {
    letterbox(0.0f);
    scene.start();
}

void Show::open(const SceneEntry* table_, unsigned count_, const ShellHooks* hooks_) {
    static const ShellHooks noHooks = {nullptr, nullptr, nullptr};
    table = table_;
    count = count_;
    hooks = hooks_ ? *hooks_ : noHooks;
    nextFrameTime = 0.0f;
    updates = 0;
    started = renderDue = ended = false;
    exitCode = 0;
    pictureRate = 0;
    period = 0;
    picture = 1;
    dropped = 0;
    pictureFraction = 1.0f;
    picturesOnDemand = periodUpdated = false;
    clearStopRequest();
}

unsigned Show::updateRate() const { return (unsigned)(1000.0f / framePeriod + 0.5f); }

float Show::gridFraction(uint64_t k) const {
    // Exact in whole numbers: grid point k lies k x updates / rate periods in.
    uint64_t u = k * updateRate(), r = pictureRate;
    if (u <= period * r) return 0.0f;  // an earlier period's
    uint64_t into = u - period * r;
    if (into > r) return 2.0f;         // a later period's
    return into == r ? 1.0f : (float)into / (float)r;
}

// A render aims the camera at the picture's blend of the last two updates;
// the camera is given back as the updates left it, so that no update (nor
// anything reading the camera between passes) sees a blended view.
void Show::render(float fraction) {
    pictureFraction = fraction;
    renderBlend = fraction;
    const Camera kept = camera;
    if (hooks.beforeRender) hooks.beforeRender(sceneIndex);
    seedRenderRandom(updates);
    table[sceneIndex].render();
    if (hooks.afterRender) hooks.afterRender(sceneIndex);
    camera = kept;
    renderBlend = 1.0f;
}

// The next picture of the current period with smoothing: drops those whose
// time has gone by; when none is left, ends the period at its boundary.
ShowStep Show::nextPicture() {
    float now = timeNow();
    for (;;) {
        float f = gridFraction(picture);
        if (f > 1.0f) break;  // none left in this period
        float at = nextFrameTime + f * framePeriod;
        if (f <= 0.0f || at < now) {
            // A late period's, or its time has gone by: dropped, never an update.
            picture++;
            dropped++;
            continue;
        }
        renderDue = true;
        return {true, true, at};
    }
    // The period's pictures are done: the next one begins at its boundary.
    nextFrameTime += framePeriod;
    period++;
    return {true, now < nextFrameTime, nextFrameTime};
}

ShowStep Show::step() {
    if (ended) return {false, false, 0.0f};
    if (!started) {
        // The loop's start: one clock reading anchors the schedule.
        nextFrameTime = timeNow();
        startScene(table[sceneIndex]);
        started = true;
    }
    bool quit = false;
    ShowStep result = {true, false, 0.0f};
    if (picturesOnDemand && periodUpdated && timeNow() >= nextFrameTime + framePeriod) {
        // The period whose pictures the host drew is over: the next begins.
        periodUpdated = false;
        nextFrameTime += framePeriod;
        period++;
    }
    if (renderDue && pictureRate) {
        // The host has waited for the picture's time on the grid.
        renderDue = false;
        render(gridFraction(picture));
        picture++;
        result = nextPicture();
    } else if (renderDue) {
        // The host has waited for the boundary: the period starts there, not
        // where the wait happened to end, so a wait that overshoots (the
        // thread was preempted) does not push the schedule and scene time
        // keeps pace with the wall clock and the music.
        renderDue = false;
        nextFrameTime += framePeriod;
        period++;
        render(1.0f);
    } else if (platPeekEvent()) {
        PlatEvent ev;
        if (platNextEvent(&ev)) {
            if (ev.type == PLAT_EVENT_QUIT) {
                quit = true;
                exitCode = ev.a;
            } else if (windowProc(ev) != 0) {
                // The window had to be closed (the display mode could not be
                // re-entered): nothing can be shown any more, end the run.
                platPostQuit(1);
            }
        }
    } else if (windowState.flags & WINDOW_ACTIVE) {
        bool finished = table[sceneIndex].update();
        updates++;
        if (hooks.afterUpdate) hooks.afterUpdate(sceneIndex, finished);
        if (finished) {
            sceneIndex++;
            if (sceneIndex >= count) {
                platPostQuit(0);
                ended = true;
                return {false, false, 0.0f};
            }
            startScene(table[sceneIndex]);
            table[sceneIndex].update();
            updates++;
            if (hooks.afterUpdate) hooks.afterUpdate(sceneIndex, false);
        }
        float t = timeNow();
        if (t < nextFrameTime + framePeriod) {
            if (picturesOnDemand) {
                periodUpdated = true;
                return {true, true, nextFrameTime + framePeriod};
            }
            if (pictureRate) return nextPicture();
            // On time: the render waits for the frame boundary.
            renderDue = true;
            return {true, true, nextFrameTime + framePeriod};
        }
        nextFrameTime += framePeriod;  // late: no render
        period++;
    }
    if (quit || windowState.keys[VK_ESCAPE] || stopRequested()) {
        if (!quit && stopRequested()) exitCode = stopExitCode();
        ended = true;
        return {false, false, 0.0f};
    }
    return result;
}

bool Show::renderAt(float fraction) {
    if (ended || !started || updates == 0) return false;
    if (!(fraction > 0.0f)) fraction = 1.0f / 64.0f;  // the picture just after the update before
    if (fraction > 1.0f) fraction = 1.0f;
    render(fraction);
    return true;
}

bool Show::renderNow() {
    float f = periodUpdated ? (timeNow() - nextFrameTime) / framePeriod : 1.0f;
    return renderAt(f);
}

