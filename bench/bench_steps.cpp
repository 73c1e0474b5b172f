// Fill breakdown of the whole production: every scene played from its start
// to its end in the demo's order, every update rendered (as the capture
// does), each drawing step timed with a glFinish at its mark. Reports per
// scene, as counters in ms per render: the render (total), its 99th
// percentile, and each step by the name the scene marks it with. In a hidden
// window of 800x600, or of the size in OMBRIXAL_BENCH_SIZE (e.g. 1280x1024).
//
// With OMBRIXAL_BENCH_WHOLE set, each render is timed whole instead (the
// render, then one glFlush and glFinish, as a frame ends), so that a renderer
// that records the frame and draws it at the end is timed as it runs; the ES
// renderer's draw calls and vertex uploads per render are counted too.
//
// One iteration per scene: it takes as long as the scene plays through.
#include <benchmark/benchmark.h>

#include "gfx/gl.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/shell.h"
#include "gfx/glstate.h"
#include "scene_bench.h"
#include "step_timer.h"

namespace {

void Steps(benchmark::State& state) {
    if (!bench::scenesReady(state)) return;
    const SceneEntry& scene = SceneTable[state.range(0)];
    bench::StepTimes steps;
    std::vector<double> totals;
    const bool whole = std::getenv("OMBRIXAL_BENCH_WHOLE") != nullptr;
    const RendererCounts before = rendererCounts();
    for (auto _ : state) {
        scene.start();
        while (!scene.update()) {
            auto start = std::chrono::steady_clock::now();
            if (whole) {
                scene.render();
                gl.Flush();
                gl.Finish();
            } else {
                bench::timeSteps(scene.render, steps);
            }
            totals.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    const RendererCounts after = rendererCounts();
    if (totals.empty()) return;
    std::vector<double> sorted = totals;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double t : totals) sum += t;
    state.counters["renders"] = (double)totals.size();
    state.counters["total"] = sum / totals.size();
    state.counters["total p99"] = sorted[std::min(sorted.size() - 1, (size_t)std::ceil(0.99 * sorted.size()) - 1)];
    if (activeRenderer() == RENDERER_ES2) {
        state.counters["draws"] = (double)(after.draws - before.draws) / totals.size();
        state.counters["uploads"] = (double)(after.uploads - before.uploads) / totals.size();
    }
    for (const auto& kv : steps.ms) state.counters[kv.first] = kv.second / steps.renders;
}

// In the demo's order: later scenes use objects as earlier ones left them.
BENCHMARK(Steps)->DenseRange(0, SCENE_COUNT - 1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
