// The capture's live mode: the production on the real clock through the
// demo's own main loop, in a visible fullscreen window with the music, as a
// viewer sees it; per-scene counts and the sync report at the end.
#include <chrono>
#include <cstdio>

#include "base/clock.h"
#include "app/host.h"
#include "base/trace.h"
#include "app/window.h"
#include "gfx/glstate.h"
#include "tools/capture/capture_run.h"

// The production on the real clock in a visible fullscreen window, as the
// demo plays it after its setup dialog.
int runLive() {
    const Options& o = cap.opt;
    if (openWindow("Ombrixal", o.width, o.height, 32, WINDOW_FULLSCREEN | o.rendererFlags) != 0) {
        fprintf(stderr, "capture: cannot open a %dx%d fullscreen window (%s)\n", o.width, o.height, platLastError());
        return 1;
    }
    if (windowState.width != o.width || windowState.height != o.height) {
        fprintf(stderr, "capture: the show draws at %dx%d instead of %dx%d\n", windowState.width, windowState.height, o.width,
                o.height);
        closeWindow(nullptr);
        return 1;
    }
    setTracePhaseHook(onPhase);
    cap.sync.open();
    cap.started = cap.lastProgress = std::chrono::steady_clock::now();
    platHideCursor();
    startShowAndLoad();
    // The demo's own frames, its dropped pictures counted per scene.
    uint64_t dropped = 0;
    for (;;) {
        HostFrame f = hostFrame();
        if (host.show.dropped != dropped) {
            cap.live[sceneIndex < SCENE_COUNT ? sceneIndex : SCENE_COUNT - 1].dropped += (unsigned)(host.show.dropped - dropped);
            dropped = host.show.dropped;
        }
        if (!f.running) break;
        if (f.wait) waitUntil(f.wakeAt);
    }
    closeLastPass();
    int code = hostCleanup();
    if (cap.failed) code = 1;
    setTracePhaseHook(nullptr);
    if (o.trace) printf("total updates %u\n", cap.totalUpdates);
    printLiveStats();
    if (!o.frameTimes.empty() && !writeFrameTimes(o.frameTimes)) code = 1;
    cap.sync.print(stdout, o.width, o.height);
    fflush(stdout);
    return code;
}
