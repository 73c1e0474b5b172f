// Ombrixal in a web page: the page's start screen, the loading sequence and
// the five scenes driven by the page's frame callback, shutdown, and the start
// screen again.
//
// The program never waits here: the host sequence (host.h) runs one or more
// of its frames per frame of the page, and a step that is due later is
// simply tried again on a later frame. The sequence of updates, renders and
// skipped renders is the desktop's.
//
// With smooth motion (the start screen's "Smooth motion", on by default
// there), every frame of the page draws one picture, at the fraction of the
// update period it falls on (show.h, pictures on demand): the browser calls
// the page at the display's rate, and each of its frames shows the moment it
// is shown at. The updates and their schedule are those of the loop without.
//
// The page's test mode (a query parameter) puts the show on a virtual clock,
// as the capture tool does: the page's test calls ombrixalTestAdvance(N) to
// run the show up to the picture of frame N (frames counted as the capture
// tool counts them) and reads it with ombrixalTestPixels().
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/engine.h"
#include "app/host.h"
#include "app/window.h"
#include "archive/archive.h"
#include "base/clock.h"
#include "gfx/gl.h"
#include "gfx/glstate.h"
#include "music/music.h"

int launch(const PlatLaunchChoice& choice);

namespace {

struct {
    bool rendered;  // the last step rendered a picture
    uint32_t renders;  // pictures rendered in this show

    // Test mode.
    bool test;
    float virtualTime;
    uint32_t frame;          // steps that ran an update, as the capture tool numbers frames
    bool lastUpdateFinished; // a scene's last update: the handover's second update is in the same step
    std::vector<uint8_t> pixels;
} page;

float virtualNow(void*) { return page.virtualTime; }
void virtualWait(void*, float target) {
    if (page.virtualTime < target) page.virtualTime = target;
}

void onUpdate(unsigned, bool finished) {
    if (!page.lastUpdateFinished) page.frame++;
    page.lastUpdateFinished = finished;
}

void onAfterRender(unsigned) {
    page.rendered = true;
    page.renders++;
}

void endShow() {
    int code = hostCleanup();
    if (page.test) setTimeSource(nullptr);
    if (code != 0) std::fprintf(stderr, "ombrixal: the show ended with status %d\n", code);
    platRunSetupDialog(launch, nullptr);
}

HostSettings hostSettings() {
    static const ShellHooks hooks = {onUpdate, nullptr, onAfterRender};
    HostSettings settings = {};
    settings.hooks = &hooks;
    // The test mode steps frame by frame (ombrixalTestAdvance) or to a
    // fraction (ombrixalTestAdvanceAt), whatever the choice.
    settings.picturesOnDemand = smoothMotion && !page.test;
    return settings;
}

// One frame of the page. Loading: at most one loading step. The show: host
// frames until one has rendered a picture (the page shows it when this
// returns) or until the next one is due later; a late show catches up with
// updates that skip their renders, as on the desktop.
PlatFrame pageFrame(void*) {
    if (host.phase == HOST_LOADING) {
        HostFrame f = hostFrame();
        if (host.phase == HOST_LOADING) return {true, f.wait, f.wakeAt};
    }
    if (host.phase != HOST_SHOWING) return {false, false, 0.0f};
    page.rendered = false;
    for (;;) {
        HostFrame f = hostFrame();
        if (!f.running) {
            endShow();
            return {false, false, 0.0f};
        }
        if (f.wait && timeNow() < f.wakeAt) {
            // Pictures on demand: the passes due by now have run (updates,
            // events); this frame's picture is drawn here.
            if (host.show.picturesOnDemand) host.show.renderNow();
            return {true, true, f.wakeAt};
        }
        if (page.rendered) return {true, false, 0.0f};
    }
}

// The content the page fetched, checked before the show starts: a file that
// is missing or damaged is named on the page, and the show does not start.
bool contentUsable(std::string& problem) {
    for (const char* name : {OMBRIXAL_TEXTURE_ARCHIVE, OMBRIXAL_OBJECT_ARCHIVE}) {
        Archive archive;
        int r = archive.open(name, false, nullptr, nullptr);
        archive.close();
        if (r != 0) {
            problem = std::string("The content file ") + name +
                      (r < 0 ? " cannot be read." : " is damaged: it is not a complete archive.");
            return false;
        }
    }
    MusicCheck music = checkModule(OMBRIXAL_SOUNDTRACK);
    if (music != MUSIC_PLAYABLE) {
        problem = std::string("The soundtrack ") + OMBRIXAL_SOUNDTRACK +
                  (music == MUSIC_UNREADABLE ? " cannot be read." : " is damaged: it is not a complete XM module.");
        return false;
    }
    return true;
}

}  // namespace

// The start screen's launch: the canvas at the chosen size, the ES renderer
// on its WebGL context, then loading on the page's frames.
int launch(const PlatLaunchChoice& choice) {
    std::string problem;
    if (!contentUsable(problem)) {
        std::fprintf(stderr, "ombrixal: %s\n", problem.c_str());
        platMessageBox("ERROR", (problem + " The show cannot start.").c_str());
        return -1;
    }
    std::memset(windowState.keys, 0, sizeof windowState.keys);
    if (openWindow("Ombrixal", choice.width, choice.height, choice.bits, WINDOW_DESKTOP | WINDOW_ES2) != 0) return -1;
    sceneIndex = 0;
    page.test = platHostTestMode();
    smoothMotion = platHostSmoothMotion();
    page.frame = 0;
    page.renders = 0;
    page.lastUpdateFinished = false;
    platHideCursor();
    if (page.test) {
        // The whole loading sequence at once on the virtual clock; the test
        // steps the show from here.
        static const TimeSource clock = {virtualNow, virtualWait, nullptr};
        page.virtualTime = 0.0f;
        setTimeSource(&clock);
        hostInit(hostSettings());
        hostLoad();
        return 0;
    }
    hostInit(hostSettings());
    platRunFrameLoop(pageFrame, nullptr, nullptr);
    return 0;
}

int main() {
    platRunSetupDialog(launch, nullptr);
    return 0;  // the page goes on; the start screen calls launch
}

// ---- The page's test mode, and figures for tests and measurements ----------------
//
// The test mode chooses the time of every pass itself: it steps the host's
// show (host.show) directly on the virtual clock, below the host's frames.

extern "C" {

uint32_t ombrixalTestFrame() { return page.frame; }
uint32_t ombrixalTestUpdates() { return host.phase == HOST_SHOWING ? host.show.updates : 0; }
// Pictures rendered since the show started (frame rates, in any mode).
uint32_t ombrixalRenders() { return page.renders; }

// Runs the show on the virtual clock until the picture of frame `frame` has
// been rendered, and reads it back. 1 when it was; 0 when the show ended
// first or is not running in test mode. The frames before it are not drawn:
// the clock is put late for them, so the loop skips their renders as a live
// run on a slow machine does, and the picture asked for must still be the
// one of a run that drew every frame.
int ombrixalTestAdvance(uint32_t frame) {
    if (!page.test || host.phase != HOST_SHOWING) return 0;
    for (;;) {
        page.rendered = false;
        if (host.show.started && page.frame + 1 < frame)
            virtualWait(nullptr, host.show.nextFrameTime + framePeriod);
        ShowStep s = host.show.step();
        if (!s.running) {
            endShow();
            return 0;
        }
        if (s.wait) virtualWait(nullptr, s.wakeAt);
        if (page.rendered && page.frame >= frame) break;
    }
    page.pixels.resize((size_t)windowState.width * windowState.height * 4);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, windowState.width, windowState.height, GL_RGBA, GL_UNSIGNED_BYTE, page.pixels.data());
    return 1;
}

// Smooth motion's pictures in test mode: runs the show on the virtual clock
// through the update of frame `frame` (its picture not drawn), then draws the
// picture at `fraction` of that update's period (0.5: the desktop's
// ombrixal-capture --fps 60 picture 2 x frame - 1; 1: frame `frame` itself)
// and reads it back. 1 when it was drawn; 0 when the show ended first or is
// not in test mode.
int ombrixalTestAdvanceAt(uint32_t frame, float fraction) {
    if (!page.test || host.phase != HOST_SHOWING) return 0;
    bool onDemand = host.show.picturesOnDemand;
    host.show.picturesOnDemand = true;
    for (;;) {
        if (host.show.started && page.frame + 1 < frame)
            virtualWait(nullptr, host.show.nextFrameTime + framePeriod);  // late: updates only
        if (page.frame >= frame && host.show.periodUpdated) break;
        ShowStep s = host.show.step();
        if (!s.running) {
            host.show.picturesOnDemand = onDemand;
            endShow();
            return 0;
        }
        if (s.wait && !(page.frame >= frame && host.show.periodUpdated)) virtualWait(nullptr, s.wakeAt);
    }
    host.show.renderAt(fraction);
    host.show.picturesOnDemand = onDemand;
    if (!onDemand) {
        // Back to a picture per update: this period's own is still due at
        // its boundary, as after any on-time update.
        host.show.periodUpdated = false;
        host.show.renderDue = true;
    }
    page.pixels.resize((size_t)windowState.width * windowState.height * 4);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, windowState.width, windowState.height, GL_RGBA, GL_UNSIGNED_BYTE, page.pixels.data());
    return 1;
}

// The picture read by the last ombrixalTestAdvance: RGBA rows, bottom row first.
const uint8_t* ombrixalTestPixels() { return page.pixels.data(); }

// Ends a test-mode show as Escape would.
void ombrixalTestStop() {
    if (page.test && host.phase == HOST_SHOWING) {
        requestStop(0);
        while (host.show.step().running) {
        }
        endShow();
    }
}

}  // extern "C"
