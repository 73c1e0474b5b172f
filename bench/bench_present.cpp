// What showing the picture costs: the whole production drawn into a picture
// of OMBRIXAL_BENCH_SIZE (default 800x600; OMBRIXAL_BENCH_RENDERER as the
// other scene benchmarks take it) in a fullscreen window on the
// screen the benchmark runs on (make bench gives it 1920x1080), every third
// update rendered as the demo renders it (the scene's render, its swap with
// the scaling step inside). After each render the scaling step alone runs
// once more, timed the same way (finished with glFinish), so both figures
// come from the same run, frame by frame. Reports per scene, in ms: the
// render with its swap, the scaling step, and the step as a share of the
// render without it.
#include <benchmark/benchmark.h>

#include "gfx/gl.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/shell.h"
#include "app/window.h"
#include "gfx/glstate.h"
#include "platform/present.h"
#include "scene_bench.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool ready(benchmark::State& state) {
    if (!bench::scenesReady(state, true)) return false;
    if (presentActive()) return true;
    state.SkipWithError("no picture buffer");
    return false;
}

void Present(benchmark::State& state) {
    if (!ready(state)) return;
    const SceneEntry& scene = SceneTable[state.range(0)];
    double render = 0, present = 0;
    int count = 0;
    for (auto _ : state) {
        scene.start();
        for (unsigned update = 0; !scene.update(); update++) {
            if (update % 3) continue;
            auto start = Clock::now();
            scene.render();
            gl.Finish();
            render += msSince(start);
            int dw, dh;
            platWindowDrawableSize(&dw, &dh);
            start = Clock::now();
            presentToWindow(dw, dh);
            gl.Finish();
            present += msSince(start);
            presentRebind();
            count++;
            PlatEvent ev;
            while (platNextEvent(&ev)) windowProc(ev);
        }
    }
    if (!count) return;
    int dw, dh;
    platWindowDrawableSize(&dw, &dh);
    state.counters["screen width"] = dw;
    state.counters["screen height"] = dh;
    state.counters["renders"] = count;
    state.counters["render ms"] = render / count;
    state.counters["scaling ms"] = present / count;
    state.counters["scaling share"] = present / (render - present);
}

// In the demo's order: later scenes use objects as earlier ones left them.
BENCHMARK(Present)->DenseRange(0, SCENE_COUNT - 1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
