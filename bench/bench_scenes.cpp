// Render cost of the five scenes with the generated content, at chosen
// moments of their timelines: one render (finished with glFinish, so
// llvmpipe's rasterisation is counted) in a hidden window of 800x600, or of
// the size in OMBRIXAL_BENCH_SIZE (e.g. 1280x1024).
//
//   Scene0Render      update 300: planet, 1500 stars, the incoming glow
//   Scene1Render/N    update N: 100 credits, 1000 flight towards the site glow
//                     (page 4 of the credits), 1010 the same without credits,
//                     1500 close to the glow, 1700 grubnik, 2300 story
//   Scene2Render/N    update N: 100 telephone close, 600 deep in the tube
//   Scene3Render/N    update N: 150 the door swings open, 300 the hero looks
//                     around, 600 the hero walks on under the intro
//   Scene4Render/N    update N: 150 title cards, 300 the lamps circle with
//                     their glows filling, 450 the approach past a lamp,
//                     640 line 1, 950 the grubnik chomps, 1130 the kick
//
// Each benchmark also reports, as counters, what each drawing step of the
// render costs (ms): a few more renders with a glFinish at every step mark
// of the scene (traceDraw), so the dear steps are known by name. The
// serialisation makes their sum a little larger than the plain render.
//
// Every scene is loaded, and the scenes play in the demo's order: before a
// scene starts, the ones before it play to their end (updates only), so the
// later scenes find the shared objects where the earlier ones left them.
// Scene state runs forward only (each scene plays once per process), so the
// benchmarks are registered in timeline order. Run under
// xvfb-run -a -s "-screen 0 1280x1024x24".
#include <benchmark/benchmark.h>

#include "gfx/gl.h"

#include <cstdio>
#include <cstdlib>

#include "gfx/glstate.h"
#include "scene_bench.h"
#include "step_timer.h"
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

const int SCENES = 5;
SceneRun scenes[SCENES] = {
    {scene0Start, scene0Update, scene0Render, false, 0, false},
    {scene1Start, scene1Update, scene1Render, false, 0, false},
    {scene2Start, scene2Update, scene2Render, false, 0, false},
    {scene3Start, scene3Update, scene3Render, false, 0, false},
    {scene4Start, scene4Update, scene4Render, false, 0, false},
};


void reportSteps(benchmark::State& state, SceneRun& s) {
    bench::StepTimes steps;
    for (int i = 0; i < 5; i++) bench::timeSteps(s.render, steps);
    for (const auto& kv : steps.ms) state.counters[kv.first] = kv.second / steps.renders;
}

void renderAt(benchmark::State& state, int scene) {
    if (!bench::scenesReady(state)) return;
    SceneRun* run = bench::sceneAtUpdate(state, scenes, scene);
    if (!run) return;
    SceneRun& s = *run;
    for (auto _ : state) {
        s.render();
        gl.Finish();
    }
    reportSteps(state, s);
}

void Scene0Render(benchmark::State& state) { renderAt(state, 0); }
void Scene1Render(benchmark::State& state) { renderAt(state, 1); }
void Scene2Render(benchmark::State& state) { renderAt(state, 2); }
void Scene3Render(benchmark::State& state) { renderAt(state, 3); }
void Scene4Render(benchmark::State& state) { renderAt(state, 4); }

BENCHMARK(Scene0Render)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(Scene1Render)->Arg(100)->Arg(1000)->Arg(1010)->Arg(1500)->Arg(1700)->Arg(2300)->Unit(benchmark::kMillisecond);
BENCHMARK(Scene2Render)->Arg(100)->Arg(600)->Unit(benchmark::kMillisecond);
BENCHMARK(Scene3Render)->Arg(150)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);
BENCHMARK(Scene4Render)->Arg(150)->Arg(300)->Arg(450)->Arg(640)->Arg(950)->Arg(1130)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
