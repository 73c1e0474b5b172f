// The cost of smooth motion's blending against a render: each scene at a
// chosen moment rendered at fraction 1 (the update as it is: no blending) and
// at fraction 0.5 (every moving thing blended between the last two updates),
// alternately in the same loop, each render finished with glFinish, in a
// hidden window of 800x600 or OMBRIXAL_BENCH_SIZE. Counters: the mean of
// each in ms, their ratio, and the blend of the scene's record alone in
// microseconds (the rest of the difference is the particles' and the
// meshes' blends inside the draw).
//
// Scenes play in the demo's order (each once per process), so the
// benchmarks are registered in timeline order.
#include <benchmark/benchmark.h>

#include "gfx/gl.h"

#include <chrono>

#include "base/clock.h"
#include "scene_bench.h"
#include "scenes/scene3_hero.h"
#include "scenes/scene4_arena.h"
#include "scenes/scene_state.h"
#include "scenes/scenes.h"

namespace {

struct SceneRun {
    void (*start)();
    bool (*update)();
    void (*render)();
    void (*blend)();  // the record's blend alone
    bool started;
    unsigned updates;
    bool finished;
};

volatile float sink;
void blend0() { sink = scene0Picture(0.5f).band; }
void blend1() { sink = scene1Picture(0.5f).fade; }
void blend2() { sink = scene2Picture(0.5f).tubeAlpha; }
void blend3() { sink = scene3Picture(0.5f).fade; }
void blend4() { sink = scene4Picture(0.5f).titleFade; }

SceneRun scenes[5] = {
    {scene0Start, scene0Update, scene0Render, blend0, false, 0, false},
    {scene1Start, scene1Update, scene1Render, blend1, false, 0, false},
    {scene2Start, scene2Update, scene2Render, blend2, false, 0, false},
    {scene3Start, scene3Update, scene3Render, blend3, false, 0, false},
    {scene4Start, scene4Update, scene4Render, blend4, false, 0, false},
};


double renderMs(SceneRun& s, float fraction) {
    renderBlend = fraction;
    auto t0 = std::chrono::steady_clock::now();
    s.render();
    gl.Finish();
    auto t1 = std::chrono::steady_clock::now();
    renderBlend = 1.0f;
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

void blendAgainstRender(benchmark::State& state, int scene) {
    if (!bench::scenesReady(state)) return;
    SceneRun* run = bench::sceneAtUpdate(state, scenes, scene);
    if (!run) return;
    SceneRun& s = *run;
    double whole = 0, half = 0;
    long n = 0;
    for (auto _ : state) {
        whole += renderMs(s, 1.0f);
        half += renderMs(s, 0.5f);
        n++;
    }
    auto t0 = std::chrono::steady_clock::now();
    const int blends = 2000;
    for (int i = 0; i < blends; i++) s.blend();
    double blendUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / blends;
    state.counters["at_1_ms"] = whole / n;
    state.counters["at_half_ms"] = half / n;
    state.counters["half_over_1"] = half / whole;
    state.counters["record_blend_us"] = blendUs;
}

void Scene0Blend(benchmark::State& state) { blendAgainstRender(state, 0); }
void Scene1Blend(benchmark::State& state) { blendAgainstRender(state, 1); }
void Scene2Blend(benchmark::State& state) { blendAgainstRender(state, 2); }
void Scene3Blend(benchmark::State& state) { blendAgainstRender(state, 3); }
void Scene4Blend(benchmark::State& state) { blendAgainstRender(state, 4); }

}  // namespace

BENCHMARK(Scene0Blend)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(Scene1Blend)->Arg(1700)->Unit(benchmark::kMillisecond);
BENCHMARK(Scene2Blend)->Arg(600)->Unit(benchmark::kMillisecond);
BENCHMARK(Scene3Blend)->Arg(600)->Unit(benchmark::kMillisecond);
BENCHMARK(Scene4Blend)->Arg(300)->Arg(950)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
