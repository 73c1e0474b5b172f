// Cost of drawing a 20 000-triangle model, lit and textured, in a hidden
// 800x600 window under the render state of the scenes (depth test, face
// culling, lighting with one light, texturing); each frame is cleared and
// finished with glFinish so llvmpipe's rasterisation is counted. Also: the
// same model wholly outside the view (culled: one matrix read and the plane
// tests), and loading it from a loose .glo file (normals, bounds).
//
// Run under xvfb-run -a -s "-screen 0 1280x1024x24".
#include <benchmark/benchmark.h>

#include "gfx/gl.h"

#include <cmath>
#include <string>
#include <vector>

#include "gfx/glstate.h"
#include "gfx/view.h"
#include "gfx/lights.h"
#include "gfx/texture.h"
#include "math/camera.h"
#include "model/model.h"
#include "support/gl_context.h"
#include "support/model_fixtures.h"

namespace {

const int WIDTH = 800, HEIGHT = 600;
const int RINGS = 100, SIDES = 100;  // 2 x 100 x 100 = 20 000 triangles

// A textured torus (major radius 8, minor 3) as a .glo file, made once.
const std::string& torusFile() {
    static std::string file;
    if (file.empty()) {
        GloMaterial m;
        m.name = "skin";
        m.diffuse = Color4(0.9f, 0.8f, 0.7f, 1.0f);
        m.specular = Color4(0.5f, 0.5f, 0.5f, 1.0f);
        m.shininess = 20;
        GloObject o;
        o.name = "torus";
        o.material = 1;
        for (int i = 0; i <= RINGS; i++) {
            float u = 6.283185f * i / RINGS;
            for (int j = 0; j <= SIDES; j++) {
                float v = 6.283185f * j / SIDES;
                float r = 8.0f + 3.0f * std::cos(v);
                o.vertices.push_back(Vec3(r * std::cos(u), 3.0f * std::sin(v), r * std::sin(u)));
                o.texCoords.push_back(Vec2(4.0f * i / RINGS, 1.0f * j / SIDES));
            }
        }
        for (int i = 0; i < RINGS; i++) {
            for (int j = 0; j < SIDES; j++) {
                int a = i * (SIDES + 1) + j, b = a + SIDES + 1;
                o.faces.push_back(gloFace(a, a + 1, b));
                o.faces.push_back(gloFace(a + 1, b + 1, b));
            }
        }
        file = writeFixture("torus.glo", buildGlo({m}, {o}));
    }
    return file;
}

uint32_t checkerTexture() {
    static uint32_t texture = 0;
    if (texture == 0) {
        std::vector<uint8_t> pixels(128 * 128 * 3);
        for (int y = 0; y < 128; y++)
            for (int x = 0; x < 128; x++) {
                uint8_t c = ((x / 16 + y / 16) & 1) ? 230 : 60;
                uint8_t* p = &pixels[(y * 128 + x) * 3];
                p[0] = c;
                p[1] = (uint8_t)(c / 2 + 40);
                p[2] = (uint8_t)(255 - c);
            }
        createTexture(texture, pixels.data(), 128, 128, 24);
    }
    return texture;
}

bool setupScene(benchmark::State& state, Model& model) {
    if (!openTestGLContext(WIDTH, HEIGHT)) {
        state.SkipWithError("no display (run under xvfb-run)");
        return false;
    }
    initGL();
    setClearColor(0, 0, 0, 0);
    setActiveObjectPack(nullptr);
    setActiveTexturePack(nullptr);
    if (model.load(torusFile().c_str()) != 0) {
        state.SkipWithError("cannot load the torus");
        return false;
    }
    model.materials[0].texture = checkerTexture();
    enableDepthTest();
    enableCulling();
    enableTexturing();
    enableLighting();
    enableLight(lights[0]);
    lights[0].position = Vec3(0, 10, -10);
    applyLight(lights[0]);
    camera.position = Vec3(0, 12, -14);
    static Vec3 target(0, 0, 12);
    setTarget(&target);
    look();
    applyLightPosition(lights[0]);
    model.position = Vec3(0, 0, 12);
    model.rotation = Vec3(30, 20, 0);
    return true;
}

// Share of the picture the last frame covered (a check that the model is on screen).
double coverage() {
    std::vector<unsigned char> rgba(WIDTH * HEIGHT * 4);
    readTestPixels(0, 0, WIDTH, HEIGHT, rgba.data());
    size_t lit = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) lit += (rgba[i] | rgba[i + 1] | rgba[i + 2]) != 0;
    return (double)lit / (WIDTH * HEIGHT);
}

void BM_DrawTorus20k_LitTextured(benchmark::State& state) {
    Model model;
    if (!setupScene(state, model)) return;
    for (auto _ : state) {
        clearScreen();
        model.draw();
        gl.Finish();
    }
    state.counters["triangles"] = model.objects[0].faceCount;
    state.counters["coverage"] = coverage();
}

// The same frames with the model's geometry sent but never rasterised
// (the whole torus behind the camera, culling switched off): the cost of
// the immediate-mode calls and transforms alone.
void BM_DrawTorus20k_SubmitOnly(benchmark::State& state) {
    Model model;
    if (!setupScene(state, model)) return;
    model.flags = 0;
    model.position = Vec3(0, 12, -60);
    for (auto _ : state) {
        clearScreen();
        model.draw();
        gl.Finish();
    }
    state.counters["coverage"] = coverage();
}

// Wholly outside the view with MODEL_CULL: skipped after the sphere test.
void BM_DrawTorus20k_Culled(benchmark::State& state) {
    Model model;
    if (!setupScene(state, model)) return;
    model.position = Vec3(0, 12, -60);
    for (auto _ : state) {
        model.draw();
        gl.Finish();
    }
}

void BM_LoadTorus20k(benchmark::State& state) {
    const std::string& file = torusFile();
    setActiveObjectPack(nullptr);
    setActiveTexturePack(nullptr);
    Model model;
    for (auto _ : state) {
        if (model.load(file.c_str()) != 0) state.SkipWithError("cannot load the torus");
    }
}

}  // namespace

BENCHMARK(BM_DrawTorus20k_LitTextured)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawTorus20k_SubmitOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawTorus20k_Culled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadTorus20k)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
