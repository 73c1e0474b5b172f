#include "app/clock.h"
#include "app/shell.h"
#include "app/window.h"
#include "math/vec.h"

uint32_t sceneIndex;

int runMainLoop(const SceneEntry* table, unsigned count, const ShellHooks* hooks) {
    static const ShellHooks noHooks = {nullptr, nullptr, nullptr};
    if (!hooks) hooks = &noHooks;

    float nextFrameTime = timeNow();
    table[sceneIndex].start();

    // Updates since the loop started (both updates of a handover pass
    // count): the render stream is set from it, so a picture depends only
    // on the update it shows.
    uint32_t updates = 0;
    bool quit = false;
    int exitCode = 0;
    for (;;) {
        if (platPeekEvent()) {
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
        } else if (windowFlags & WINDOW_ACTIVE) {
            bool finished = table[sceneIndex].update();
            updates++;
            if (hooks->afterUpdate) hooks->afterUpdate(sceneIndex, finished);
            if (finished) {
                sceneIndex++;
                if (sceneIndex >= count) {
                    platPostQuit(0);
                    break;
                }
                table[sceneIndex].start();
                table[sceneIndex].update();
                updates++;
                if (hooks->afterUpdate) hooks->afterUpdate(sceneIndex, false);
            }
            float t = timeNow();
            if (t < nextFrameTime + framePeriod) {
                // The next period starts at the boundary waited for, not
                // where the wait happened to end: a wait that overshoots
                // (the thread was preempted) must not push the schedule,
                // or scene time falls behind the wall clock and the music.
                waitUntil(nextFrameTime + framePeriod);
                nextFrameTime += framePeriod;
                if (hooks->beforeRender) hooks->beforeRender(sceneIndex);
                seedRenderRandom(updates);
                table[sceneIndex].render();
                if (hooks->afterRender) hooks->afterRender(sceneIndex);
            } else {
                nextFrameTime += framePeriod;
            }
        }
        if (quit || keys[VK_ESCAPE]) break;
    }
    return exitCode;
}
