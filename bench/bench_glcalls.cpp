// GL calls per render over the whole production: every scene played from
// its start to its end in the demo's order, every update rendered (as the
// capture does), each call through the drawing table counted. Reports per
// scene, as counters per render: all calls, the state calls (switches,
// texture binding, blend and alpha functions, depth mask, line width), the
// queries (IsEnabled, GetIntegerv, GetFloatv) and the vertex calls. In a
// hidden window of 800x600, or of the size in OMBRIXAL_BENCH_SIZE, through
// the renderer in OMBRIXAL_BENCH_RENDERER (gl11 or es2).
//
// One iteration per scene: it takes as long as the scene plays through.
#include <benchmark/benchmark.h>

#include "gfx/gl.h"

#include "app/shell.h"
#include "scene_bench.h"
#include "support/gl_counter.h"

namespace {

void GlCalls(benchmark::State& state) {
    if (!bench::scenesReady(state)) return;
    const SceneEntry& scene = SceneTable[state.range(0)];
    unsigned long long renders = 0, all = 0, switches = 0, binds = 0, fragment = 0, queries = 0, vertices = 0;
    for (auto _ : state) {
        scene.start();
        while (!scene.update()) {
            GlCounter c;
            scene.render();
            renders++;
            all += c.total();
            switches += c[GlCounter::Enable] + c[GlCounter::Disable];
            binds += c[GlCounter::BindTexture];
            fragment += c[GlCounter::BlendFunc] + c[GlCounter::AlphaFunc] + c[GlCounter::DepthMask] +
                        c[GlCounter::LineWidth];
            queries += c[GlCounter::IsEnabled] + c[GlCounter::GetIntegerv] + c[GlCounter::GetFloatv];
            vertices += c[GlCounter::Vertex2f] + c[GlCounter::Vertex3f] + c[GlCounter::Vertex3fv];
        }
    }
    if (!renders) return;
    state.counters["renders"] = (double)renders;
    state.counters["calls"] = (double)all / renders;
    state.counters["switches"] = (double)switches / renders;
    state.counters["binds"] = (double)binds / renders;
    state.counters["blend/alpha/depth/line"] = (double)fragment / renders;
    state.counters["queries"] = (double)queries / renders;
    state.counters["vertices"] = (double)vertices / renders;
}

// In the demo's order: later scenes use objects as earlier ones left them.
BENCHMARK(GlCalls)->DenseRange(0, SCENE_COUNT - 1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
