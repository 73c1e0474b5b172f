// Set-up shared by the scene benchmarks: a hidden window of 800x600, or of
// the size in OMBRIXAL_BENCH_SIZE (e.g. 1280x1024), drawn through the
// renderer in OMBRIXAL_BENCH_RENDERER (gl11, the default, or es2), the GL start-up state,
// the generated content registered as the loading sequence does, and every
// scene loaded. Done once per process; each benchmark calls it first.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "app/engine.h"
#include "app/shell.h"
#include "gfx/glstate.h"
#include "support/scene_harness.h"

namespace bench {

// fullscreen: a visible fullscreen window (the picture shown scaled on the
// screen, as the demo shows it) instead of the hidden one.
inline bool scenesReady(benchmark::State& state, bool fullscreen = false) {
    static int status = -1;  // -1 not tried, 0 failed, 1 ready
    if (status < 0) {
        int width = 800, height = 600;
        if (const char* size = getenv("OMBRIXAL_BENCH_SIZE")) sscanf(size, "%dx%d", &width, &height);
        RendererKind renderer = RENDERER_GL11;
        if (const char* name = getenv("OMBRIXAL_BENCH_RENDERER")) {
            if (!parseRendererName(name, renderer)) {
                state.SkipWithError("OMBRIXAL_BENCH_RENDERER takes gl11 or es2");
                return false;
            }
        }
        status = 0;
        bool opened = fullscreen ? openWindow("Ombrixal bench", width, height, 32,
                                              WINDOW_FULLSCREEN | (renderer == RENDERER_ES2 ? WINDOW_ES2 : 0)) == 0
                                 : openTestGLContext(width, height, renderer);
        if (opened) {
            initGL();
            setFrameRate(UPDATES_PER_SECOND);
            if (harness::openContent()) {
                for (unsigned i = 0; i < SCENE_COUNT; i++) SceneTable[i].load();
                status = 1;
            }
        }
    }
    if (status == 0) state.SkipWithError("no display or no generated content");
    return status == 1;
}

// Plays a scene of a benchmark's own table (start, update, started, updates,
// finished) up to update `target`, never back; false when it has ended before.
template <typename Run>
bool advanceTo(Run& s, unsigned target) {
    if (!s.started) {
        s.start();
        s.started = true;
    }
    while (s.updates < target && !s.finished) {
        s.finished = s.update();
        s.updates++;
    }
    return !s.finished;
}

}  // namespace bench
