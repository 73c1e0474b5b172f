// Per-frame cost of the production's particle systems: one update plus one
// draw (finished with glFinish, so llvmpipe's rasterisation is counted) in a
// hidden 800x600 window, with the render state the scenes use for particles
// (texturing, additive blending, alpha test, depth test without depth
// writes). The update-only figures show the simulation alone.
//
//   star field 1500  scene 0: setupStarField(size 50, static, box x/y +-4000, z 2000..6000, fade 10000)
//   emitter 200      scene 0: the incoming glow at 400 per second, respawning
//   corner glows 4x250  scene 4: four lamps' glows at 50 per second each
//
// Run under xvfb-run -a -s "-screen 0 1280x1024x24".
#include <benchmark/benchmark.h>

#include "gfx/gl.h"

#include <cmath>
#include <vector>

#include "app/engine.h"
#include "base/clock.h"
#include "fx/particles.h"
#include "gfx/glstate.h"
#include "gfx/view.h"
#include "gfx/lights.h"
#include "gfx/texture.h"
#include "math/camera.h"
#include "support/gl_context.h"

namespace {

const int WIDTH = 800, HEIGHT = 600;

// A soft round 64x64 sprite, made once.
uint32_t spriteTexture() {
    static uint32_t texture = 0;
    if (texture == 0) {
        std::vector<uint8_t> pixels(64 * 64 * 4);
        for (int y = 0; y < 64; y++) {
            for (int x = 0; x < 64; x++) {
                float dx = (x - 31.5f) / 31.5f, dy = (y - 31.5f) / 31.5f;
                float a = std::fmax(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
                uint8_t* p = &pixels[(y * 64 + x) * 4];
                p[0] = p[1] = p[2] = 255;
                p[3] = (uint8_t)(a * 255.0f);
            }
        }
        createTexture(texture, pixels.data(), 64, 64, 32);
    }
    return texture;
}

bool openContext(benchmark::State& state) {
    if (!openTestGLContext(WIDTH, HEIGHT)) {
        state.SkipWithError("no display (run under xvfb-run)");
        return false;
    }
    initGL();
    setFrameRate(UPDATES_PER_SECOND);  // the particles' per-second rates become per-update steps
    return true;
}

// The scenes' particle state.
void particleState() {
    enableTexturing();
    enableBlending();
    enableAlphaTest();
    enableDepthTest();
    setDepthWrite(false);
}

Vec3 lookAt;

void aimCamera(const Vec3& position, const Vec3& target, float nearPlane, float farPlane) {
    resetCamera();
    camera.nearPlane = nearPlane;
    camera.farPlane = farPlane;
    applyProjection();
    camera.position = position;
    lookAt = target;
    setTarget(&lookAt);
    look();
}

void setupStarField(ParticleSystem& ps) {
    ps.allocate(1500);
    ps.setupStarField(spriteTexture(), 50, 0, -4000, 4000, -4000, 4000, 2000, 6000, 10000);
    aimCamera(Vec3(0, 0, -20), Vec3(0, 0, 0), 1.0f, 8000.0f);
}

void setupGlow(ParticleSystem& ps) {
    ps.allocate(200);
    ps.setEmitterPosition(-25, 12.5f, -75);
    ps.setEmitRadius(0.5f);
    ps.setSpeedSpread(5.0f);
    ps.setAttraction(0.5f);
    ps.setStartColor(0.5f, 0.2f, 1.0f, 1.0f);
    ps.setColorSpread(0.1f, 0.1f, 0.1f, 0.3f);
    ps.setColorChange(0, 0, 0, -4.0f);
    ps.setColorChangeSpread(0, 0, 0, 0.25f);
    ps.setup(spriteTexture(), PARTICLE_RESPAWN, 1.0f, 400.0f);
    ps.restart();
    for (int i = 0; i < 30; i++) ps.update();  // full and respawning
    aimCamera(Vec3(0, 0, -20), Vec3(-25, 12.5f, -75), 1.0f, 8000.0f);
}

void setupCornerGlows(ParticleSystem* glows) {
    const Color4 lamps[4] = {Color4(1, 0.3f, 0.1f, 1), Color4(0.2f, 1, 0.3f, 1), Color4(0.3f, 0.4f, 1, 1),
                             Color4(1, 1, 0.3f, 1)};
    const Vec3 corners[4] = {Vec3(-12, 3, -12), Vec3(12, 3, -12), Vec3(12, 3, 12), Vec3(-12, 3, 12)};
    for (int i = 0; i < 4; i++) {
        ParticleSystem& g = glows[i];
        g.allocate(250);
        Color4 s = lamps[i] * 1.5f;
        g.setStartColor(s.r, s.g, s.b, s.a);
        g.setEmitRadius(0.75f);
        g.setSpeedSpread(1.5f);
        g.setAttraction(0.075f);
        g.setColorChange(0, 0, 0, -3.0f);
        g.setColorChangeSpread(0, 0, 0, 0);
        g.setup(spriteTexture(), PARTICLE_RESPAWN, 0.5f, 50.0f);
        g.setEmitterPosition(corners[i].x, corners[i].y, corners[i].z);
        g.restart();
        for (int k = 0; k < 150; k++) g.update();  // all 250 emitted
    }
    aimCamera(Vec3(0, 8, -25), Vec3(0, 1.5f, 0), 1.5f, 500.0f);
}

// Update and draw of the systems, one frame per iteration.
void updateDraw(benchmark::State& state, ParticleSystem* systems, int count) {
    particleState();
    for (auto _ : state) {
        clearScreen();
        for (int i = 0; i < count; i++) systems[i].update();
        for (int i = 0; i < count; i++) systems[i].draw();
        gl.Finish();
    }
    unsigned live = 0;
    for (int i = 0; i < count; i++) live += systems[i].liveCount();
    state.counters["live"] = live;
}

void BM_StarField1500_UpdateDraw(benchmark::State& state) {
    if (!openContext(state)) return;
    ParticleSystem ps;
    setupStarField(ps);
    updateDraw(state, &ps, 1);
}

void BM_Glow200_UpdateDraw(benchmark::State& state) {
    if (!openContext(state)) return;
    ParticleSystem ps;
    setupGlow(ps);
    updateDraw(state, &ps, 1);
}

void BM_CornerGlows4x250_UpdateDraw(benchmark::State& state) {
    if (!openContext(state)) return;
    ParticleSystem glows[4];
    setupCornerGlows(glows);
    updateDraw(state, glows, 4);
}

// The empty frame the three above include.
void BM_ClearOnly(benchmark::State& state) {
    if (!openContext(state)) return;
    for (auto _ : state) {
        clearScreen();
        gl.Finish();
    }
}

// Simulation alone (no GL in the loop).
void BM_StarField1500_Update(benchmark::State& state) {
    if (!openContext(state)) return;
    ParticleSystem ps;
    setupStarField(ps);
    for (auto _ : state) {
        ps.update();
        benchmark::DoNotOptimize(ps.particles);
    }
}

void BM_Glow200_Update(benchmark::State& state) {
    if (!openContext(state)) return;
    ParticleSystem ps;
    setupGlow(ps);
    for (auto _ : state) {
        ps.update();
        benchmark::DoNotOptimize(ps.particles);
    }
}

void BM_CornerGlows4x250_Update(benchmark::State& state) {
    if (!openContext(state)) return;
    ParticleSystem glows[4];
    setupCornerGlows(glows);
    for (auto _ : state) {
        for (ParticleSystem& g : glows) g.update();
        benchmark::DoNotOptimize(glows[0].particles);
    }
}

}  // namespace

BENCHMARK(BM_StarField1500_UpdateDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Glow200_UpdateDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CornerGlows4x250_UpdateDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClearOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StarField1500_Update)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Glow200_Update)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CornerGlows4x250_Update)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
