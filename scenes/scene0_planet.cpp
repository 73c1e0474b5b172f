// Scene 0, Planet Earth: a widescreen band opens out of black, a two-line
// caption types itself in the top-left corner, the planet hangs before a
// deep star field, and a glowing particle ball comes in from behind the
// camera, which backs away and then drifts with it. At the planet the glow
// bursts, the picture washes to white and the band closes to black.
//
// Timeline (one step per update, 30 per second; 461 updates in all):
//   phase 0  band opens from 50 to 16.6666 per cent in steps of 1.42   24
//   phase 1  caption types, one character every fourth update        94
//   phase 2  camera backs away to z = -95, caption fades              151
//   phase 3  glow approaches until its z passes -7.5, then bursts     145
//   phase 4  white wash rises to 0.5                                   21
//   phase 5  band closes to 50 per cent                                25
//   phase 6  the next update reports the scene finished
// Every phase change goes to the trace as (0, new phase).
//
// Coordinates: the planet sits at the origin, the camera starts at z = -20
// looking at the home point (6, 0, 0); the overlay is the 100 x 100 square
// of beginOrtho over the band between the black bars.
//
// All state lives in the record below and in the scene's objects, set at
// program start; start does not reset it (the scene plays once per run).
// Each update ends by publishing what the render draws (Scene0View); the
// render sets the camera, the light and the projection from it.
#include "gfx/gl.h"
#include <cstring>

#include "base/clock.h"
#include "base/trace.h"
#include "base/window_state.h"
#include "archive/archive.h"
#include "gfx/texture_archive.h"
#include "fx/particles.h"
#include "gfx/font.h"
#include "gfx/glstate.h"
#include "gfx/view.h"
#include "gfx/lights.h"
#include "math/camera.h"
#include "model/model.h"
#include "scenes/assets.h"
#include "scenes/scene_state.h"
#include "scenes/scenes.h"


static const float BAND_OPEN = 16.6666f;  // band height with the picture open

static Scene0State s0 = {
    0,                          // phase
    50.0f,                      // band: closed
    "Planet Earth\nYear 2034",  // captionSource
    "",                         // captionBuffer
    0.0f,                       // typeTimer
    0.0f,                       // lookBlend
    0.0f,                       // whiteLevel
    Vec3(6.0f, 0.0f, 0.0f),     // homePoint
    Vec3(0.0f, 0.0f, 0.0f),     // lookAt
    Vec3(0.0f, 0.0f, 0.0f),     // glowDirection
    Vec3(0.0f, 0.0f, -20.0f),   // eye
    1.5f,                       // captionAlpha: opaque until it falls below 1
};

static ViewPair<Scene0View> views;

static Model planet;               // ASSET_EARTH, drawn untransformed
static ParticleSystem starField;   // 1500 still stars
static ParticleSystem incomingGlow;  // 200; its emitter is the glow's position
static Font captionFont;           // ASSET_FONT

const Scene0State& scene0State() { return s0; }
const Scene0View& scene0View() { return views.shown; }

static Scene0View mix(const Scene0View& a, const Scene0View& b, float f) {
    Scene0View v = b;
    v.band = mix(a.band, b.band, f);
    v.whiteLevel = mix(a.whiteLevel, b.whiteLevel, f);
    v.captionAlpha = mix(a.captionAlpha, b.captionAlpha, f);
    v.view = mix(a.view, b.view, f);
    v.light = mix(a.light, b.light, f);
    return v;
}

Scene0View scene0Picture(float f) { return mix(views.before, views.shown, views.share(f)); }
const ParticleSystem& scene0Glow() { return incomingGlow; }

static void enterPhase(unsigned phase) {
    s0.phase = phase;
    tracePhase(0, phase);
}

void scene0Load() {
    planet.load(ASSET_EARTH);
    starField.allocate(1500);
    incomingGlow.allocate(200);
}

void scene0Unload() {
    planet.free();
    starField.release();
    incomingGlow.release();
}

float scene0EdgeGlowWidth(float pictureHeight) { return fceil(pictureHeight / 150.0f - 0.00001f); }

static void publish();

void scene0Start() {
    enableCulling();
    enableDepthTest();
    enableTexturing();
    enableAlphaTest();
    setBlendFunc(GL_SRC_ALPHA, GL_ONE);

    // Measured in pixels of the picture shown (the window divided by the
    // supersampling).
    setLineWidth(scene0EdgeGlowWidth(windowState.pictureHeight()));

    setClearColor(0.0f, 0.0f, 0.2f, 0.5f);

    initFont(captionFont, TexturePack.getTexture(ASSET_FONT), 5.0f, 5.0f);
    setSpacing(captionFont, 0.55f, 1.0f);
    setColor(captionFont, 1.0f, 1.0f, 1.0f, 1.5f);  // opaque until the alpha falls below 1

    enableLight(lights[0]);
    resetLight(lights[0]);

    camera.nearPlane = 1.0f;
    camera.farPlane = 8000.0f;
    camera.position = s0.eye;
    setTarget(&s0.lookAt);
    views.cut();

    incomingGlow.setEmitterPosition(-25.0f, 12.5f, -75.0f);
    incomingGlow.setEmitRadius(0.5f);
    incomingGlow.setSpeedSpread(5.0f);
    incomingGlow.setAttraction(0.5f);
    incomingGlow.setStartColor(0.5f, 0.2f, 1.0f, 1.0f);
    incomingGlow.setColorSpread(0.1f, 0.1f, 0.1f, 0.3f);
    incomingGlow.setColorChange(0.0f, 0.0f, 0.0f, -4.0f);
    incomingGlow.setColorChangeSpread(0.0f, 0.0f, 0.0f, 0.25f);
    // Idle until restarted at the end of the caption.
    incomingGlow.setup(TexturePack.getTexture(ASSET_PLASMA), PARTICLE_RESPAWN, 1.0f, 400.0f);

    s0.glowDirection = incomingGlow.emitterPosition / incomingGlow.emitterPosition.length();

    starField.setupStarField(TexturePack.getTexture(ASSET_STAR), 50.0f, 0.0f, -4000.0f, 4000.0f, -4000.0f, 4000.0f,
                             2000.0f, 6000.0f, 10000.0f);
    publish();  // a render before the first update draws the closed band
    views.cut();
}

static void publish() {
    camera.position = s0.eye;
    aimCamera();
    lights[0].position = s0.eye;  // the light rides with the eye
    Scene0View v;
    v.band = s0.band;
    v.whiteLevel = s0.whiteLevel;
    v.captionAlpha = s0.captionAlpha;
    memcpy(v.caption, s0.captionBuffer, sizeof v.caption);
    v.view = cameraPose();
    v.light = lightPose(lights[0]);
    views.publish(v);
}

bool scene0Update() {
    incomingGlow.keepPrevious();
    switch (s0.phase) {
    case 0:  // the band opens
        if (s0.band > BAND_OPEN) {
            s0.band -= 1.42f;
            if (!(s0.band > BAND_OPEN)) {
                s0.band = BAND_OPEN;
                enterPhase(1);
            }
        }
        break;
    case 1:  // the caption types
        if (s0.typeTimer > 75.0f) {
            s0.typeTimer = 0.0f;
            size_t n = strlen(s0.captionBuffer);
            char c = s0.captionSource[n];
            if (c != '\0') {
                s0.captionBuffer[n] = c;
                s0.captionBuffer[n + 1] = '\0';
                if (c == '\n') s0.typeTimer = -75.0f;  // hold after the line break
            } else {
                enterPhase(2);
                incomingGlow.restart();
            }
        } else {
            s0.typeTimer += framePeriod;
        }
        break;
    case 2:  // the camera backs away, the caption fades
        if (s0.eye.z > -95.0f) {
            s0.lookBlend += 0.0025f;
            s0.eye.z -= 0.5f;
            s0.captionAlpha -= 0.025f;
        } else {
            enterPhase(3);
        }
        break;
    case 3:  // the glow approaches the planet, the camera drifts with it
        incomingGlow.emitterPosition -= s0.glowDirection * 0.5f;
        s0.eye -= s0.glowDirection * 0.25f;
        s0.lookBlend += 0.0025f;
        if (incomingGlow.emitterPosition.z > -7.5f) {
            incomingGlow.burst(0.125f, 2.5f, true);
            enterPhase(4);
        }
        break;
    case 4:  // the white wash rises
        if (s0.whiteLevel >= 0.5f)
            enterPhase(5);
        else
            s0.whiteLevel += 0.025f;
        break;
    case 5:  // the band closes
        if (s0.band >= 50.0f) {
            enterPhase(6);
        } else {
            s0.band += 1.42f;
            s0.whiteLevel += 0.025f;
        }
        break;
    default:
        return true;
    }

    s0.lookAt = incomingGlow.emitterPosition * s0.lookBlend + s0.homePoint * (1.0f - s0.lookBlend);
    incomingGlow.update();  // the star field never moves
    publish();
    return false;
}

void scene0Render() {
    const float f = views.share(renderBlend);
    const Scene0View v = mix(views.before, views.shown, f);
    float p = v.band;
    showPose(v.view);
    applyPosedLightPosition(lights[0], v.light);
    captionFont.color.a = v.captionAlpha;

    traceDraw("clear");
    letterbox(0.0f);
    clearScreen();

    traceDraw("bands");
    beginOrtho(100.0f);
    disableTexturing();
    gl.Color4f(0.0f, 0.0f, 0.0f, 1.0f);
    gl.Begin(GL_TRIANGLE_STRIP);  // top band
    gl.Vertex2f(100.0f, 100.0f);
    gl.Vertex2f(0.0f, 100.0f);
    gl.Vertex2f(100.0f, 100.0f - p);
    gl.Vertex2f(0.0f, 100.0f - p);
    gl.End();
    gl.Begin(GL_TRIANGLE_STRIP);  // bottom band
    gl.Vertex2f(100.0f, p);
    gl.Vertex2f(0.0f, p);
    gl.Vertex2f(100.0f, 0.0f);
    gl.Vertex2f(0.0f, 0.0f);
    gl.End();
    enableTexturing();
    endOrtho();

    if (p >= 50.0f) {
        swapScreen();
        return;
    }

    letterbox(p);

    if (v.whiteLevel >= 1.0f) {
        traceDraw("white");
        disableTexturing();
        beginOrtho(100.0f);
        gl.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
        fillOverlay(100.0f);
        endOrtho();
        enableTexturing();
        swapScreen();
        return;
    }

    traceDraw("planet");
    enableLighting();
    planet.draw(0, 0);
    disableLighting();
    enableBlending();
    setDepthWrite(false);

    traceDraw("star field");
    starField.draw();
    traceDraw("incoming glow");
    incomingGlow.draw(f);

    traceDraw("overlay");
    beginOrtho(100.0f);
    setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (captionFont.color.a > 0.0f) printText(captionFont, 1.0f, 95.0f, "%s", v.caption);
    disableTexturing();
    if (v.whiteLevel > 0.0f) {
        gl.Color4f(1.0f, 1.0f, 1.0f, v.whiteLevel);
        fillOverlay(100.0f);
    }
    setBlendFunc(GL_SRC_ALPHA, GL_ONE);
    // Edge glow: five fading lines along the top and bottom of the band.
    gl.Begin(GL_LINES);
    for (int i = 0; i < 5; i++) {
        float alpha = 1.0f - 0.2f * (float)i;
        float y = (float)i;
        gl.Color4f(0.0f, 0.0f, 0.8f, alpha);
        gl.Vertex2f(0.0f, y);
        gl.Color4f(0.5f, 0.5f, 1.0f, alpha);
        gl.Vertex2f(100.0f, y);
        gl.Color4f(0.5f, 0.5f, 1.0f, alpha);
        gl.Vertex2f(0.0f, 100.0f - y);
        gl.Color4f(0.0f, 0.0f, 0.8f, alpha);
        gl.Vertex2f(100.0f, 100.0f - y);
    }
    gl.End();
    enableTexturing();
    endOrtho();

    disableBlending();
    setDepthWrite(true);
    traceDraw("swap");
    swapScreen();
}
