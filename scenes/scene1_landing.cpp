// Scene 1, landing site and credits: out of black the credits pulse in and
// out at the bottom of the screen while the picture fades in; the camera
// flies along track 0 of ASSET_LAND_PATH over the fogged land towards a purple
// glow at the landing site; the grubnik walks track 1 swinging two bones,
// then hops away along +z while the story types at the top left; when it is
// far enough the picture fades to black, the swing is undone and the scene
// ends.
//
// Stages, reported to the trace as phases (SCENE1_* in scene_state.h):
//   0 black      fade >= 1, updates return early (the first 79)
//   1 fade-in    fade below 1; the camera starts along track 0
//   2 flight     fade 0 (after 120 updates)
//   3 glow dies  track 0 at point 576
//   4 grubnik    track 0 at point 744: drawn, walks track 1, swings
//   5 hopping    track 0 at its end
//   6 story      grubnik z > 90
//   7 ending     grubnik z > 260; update returns true on its 82nd update
// A stage is reported once, when first reached. The credits pulse runs
// beside the stages from the first update to update 1009.
//
// Ownership: the land, the grubnik and its skeleton live in
// shared_objects.cpp and stay loaded after the scene (scenes 3 and 4 use
// them); this scene fills and frees them. The path, glow and fonts are its own.
//
// Each update ends by publishing what the render draws (Scene1View), the
// black ones too, which mark the record as a cut (nothing to blend from);
// the render sets the camera, the lights and the projection from it.
//
// Without content the path has no tracks: track 0 then counts as ended at
// point 0 (the grubnik hops at once, unseen) and track 1 is never moved,
// so the scene still runs to its end.
#include "gfx/gl.h"
#include <cstring>

#include "base/clock.h"
#include "base/trace.h"
#include "archive/archive.h"
#include "gfx/texture_archive.h"
#include "fx/particles.h"
#include "gfx/font.h"
#include "gfx/glstate.h"
#include "gfx/view.h"
#include "gfx/lights.h"
#include "math/camera.h"
#include "model/path.h"
#include "scenes/assets.h"
#include "scenes/glow_print.h"
#include "scenes/scene_cameras.h"
#include "scenes/scene_state.h"
#include "scenes/scenes.h"
#include "scenes/shared_objects.h"


static Scene1State s1 = {
    SCENE1_BLACK,     // stage
    3.0f,             // fade
    0.0f,             // creditLevel
    0.025f,           // creditStep
    0,                // creditPage
    {
        "Released at Corvalle 2000",
        "-The Attack of the mutant grubnik-\n\nstarring:  Zanthor",
        "coded by:  Pelmorn",
        "soundtrack:  Drevik - Tarvo",
        "enjoy the show =)",
    },
    Vec3(0.0f, SCENE1_CAMERA.lookHeight, 0.0f),  // lookAtOffset
    Vec3(0.0f, 0.0f, 0.0f),   // lookAt
    Vec3(0.0f, 0.0f, 0.0f),   // hopVelocity: set by start
    0.0f,                     // squash
    0.0f,                     // swingAngle
    3.141592f / 40.0f,        // swingStep
    "A large evil mutant grubnik\nfrom mars has landed on earth\nand now it wants to eat up the\nwhole "
    "planet.\n\nThere is only one man who has\nthe power to stop it...",
    "",    // storyBuffer
    0.0f,  // typeTimer
};

static ViewPair<Scene1View> views;
static MeshPose grubnikBefore;
static bool afterBlack = true;  // no picture yet: the next one is a cut  // the grubnik's swing as the update before left it
static Path flightPath;         // ASSET_LAND_PATH: track 0 the camera, track 1 the grubnik
static ParticleSystem siteGlow; // 100, the purple glow at the landing site
static Font storyFont;          // ASSET_FONT
static Font creditsFont;        // ASSET_FONT_BOLD

const Scene1State& scene1State() { return s1; }
const Scene1View& scene1View() { return views.shown; }

static Scene1View mix(const Scene1View& a, const Scene1View& b, float f) {
    Scene1View v = b;
    v.fade = mix(a.fade, b.fade, f);
    // The level glows within a page; a new page starts from its own level.
    if (a.creditPage == b.creditPage) v.creditLevel = mix(a.creditLevel, b.creditLevel, f);
    v.view = mix(a.view, b.view, f);
    v.eyeLight = mix(a.eyeLight, b.eyeLight, f);
    v.siteLight = mix(a.siteLight, b.siteLight, f);
    v.grubnik = mix(a.grubnik, b.grubnik, f);
    return v;
}

Scene1View scene1Picture(float f) { return mix(views.before, views.shown, views.share(f)); }
const Path& scene1Path() { return flightPath; }
const ParticleSystem& scene1Glow() { return siteGlow; }

static void enterStage(unsigned stage) {
    if (stage <= s1.stage) return;
    s1.stage = stage;
    tracePhase(1, stage);
}

static bool hasTrack(unsigned track) { return track < flightPath.trackCount; }

// Track 0's position, the clock of the flight; 0 without the track.
static float cameraProgress() { return hasTrack(0) ? flightPath.tracks[0].position : 0.0f; }

static bool cameraTrackEnded() {
    float last = hasTrack(0) ? (float)flightPath.tracks[0].pointCount - 1.0f : -1.0f;
    return !(last > cameraProgress());
}

static void advanceTrack(unsigned track, float delta) {
    if (hasTrack(track)) flightPath.advance(track, delta);
}

static Vec3 trackPoint(unsigned track) { return hasTrack(track) ? flightPath.pointAt(track) : Vec3(0.0f); }

void scene1Load() {
    landModel.load(ASSET_LAND);
    flightPath.load(ASSET_LAND_PATH);
    grubnikModel.load(ASSET_GRUBNIK);
    grubnikSkeleton.load(ASSET_GRUBNIK_BONES);
    grubnikSkeleton.bind(grubnikModel, 0.25f, 2.5f, BIND_XY);
    siteGlow.allocate(100);
}

void scene1Unload() {
    landModel.free();
    flightPath.release();
    grubnikModel.free();
    grubnikSkeleton.release();
    siteGlow.release();
}

void scene1Start() {
    enableCulling();
    enableDepthTest();
    enableTexturing();
    enableAlphaTest();
    setBlendFunc(GL_SRC_ALPHA, GL_ONE);
    enableFog();
    enableLighting();

    setClearColor(0.1f, 0.1f, 0.2f, 1.0f);
    setFog(0.33f, 25.0f, 250.0f);

    resetCamera();
    camera.nearPlane = 0.75f;
    camera.farPlane = 250.0f;
    setTarget(&s1.lookAt);
    applyProjection();
    views.cut();

    Light& eyeLight = lights[0];  // flickers, rides with the camera
    enableLight(eyeLight);
    resetLight(eyeLight);
    eyeLight.diffuse = Color4(0.75f, 0.75f, 0.75f, 1.0f);
    eyeLight.ambient = Color4(0.25f, 0.25f, 0.25f, 1.0f);
    eyeLight.specular = Color4(0.25f, 0.25f, 0.25f, 1.0f);

    Light& siteLight = lights[1];  // purple, follows the glow's strength
    enableLight(siteLight);
    resetLight(siteLight);
    siteLight.position = Vec3(0.0f, 2.0f, 0.0f);
    siteLight.diffuse = Color4(0.25f, 0.0f, 0.75f, 1.0f);
    siteLight.ambient = Color4(0.0f, 0.0f, 0.0f, 0.0f);
    siteLight.specular = Color4(0.25f, 0.0f, 0.75f, 1.0f);
    siteLight.constantAttenuation = 0.9f;
    siteLight.linearAttenuation = 0.1f;

    siteGlow.setEmitterPosition(0.0f, -1.5f, 0.0f);
    siteGlow.setEmitRadius(4.5f);
    siteGlow.setSpeedSpread(4.5f);
    siteGlow.setAttraction(0.45f);
    siteGlow.setStartColor(0.5f, 0.2f, 1.0f, 1.0f);
    siteGlow.setColorSpread(0.1f, 0.1f, 0.1f, 0.25f);
    siteGlow.setColorChange(0.0f, 0.0f, 0.0f, -0.05f);
    siteGlow.setColorChangeSpread(0.0f, 0.0f, 0.0f, 0.0125f);
    siteGlow.setup(TexturePack.getTexture(ASSET_PLASMA), PARTICLE_RESPAWN, 9.0f, 100.0f);
    siteGlow.restart();

    initLineFont(storyFont);

    initFont(creditsFont, TexturePack.getTexture(ASSET_FONT_BOLD), 4.8f, 6.4f);
    setSpacing(creditsFont, 0.6f, 1.0f);
    creditsFont.cellWidth = 4.6f;
    creditsFont.cellHeight = 6.9f;
    setAlign(creditsFont, 1, 1);

    grubnikModel.rotation.y = -90.0f;

    // 15 units per second, 5 degrees from +z towards +x, per update.
    float heading = degToRad(SCENE1_CAMERA.hopHeading);
    s1.hopVelocity = Vec3(fsin(heading), 0.0f, fcos(heading)) * 15.0f * (framePeriod / 1000.0f);
}

// Step 1 of update: each credits page glows up past 2.5 and down below 0.
static void pulseCredits() {
    if (s1.creditStep == 0.0f) return;
    s1.creditLevel += s1.creditStep;
    if (s1.creditLevel < 0.0f) {
        s1.creditStep = -s1.creditStep;
        s1.creditPage++;
        if (s1.creditPage == 5) {
            s1.creditPage = 4;
            s1.creditStep = 0.0f;
        }
    }
    if (s1.creditLevel > 2.5f) s1.creditStep = -s1.creditStep;
}

// Step 5.3-5.4: bone 0 about its last point, bone 1 the other way about its
// first; the angle swings between pi/40 and -9 pi/40.
static void swingBones() {
    s1.swingAngle += s1.swingStep;
    rotateBoneZAboutLast(grubnikSkeleton, 0, s1.swingStep);
    rotateBoneZAboutFirst(grubnikSkeleton, 1, -s1.swingStep);
    if (s1.swingAngle > 0.0f || s1.swingAngle < -3.141592f / 5.0f) s1.swingStep = -s1.swingStep;
}

// Step 6 once track 0 has ended: one squash-and-stretch hop step.
static void hop() {
    Vec3& pos = grubnikModel.position;
    Vec3& vel = s1.hopVelocity;
    vel.y -= (framePeriod / 1000.0f) * 0.92f;
    pos.y += vel.y;
    s1.squash += vel.y / 20.0f;
    if (s1.squash > 0.0f || vel.y < 0.0f) {  // no headway while squashed and rising
        pos.x += vel.x;
        pos.z += vel.z;
    }
    if (s1.squash > 0.4f) s1.squash = 0.4f;
    if (s1.squash < -0.4f) s1.squash = -0.4f;
    grubnikModel.scale = Vec3(1.0f - s1.squash, 1.0f + s1.squash, 1.0f - s1.squash);
    // The ground lies at 4.5 - z / 50: a new jump of 17.5 to 25 units per second.
    if (s1.squash + (450.0f - 2.0f * pos.z) / 100.0f > pos.y)
        vel.y = (random01() * 7.5f + 17.5f) * (framePeriod / 1000.0f);
    if (pos.z > SCENE1_CAMERA.storyZ) {
        enterStage(SCENE1_STORY);
        setTarget(nullptr);  // keep the last view direction
        if (s1.typeTimer > 75.0f) {
            // The timer is not reset: one character per update, a pause after a line.
            size_t n = strlen(s1.storyBuffer);
            char c = s1.storySource[n];
            if (c != '\0') {
                s1.storyBuffer[n] = c;
                s1.storyBuffer[n + 1] = '\0';
                if (c == '\n') s1.typeTimer = -75.0f;
            }
        } else {
            s1.typeTimer += framePeriod;
        }
    }
}

static void publish() {
    Scene1View v;
    v.fade = s1.fade;
    v.creditLevel = s1.creditLevel;
    v.creditPage = s1.creditPage;
    v.grubnikShown = cameraProgress() >= SCENE1_CAMERA.grubnikPoint;
    memcpy(v.story, s1.storyBuffer, sizeof v.story);
    v.view = cameraPose();
    v.eyeLight = lightPose(lights[0]);
    v.siteLight = lightPose(lights[1]);
    v.grubnik = modelPose(grubnikModel, 0);
    views.publish(v);
}

static bool step() {
    pulseCredits();

    if (grubnikModel.position.z > SCENE1_CAMERA.endZ) {  // the ending
        enterStage(SCENE1_ENDING);
        if (s1.fade > 2.0f) {
            rotateBoneZAboutLast(grubnikSkeleton, 0, -s1.swingAngle);
            rotateBoneZAboutFirst(grubnikSkeleton, 1, s1.swingAngle);
            return true;
        }
        s1.fade += 0.025f;
    } else {
        if (s1.fade > 0.0f) {
            s1.fade -= 0.025f;
            if (s1.fade < 0.0f) {
                s1.fade = 0.0f;
            } else if (s1.fade >= 1.0f) {
                afterBlack = true;
                return false;  // still black: nothing else moves
            }
            if (afterBlack) views.cut();  // the first picture: nothing to blend from
            afterBlack = false;
            enterStage(SCENE1_FADE_IN);
            if (s1.fade == 0.0f) enterStage(SCENE1_FLIGHT);
        }
        advanceTrack(0, (1.0f - s1.fade) * SCENE1_CAMERA.trackStep);
    }

    float progress = cameraProgress();
    if ((siteGlow.flags & PARTICLE_RESPAWN) && progress >= 576.0f) {
        siteGlow.flags &= ~(uint32_t)PARTICLE_RESPAWN;  // the glow dies out
        enterStage(SCENE1_GLOW_DIES);
    }
    siteGlow.update();

    if (progress >= SCENE1_CAMERA.grubnikPoint) {
        enterStage(SCENE1_GRUBNIK);
        advanceTrack(1, SCENE1_CAMERA.grubnikStep);
        if (s1.lookAtOffset.y > SCENE1_CAMERA.followLookHeight) s1.lookAtOffset.y -= 0.5f;
        swingBones();
    }

    if (!cameraTrackEnded()) {
        grubnikModel.position = trackPoint(1);
    } else {
        enterStage(SCENE1_HOPPING);
        hop();
    }

    s1.lookAt = grubnikModel.position + s1.lookAtOffset;
    camera.position = trackPoint(0);
    aimCamera();

    Light& eyeLight = lights[0];
    eyeLight.position = camera.position;
    eyeLight.intensity = 1.5f + 0.5f * random01();

    Light& siteLight = lights[1];
    float n = (float)siteGlow.liveCount();
    siteLight.intensity = 2.0f * n / 30.0f + n * random01() / 30.0f;
    return false;
}

bool scene1Update() {
    grubnikBefore.keep(grubnikModel);
    siteGlow.keepPrevious();
    bool finished = step();
    if (!finished) publish();
    return finished;
}

void scene1Render() {
    const float f = views.share(renderBlend);
    const Scene1View v = mix(views.before, views.shown, f);
    showPose(v.view);
    applyProjection();
    applyPosedLight(lights[0], v.eyeLight);
    applyPosedLight(lights[1], v.siteLight);

    traceDraw("clear");
    clearScreen();

    if (v.fade < 1.0f) {
        traceDraw("land");
        landModel.draw(0, 0);
        traceDraw("grubnik");
        if (v.grubnikShown) grubnikBefore.drawBlended(grubnikModel, v.grubnik, f, 0, 0);
        traceDraw("site glow");
        disableLighting();
        enableBlending();
        setDepthWrite(false);
        siteGlow.draw(f);
        setDepthWrite(true);
        enableLighting();
        disableBlending();
    }

    beginOrtho(100.0f);
    disableLighting();
    enableBlending();
    setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    traceDraw("story");
    if (v.story[0] != '\0') printText(storyFont, 6.0f, 92.0f, "%s", v.story);

    traceDraw("fade");
    disableTexturing();
    if (v.fade > 0.0f) {
        gl.Color4f(0.0f, 0.0f, 0.0f, v.fade);
        fillOverlay(100.0f);
    }
    enableTexturing();

    traceDraw("credits");
    if (v.creditLevel > 0.0f) {
        float a = v.creditLevel < 1.0f ? v.creditLevel : 1.0f;
        glowPrint(creditsFont, 50.0f, 20.0f, s1.credits[v.creditPage], a, 1.5f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.5f);
    }

    setBlendFunc(GL_SRC_ALPHA, GL_ONE);
    endOrtho();
    disableBlending();
    enableLighting();
    traceDraw("swap");
    swapScreen();
}
