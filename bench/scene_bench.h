// Set-up shared by the scene benchmarks: a hidden window of 800x600, or of
// the size in OMBRIXAL_BENCH_SIZE (e.g. 1280x1024), drawn through the
// renderer in OMBRIXAL_BENCH_RENDERER (gl11, the default, or es2), the GL start-up state,
// the generated content registered as the loading sequence does, and every
// scene loaded. Done once per process; each benchmark calls it first.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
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

// A benchmark's scene at the update its argument names (state.range(0)),
// the scenes before it played to their ends first, as the demo plays them,
// so the scene finds the shared objects where they left them. Null, with
// the benchmark skipped, when the scene ends before that update.
template <typename Run, size_t N>
Run* sceneAtUpdate(benchmark::State& state, Run (&runs)[N], int scene) {
    for (int earlier = 0; earlier < scene; earlier++) advanceTo(runs[earlier], ~0u);
    if (!advanceTo(runs[scene], (unsigned)state.range(0))) {
        state.SkipWithError("the scene has ended before this update");
        return nullptr;
    }
    return &runs[scene];
}

}  // namespace bench
