// Scene 2, the telephone tunnel: from a fixed camera at the origin the viewer
// looks down a glowing, textured tube (radius 10, 1280 long, along +z) that
// wobbles as a whole while its texture turns and scrolls; the telephone
// tumbles away down the tube, ever faster, through a stream of green star
// sprites rushing towards the viewer, and the field of view widens.
//
// Timeline (30 updates per second; 1275 updates in all), phases reported to
// the trace as SCENE2_* (scene_state.h):
//   0 fade-in  the tube's alpha rises by 0.0075 to 0.7575 (101 updates)
//   1 tube     full strength; the fov reaches 80 after 750 updates
//   2 faster   telephone past z 300 (update 984): the scroll speeds up
//   3 ending   telephone past z 400 (update 1141): the stars stop renewing,
//              the tube fades; update returns true once its alpha is below
//              -0.25 (update 1275, the tube invisible for the last 34)
// The telephone's z after n updates is 10 + 0.0006 n (n - 1) / 2.
//
// Ownership: the telephone lives in shared_objects.cpp and stays loaded for
// scene 3; this scene fills and frees it. The star stream is its own; the
// tube texture belongs to the texture archive. State is set at program start
// and not reset by start.
#include "gfx/gl.h"

#include "base/clock.h"
#include "base/trace.h"
#include "archive/archive.h"
#include "gfx/texture_archive.h"
#include "fx/particles.h"
#include "gfx/glstate.h"
#include "gfx/view.h"
#include "gfx/lights.h"
#include "math/camera.h"
#include "scenes/assets.h"
#include "scenes/scene_state.h"
#include "scenes/scenes.h"
#include "scenes/shared_objects.h"

static Scene2State s2 = {
    SCENE2_FADE_IN,        // phase
    Vec2(25.0f, 0.0f),     // bend
    0.0f,                  // phoneSpeed
    0.0006f,               // phoneAcceleration
    0,                     // tubeTexture: set by start
    0.0f,                  // tubeAlpha
    0.0f,                  // tubeSpin
    0.0f,                  // tubeScroll
    0.01f,                 // tubeScrollSpeed
    0.005f,                // tubeSpinSpeed
    20.0f,                 // fov
};

static ViewPair<Scene2View> views;

static ParticleSystem starStream;  // 150 green sprites flowing towards the camera

const Scene2State& scene2State() { return s2; }
const Scene2View& scene2View() { return views.shown; }

static Scene2View mix(const Scene2View& a, const Scene2View& b, float f) {
    Scene2View v = b;
    v.bend = mix(a.bend, b.bend, f);
    v.tubeAlpha = mix(a.tubeAlpha, b.tubeAlpha, f);
    v.tubeSpin = mixWrapped(a.tubeSpin, b.tubeSpin, f);
    v.tubeScroll = mixWrapped(a.tubeScroll, b.tubeScroll, f);
    v.view = mix(a.view, b.view, f);
    v.light = mix(a.light, b.light, f);
    v.telephone = mix(a.telephone, b.telephone, f);
    return v;
}

Scene2View scene2Picture(float f) { return mix(views.before, views.shown, views.share(f)); }
const ParticleSystem& scene2Stars() { return starStream; }

static void enterPhase(unsigned phase) {
    if (phase <= s2.phase) return;
    s2.phase = phase;
    tracePhase(2, phase);
}

void scene2Load() {
    starStream.allocate(150);
    telephoneModel.load(ASSET_TELEPHONE);
}

void scene2Unload() {
    starStream.release();
    telephoneModel.free();
}

void scene2Start() {
    disableFog();
    enableCulling();
    enableDepthTest();
    enableTexturing();
    disableAlphaTest();
    setBlendFunc(GL_SRC_ALPHA, GL_ONE);
    enableBlending();
    enableLighting();

    setClearColor(0.0f, 0.0f, 0.0f, 0.5f);

    resetCamera();  // at the origin, looking along +z
    camera.fov = s2.fov;
    camera.nearPlane = 5.0f;
    camera.farPlane = 500.0f;
    applyProjection();
    views.cut();

    Light& light = lights[0];  // stays at the origin
    enableLight(light);
    resetLight(light);
    light.diffuse = Color4(1.0f, 0.25f, 0.25f, 1.0f);
    light.ambient = Color4(0.2f, 0.2f, 0.2f, 1.0f);
    light.specular = Color4(0.5f, 0.2f, 0.2f, 1.0f);
    applyLight(light);
    disableLight(lights[1]);

    telephoneModel.position.z = 10.0f;
    telephoneModel.rotation.y = 90.0f;

    s2.tubeTexture = TexturePack.getTexture(ASSET_TUNNEL);

    // New stars enter through the far face (z = 100) and fly at the camera.
    starStream.setupStarField(TexturePack.getTexture(ASSET_STAR), 0.25f, -50.0f, -10.0f, 10.0f, -10.0f, 10.0f, 0.0f,
                              100.0f, 50.0f);
    starStream.restart();  // empty; fills by emission
    starStream.emitPerFrame = 75.0f * framePeriod / 1000.0f;
    starStream.setStartColor(0.25f, 1.0f, 0.25f, 50.0f);  // alpha: the fade distance
}

bool scene2Update() {
    starStream.keepPrevious();
    Vec3& pos = telephoneModel.position;
    pos.z += s2.phoneSpeed;
    s2.phoneSpeed += s2.phoneAcceleration;

    pos.x = fsin(pos.z / 200.0f) * s2.bend.x;  // follows the tube's bend
    pos.y = fsin(pos.z / 200.0f) * s2.bend.y;

    telephoneModel.rotation.x += 0.9f;
    telephoneModel.rotation.y += 1.8f;
    telephoneModel.rotation.z -= 0.9f;

    if (pos.z > 300.0f) {
        enterPhase(SCENE2_FASTER);
        s2.tubeScrollSpeed += 0.0005f;
    }

    if (pos.z > 400.0f) {
        enterPhase(SCENE2_ENDING);
        starStream.flags &= ~(uint32_t)PARTICLE_RESPAWN;
        s2.tubeAlpha -= 0.0075f;
        if (s2.tubeAlpha < -0.25f) return true;
    } else if (s2.tubeAlpha < 0.75f) {
        s2.tubeAlpha += 0.0075f;
        if (!(s2.tubeAlpha < 0.75f)) enterPhase(SCENE2_TUBE);
    }

    s2.tubeSpin += s2.tubeSpinSpeed;
    if (s2.tubeSpin > 1.0f) s2.tubeSpin -= 1.0f;
    s2.tubeScroll += s2.tubeScrollSpeed;
    if (s2.tubeScroll > 1.0f) s2.tubeScroll -= 1.0f;

    s2.bend.rotate(3.141592f / 100.0f);  // once round in 200 updates

    if (s2.fov < 80.0f) s2.fov += 0.08f;

    starStream.update();

    camera.fov = s2.fov;
    aimCamera();
    Scene2View v;
    v.bend = s2.bend;
    v.tubeAlpha = s2.tubeAlpha;
    v.tubeSpin = s2.tubeSpin;
    v.tubeScroll = s2.tubeScroll;
    v.view = cameraPose();
    v.light = lightPose(lights[0]);
    v.telephone = modelPose(telephoneModel, 0);
    views.publish(v);
    return false;
}

// The tube: 64 rings of 32 segments, each segment one strip of four corners,
// ring i shifted sideways by sin(i / 10) x bend. Each strip is sent as its
// two triangles (P10 P11 P00, then P00 P11 P01: the strip's own corners,
// order and winding), all 4096 in one batch: llvmpipe rasterises the very
// same triangles, but one batch costs it far less time and memory than
// 2048 separate strips a frame.
static void drawTube(const Vec2& bend) {
    const float theta = 6.283184f / 32.0f;
    gl.Begin(GL_TRIANGLES);
    for (int i = 0; i < 64; i++) {
        float si = fsin((float)i / 10.0f);
        float si1 = fsin((float)(i + 1) / 10.0f);
        float z0 = 20.0f * (float)i;
        float z1 = 20.0f * (float)(i + 1);
        float t0 = (float)i / 48.0f;
        float t1 = (float)(i + 1) / 48.0f;
        for (int j = 0; j < 32; j++) {
            float c0 = fcos((float)j * theta), n0 = fsin((float)j * theta);
            float c1 = fcos((float)(j + 1) * theta), n1 = fsin((float)(j + 1) * theta);
            float s0 = (float)j / 32.0f;
            float s1 = (float)(j + 1) / 32.0f;
            const float p10[3] = {10.0f * c0 + si1 * bend.x, 10.0f * n0 + si1 * bend.y, z1};
            const float p11[3] = {10.0f * c1 + si1 * bend.x, 10.0f * n1 + si1 * bend.y, z1};
            const float p00[3] = {10.0f * c0 + si * bend.x, 10.0f * n0 + si * bend.y, z0};
            const float p01[3] = {10.0f * c1 + si * bend.x, 10.0f * n1 + si * bend.y, z0};
            gl.TexCoord2f(s0, t1);
            gl.Vertex3fv(p10);
            gl.TexCoord2f(s1, t1);
            gl.Vertex3fv(p11);
            gl.TexCoord2f(s0, t0);
            gl.Vertex3fv(p00);
            gl.TexCoord2f(s0, t0);
            gl.Vertex3fv(p00);
            gl.TexCoord2f(s1, t1);
            gl.Vertex3fv(p11);
            gl.TexCoord2f(s1, t0);
            gl.Vertex3fv(p01);
        }
    }
    gl.End();
}

void scene2Render() {
    const float f = views.share(renderBlend);
    const Scene2View v = mix(views.before, views.shown, f);
    showPose(v.view);
    applyProjection();
    applyPosedLightPosition(lights[0], v.light);

    traceDraw("clear");
    clearScreen();
    disableLighting();

    traceDraw("star stream");
    setDepthWrite(false);
    starStream.draw(f);
    setDepthWrite(true);

    traceDraw("tube");
    bindTexture(s2.tubeTexture);
    gl.MatrixMode(GL_TEXTURE);
    gl.LoadIdentity();
    gl.Translatef(v.tubeSpin, v.tubeScroll, 0.0f);

    // Additive (the blend function is still source alpha, one).
    gl.Color4f(1.0f, 0.5f, 0.5f, v.tubeAlpha);
    drawTube(v.bend);

    gl.LoadIdentity();
    gl.MatrixMode(GL_MODELVIEW);

    traceDraw("telephone");
    enableLighting();
    disableBlending();
    drawPosed(telephoneModel, v.telephone, 0, 0);
    enableBlending();
    traceDraw("swap");
    swapScreen();
}
