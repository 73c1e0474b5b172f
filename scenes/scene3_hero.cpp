// Scene 3, the hero steps out (row 3 of the scene table), and the hero
// figure's walk step, which scene 4 uses again.
//
// On scene 1's fogged land stands scene 2's telephone. The picture fades in,
// the door (telephone object 2, about its y axis) swings open, the hero walks
// out along +z, stops and looks left and right while the door closes and the
// camera swings round, then walks on while the intro types itself at the top
// left; past z = 75 the picture fades to black and the scene ends. At 30
// updates per second the phases start on updates 82, 183, 241, 342 and 713 and
// update returns true on update 795.
//
// Objects: the scene loads only the hero figure (scenes/walk.h); it draws the
// land and the telephone as scenes 1 and 2 loaded them and sets the
// telephone's transform. The telephone's door, when the telephone has no such
// object, is a stand-in joint here so the timeline still runs.
//
// Light 0 rides with the camera and flickers; light 1 is off.
#include "scenes/assets.h"
#include "scenes/scene3_hero.h"
#include "scenes/scene_cameras.h"

#include "gfx/gl.h"

#include <cmath>
#include <cstring>

#include "base/clock.h"
#include "base/trace.h"
#include "archive/archive.h"
#include "gfx/font.h"
#include "gfx/glstate.h"
#include "gfx/view.h"
#include "gfx/lights.h"
#include "math/camera.h"
#include "scenes/scenes.h"
#include "scenes/shared_objects.h"
#include "scenes/walk.h"

Model heroModel;
float walkStepValue = 0.12f;
Scene3State scene3;

const char scene3Intro[] = "The legendary ninja master\nZanthor has come to save\nthe world.";

namespace {

enum { SCENE_NUMBER = 3, TELEPHONE_DOOR = 2 };

// Joints the loaded figure or telephone lacks (no content, short model).
Vec3 heroStandIns[HERO_JOINTS];
Vec3 doorStandIn;

Font introFont;  // ASSET_FONT, set up by start
ViewPair<Scene3View> views;

Scene3View mixViews(const Scene3View& a, const Scene3View& b, float f) {
    Scene3View v = b;
    v.fade = mix(a.fade, b.fade, f);
    v.view = mix(a.view, b.view, f);
    v.light = mix(a.light, b.light, f);
    v.telephone = mix(a.telephone, b.telephone, f);
    v.hero = mix(a.hero, b.hero, f);
    return v;
}

Vec3& doorRotation() {
    return TELEPHONE_DOOR < telephoneModel.objectCount ? telephoneModel.objects[TELEPHONE_DOOR].rotation
                                                        : doorStandIn;
}

void setPhase(unsigned phase) {
    scene3.phase = phase;
    tracePhase(SCENE_NUMBER, phase);
}

// Phase 4's typing: after the first 75 ms one character per update, and a
// pause of five updates after each line feed. The timer is never reset by a
// typed character.
void typeIntro() {
    if (scene3.typeTimer > 75.0f) {
        size_t n = std::strlen(scene3.introBuffer);
        char c = scene3Intro[n];
        if (c != '\0') {
            scene3.introBuffer[n] = c;
            scene3.introBuffer[n + 1] = '\0';
            if (c == '\n') scene3.typeTimer = -75.0f;
        }
    } else {
        scene3.typeTimer += framePeriod;
    }
}

// The legs and the joints that follow them back to rest; the head keeps its turn.
void restLegs() {
    heroJoint(HERO_LEG1) = Vec3(0.0f);
    heroJoint(HERO_LEG2) = Vec3(0.0f);
    heroJoint(7).z = 0.0f;
    heroJoint(8).z = 0.0f;
    heroJoint(10).z = 0.0f;
    heroJoint(11).z = 0.0f;
}

}  // namespace

const Scene3View& scene3View() { return views.shown; }
Scene3View scene3Picture(float f) { return mixViews(views.before, views.shown, views.share(f)); }

Vec3& heroJoint(unsigned index) {
    return index < heroModel.objectCount ? heroModel.objects[index].rotation : heroStandIns[index];
}

Vec3 heroObjectPosition(unsigned index) {
    return index < heroModel.objectCount ? heroModel.objects[index].position : Vec3(0.0f);
}

void walkStep() {
    Model& figure = heroModel;
    Vec3& leg1 = heroJoint(HERO_LEG1);
    Vec3& leg2 = heroJoint(HERO_LEG2);
    float w = walkStepValue;

    // Heading with the body sway taken out, so the sway does not bend the path.
    Vec3 d(-1.0f, 0.0f, 0.0f);
    figure.rotation.z -= leg1.z / 20.0f;
    d.rotateX(degToRad(figure.rotation.x));
    d.rotateZ(degToRad(figure.rotation.z));
    d.rotateY(degToRad(figure.rotation.y));
    d.x = -d.x;
    figure.position += d * (std::fabs(w) * std::fabs(fcos(degToRad(leg2.z))));

    leg1.z += w * 60.0f;
    if (leg1.z > 45.0f || leg1.z < -45.0f) walkStepValue = -w;
    leg2.z = -leg1.z;
    heroJoint(7).z = leg2.z / 2.0f;
    heroJoint(10).z = leg2.z / 2.0f;
    heroJoint(8).z = leg1.z / 2.0f;
    heroJoint(11).z = leg1.z / 2.0f;
    figure.rotation.z += leg1.z / 20.0f;
}

void scene3Load() { heroModel.load(ASSET_HERO); }

void scene3Unload() { heroModel.free(); }

void scene3Start() {
    enableCulling();
    enableDepthTest();
    disableBlending();
    enableTexturing();
    enableAlphaTest();
    setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    enableLighting();
    enableFog();

    setClearColor(0.1f, 0.1f, 0.2f, 1.0f);
    setFog(0.33f, 25.0f, 250.0f);

    resetCamera();
    camera.nearPlane = 0.75f;
    camera.farPlane = 250.0f;
    setTarget(&scene3.lookAt);
    applyProjection();

    Light& light = lights[0];
    enableLight(light);
    resetLight(light);
    light.diffuse = Color4(0.75f, 0.75f, 0.75f, 1.0f);
    light.ambient = Color4(0.25f, 0.25f, 0.25f, 1.0f);
    light.specular = Color4(0.25f, 0.25f, 0.25f, 1.0f);
    disableLight(lights[1]);

    initLineFont(introFont);

    telephoneModel.position = Vec3(0.0f, 2.25f, SCENE3_CAMERA.startZ);  // the hero starts inside
    telephoneModel.rotation = Vec3(0.0f);
    heroModel.position = Vec3(0.0f, 0.0f, SCENE3_CAMERA.startZ);
    heroModel.rotation = Vec3(0.0f, -90.0f, 0.0f);
    scene3.cameraOffset = SCENE3_CAMERA.startOffset();
    views.cut();
}

bool scene3Update() {
    switch (scene3.phase) {
    case SCENE3_FADE_IN:
        if (scene3.fade > 0.0f)
            scene3.fade -= 0.025f;
        else
            setPhase(SCENE3_DOOR_OPENS);
        break;
    case SCENE3_DOOR_OPENS: {
        Vec3& door = doorRotation();
        if (door.y > -90.0f)
            door.y -= SCENE3_CAMERA.doorStep;
        else
            setPhase(SCENE3_WALK_OUT);
        break;
    }
    case SCENE3_WALK_OUT:
        if (heroModel.position.z > SCENE3_CAMERA.walkOutZ) setPhase(SCENE3_LOOK_AROUND);
        break;
    case SCENE3_LOOK_AROUND: {
        Vec3& head = heroJoint(HERO_HEAD);
        head.y += scene3.headStep;
        if (head.y > 60.0f || head.y < -60.0f) scene3.headStep = -scene3.headStep;
        heroJoint(5).y = head.y;
        heroJoint(9).y = head.y;
        scene3.cameraOffset += SCENE3_CAMERA.swing();
        Vec3& door = doorRotation();
        if (door.y >= 0.0f)
            setPhase(SCENE3_WALK_ON);
        else
            door.y += SCENE3_CAMERA.doorStep;
        break;
    }
    case SCENE3_WALK_ON:
        typeIntro();
        if (heroModel.position.z > SCENE3_CAMERA.walkOnZ) setPhase(SCENE3_FADE_OUT);
        break;
    case SCENE3_FADE_OUT:
        if (scene3.fade >= 2.0f) {
            restLegs();
            return true;
        }
        scene3.fade += 0.025f;
        break;
    }

    if (scene3.phase == SCENE3_WALK_OUT || scene3.phase == SCENE3_WALK_ON || scene3.phase == SCENE3_FADE_OUT)
        walkStep();
    scene3.lookAt = heroModel.position + SCENE3_CAMERA.look();
    camera.position = heroModel.position + scene3.cameraOffset;
    aimCamera();

    Light& light = lights[0];
    light.position = camera.position;
    light.intensity = 1.5f + 0.5f * random01();

    Scene3View v;
    v.fade = scene3.fade;
    memcpy(v.intro, scene3.introBuffer, sizeof v.intro);
    v.view = cameraPose();
    v.light = lightPose(light);
    v.telephone = modelPose(telephoneModel, TELEPHONE_DOOR + 1);
    v.hero = modelPose(heroModel, HERO_JOINTS);
    views.publish(v);
    handover.lastView = v.view;
    return false;
}

void scene3Render() {
    const Scene3View v = mixViews(views.before, views.shown, views.share(renderBlend));
    showPose(v.view);
    applyProjection();
    applyPosedLight(lights[0], v.light);

    traceDraw("clear");
    clearScreen();
    if (v.fade < 1.0f) {
        traceDraw("land");
        landModel.draw(0, 0);
        traceDraw("telephone");
        drawPosed(telephoneModel, v.telephone, 0, 1);
        disableLighting();
        drawPosed(telephoneModel, v.telephone, 1, 1);
        enableLighting();
        drawPosed(telephoneModel, v.telephone, 2, 1);
        traceDraw("hero");
        drawPosed(heroModel, v.hero, 0, 0);
    }

    traceDraw("overlay");
    beginOrtho(100.0f);
    disableLighting();
    enableBlending();
    if (v.intro[0] != '\0') printText(introFont, 6.0f, 92.0f, "%s", v.intro);
    if (v.fade > 0.0f) {
        disableTexturing();
        gl.Color4f(0.0f, 0.0f, 0.0f, v.fade);
        fillOverlay(100.0f);
        enableTexturing();
    }
    endOrtho();
    disableBlending();
    enableLighting();
    traceDraw("swap");
    swapScreen();
}
