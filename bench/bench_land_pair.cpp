// The land step of scenes 1 and 3 for two versions of the ground model side
// by side in one run: the land of another content build (its "globject.mdf"
// in OMBRIXAL_BENCH_LAND_BEFORE) and the land generated here are drawn in
// turn on every update, the first of the pair alternating, so the machine's
// load falls on both alike. Reports per scene, in ms per render, the land
// step of each ("before", "after") and their ratio. The other build's maps
// come from its own texture archive ("gltexture.mdf" beside its
// "globject.mdf"). In a hidden window of 800x600, or of the size in
// OMBRIXAL_BENCH_SIZE (e.g. 1280x1024).
//
// One iteration per scene: it takes twice as long as the scene plays through.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "archive/archive.h"
#include "gfx/texture_archive.h"
#include "model/model.h"
#include "scene_bench.h"
#include "scenes/shared_objects.h"
#include "step_timer.h"

namespace {

// The file `name` in the folder of `path`.
std::string besideOf(const std::string& path, const char* name) {
    const size_t slash = path.find_last_of('/');
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + name;
}

// The other build's ground model, loaded once; null after saying why not.
Model* beforeLand(benchmark::State& state) {
    static Model model;
    static Archive objects;
    static TextureArchive textures;
    static std::string error = "not loaded";
    static bool tried = false;
    if (!tried) {
        tried = true;
        const char* path = getenv("OMBRIXAL_BENCH_LAND_BEFORE");
        const std::string texturePath = path ? besideOf(path, "gltexture.mdf") : std::string();
        if (!path || !*path) {
            error = "set OMBRIXAL_BENCH_LAND_BEFORE to the globject.mdf of the build to compare with";
        } else if (objects.open(path, false, nullptr, nullptr) != 0) {
            error = std::string("cannot open ") + path;
        } else if (textures.open(texturePath.c_str()) != 0) {
            error = "cannot open " + texturePath;
        } else {
            Archive* active = activeObjectPack;
            TextureArchive* activeTextures = activeTexturePack;
            setActiveObjectPack(&objects);
            setActiveTexturePack(&textures);
            int loaded = model.load("land.glo");
            setActiveObjectPack(active);
            setActiveTexturePack(activeTextures);
            if (loaded != 0) {
                error = std::string("no land.glo in ") + path;
            } else {
                error.clear();
                for (uint32_t k = 0; k < model.materialCount && error.empty(); k++)
                    if (model.materials[k].texture == 0)
                        error = std::string("the other build's texture archive lacks a map of its land (material ") +
                                model.materials[k].name + ")";
            }
        }
    }
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    return &model;
}

// Exchanges what two ground models hold; the transform stays with each
// global, as the scenes set it.
void exchangeLand(Model& a, Model& b) {
    std::swap(a.materialCount, b.materialCount);
    std::swap(a.objectCount, b.objectCount);
    std::swap(a.materials, b.materials);
    std::swap(a.objects, b.objects);
}

void LandPair(benchmark::State& state) {
    if (!bench::scenesReady(state)) return;
    Model* before = beforeLand(state);
    if (!before) return;
    const SceneEntry& scene = SceneTable[state.range(0)];
    bench::StepTimes steps[2];  // 0: the other build's land, 1: this build's
    for (auto _ : state) {
        scene.start();
        for (unsigned update = 0; !scene.update(); update++)
            for (unsigned turn = 0; turn < 2; turn++) {
                unsigned which = (update + turn) % 2;
                if (which == 0) exchangeLand(landModel, *before);
                bench::timeSteps(scene.render, steps[which]);
                if (which == 0) exchangeLand(landModel, *before);
            }
    }
    if (steps[0].renders == 0 || steps[1].renders == 0) return;
    double b = steps[0].ms["land"] / steps[0].renders, a = steps[1].ms["land"] / steps[1].renders;
    state.counters["renders"] = steps[1].renders;
    state.counters["before"] = b;
    state.counters["after"] = a;
    state.counters["ratio"] = b > 0 ? a / b : 0;
}

// Scenes 1 and 3 draw the land; the others are played through so that
// these start as in the demo.
void Play(benchmark::State& state) {
    if (!bench::scenesReady(state)) return;
    const SceneEntry& scene = SceneTable[state.range(0)];
    for (auto _ : state) {
        scene.start();
        while (!scene.update()) {
        }
    }
}

BENCHMARK(Play)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(LandPair)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(Play)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(LandPair)->Arg(3)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
