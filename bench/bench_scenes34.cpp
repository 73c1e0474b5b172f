// Render cost of scenes 3 and 4 with the generated content, at chosen
// moments of their timelines: one render (finished with glFinish, so
// llvmpipe's rasterisation is counted) in a hidden window of 800x600, or of
// the size in OMBRIXAL_BENCH_SIZE (e.g. 1280x1024).
//
//   Scene3Render/N    update N: 150 the door swings open, 300 the hero looks
//                     around, 600 the hero walks on under the intro
//   Scene4Render/N    update N: 150 title cards, 300 the lamps circle with
//                     their glows filling, 450 the approach past a lamp,
//                     640 line 1, 950 the grubnik chomps, 1130 the kick
//
// Scenes 1 to 4 are loaded (scene 3 draws scene 1's land and scene 2's
// telephone, scene 4 uses scene 1's grubnik); scene 3 plays to its end before
// scene 4 starts, as in the demo. Scene state runs forward only, so the
// benchmarks are registered in timeline order. Run under
// xvfb-run -a -s "-screen 0 1280x1024x24".
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>

#include "gfx/glstate.h"
#include "scene_harness.h"
#include "scenes/scenes.h"

namespace {

struct SceneRun {
    void (*start)();
    bool (*update)();
    void (*render)();
    bool started;
    unsigned updates;
    bool finished;
};

SceneRun scene3 = {scene3Start, scene3Update, scene3Render, false, 0, false};
SceneRun scene4 = {scene4Start, scene4Update, scene4Render, false, 0, false};

bool ready(benchmark::State& state) {
    static int status = -1;  // -1 not tried, 0 failed, 1 ready
    if (status < 0) {
        int width = 800, height = 600;
        if (const char* size = getenv("OMBRIXAL_BENCH_SIZE")) sscanf(size, "%dx%d", &width, &height);
        status = 0;
        if (openTestGLContext(width, height)) {
            initGL();
            setFrameRate(30.0f);
            if (harness::openContent()) {
                scene1Load();
                scene2Load();
                scene3Load();
                scene4Load();
                status = 1;
            }
        }
    }
    if (status == 0) state.SkipWithError("no display or no generated content");
    return status == 1;
}

// Plays the scene up to update `target` (never back).
bool advanceTo(SceneRun& s, unsigned target) {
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

void renderAt(benchmark::State& state, SceneRun& s) {
    if (!ready(state)) return;
    if (&s == &scene4 && !scene3.finished) advanceTo(scene3, 100000);
    if (!advanceTo(s, (unsigned)state.range(0))) {
        state.SkipWithError("the scene has ended before this update");
        return;
    }
    for (auto _ : state) {
        s.render();
        glFinish();
    }
}

void Scene3Render(benchmark::State& state) { renderAt(state, scene3); }
void Scene4Render(benchmark::State& state) { renderAt(state, scene4); }

BENCHMARK(Scene3Render)->Arg(150)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);
BENCHMARK(Scene4Render)->Arg(150)->Arg(300)->Arg(450)->Arg(640)->Arg(950)->Arg(1130)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
