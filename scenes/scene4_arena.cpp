// Scene 4, the arena showdown (row 4 of the scene table, the last scene).
//
// In an arena lit by four coloured lamps at its corners (lights 0..3) the
// hero of scene 3 faces the grubnik of scene 1. Title cards slide together,
// hold and fade (scenes/dialogue.h); the corner glows restart and the lamps
// circle the arena until every glow is full; the camera flies track 0 of
// ASSET_ARENA_PATH while the hero walks up, the two exchange four lines, the
// grubnik chomps (its two bones swing), the hero kicks and the grubnik is
// knocked high out of the arena. When the last line has faded, update returns
// true and the shell ends the program.
//
// Lights: the lamps light the arena; the figure light (light 4) lights only
// the hero and the grubnik, with the average colours of the four lamps and
// their average intensity. The lamps and the figure light are sent under the
// previous update's view (for the first update, scene 3's last: handover in
// shared_objects.h), and the figure light sits where the camera stood then;
// the render sends them from the record its update published.
//
// Objects: the arena, its camera path and the four glows belong to this scene;
// the hero (scenes/walk.h) and the grubnik with its skeleton
// (scenes/shared_objects.h) are used as scenes 3 and 1 left them, and start
// sets their transforms. Missing content (an empty arena or path, a short
// figure) draws nothing and counts as a finished path track; the timeline
// still runs to its end.
#include "scenes/assets.h"
#include "scenes/scene4_arena.h"

#include "gfx/gl.h"

#include <initializer_list>
#include <new>

#include "base/clock.h"
#include "base/trace.h"
#include "archive/archive.h"
#include "gfx/texture_archive.h"
#include "gfx/glstate.h"
#include "gfx/view.h"
#include "gfx/lights.h"
#include "math/camera.h"
#include "scenes/dialogue.h"
#include "scenes/scenes.h"
#include "scenes/shared_objects.h"
#include "scenes/walk.h"

Model arenaModel;
Path arenaPath;
ParticleSystem cornerGlows[CORNER_COUNT];
const Color4 lampColors[CORNER_COUNT] = {
    Color4(0.35f, 0.8f, 0.8f, 1.0f),
    Color4(0.5f, 0.3f, 0.9f, 1.0f),
    Color4(0.8f, 0.6f, 0.3f, 1.0f),
    Color4(0.8f, 0.25f, 0.5f, 1.0f),
};
Scene4State scene4;

namespace {

enum { SCENE_NUMBER = 4 };

const float CORNER_TURN = 3.141592f / 100.0f;  // per update while a glow fills
const float SWING_LIMIT = -0.6283184f;         // -pi/5, the low end of the chomp

ViewPair<Scene4View> views;
MeshPose grubnikBefore;   // the grubnik's chomp as the update before left it
unsigned shownTrack = 0;  // the camera track of the last record

Scene4View mixViews(const Scene4View& a, const Scene4View& b, float f) {
    Scene4View v = b;
    v.view = mix(a.view, b.view, f);
    v.lampView = mix(a.lampView, b.lampView, f);
    for (unsigned i = 0; i < CORNER_COUNT; i++) v.lamps[i] = mix(a.lamps[i], b.lamps[i], f);
    v.figure = mix(a.figure, b.figure, f);
    v.hero = mix(a.hero, b.hero, f);
    v.grubnik = mix(a.grubnik, b.grubnik, f);
    v.titleFade = mix(a.titleFade, b.titleFade, f);
    v.titles.hero = mix(a.titles.hero, b.titles.hero, f);
    v.titles.versus = mix(a.titles.versus, b.titles.versus, f);
    v.titles.villain = mix(a.titles.villain, b.titles.villain, f);
    // A line fades within itself; a new line starts as it is.
    if (a.line.source == b.line.source) v.line.hold = mix(a.line.hold, b.line.hold, f);
    return v;
}

void setPhase(unsigned phase) {
    scene4.phase = phase;
    tracePhase(SCENE_NUMBER, phase);
}

Vec3 heroHead() { return heroModel.position + heroObjectPosition(HERO_HEAD); }

Vec3 grubnikHead() {
    Vec3 head = grubnikModel.objectCount > 0 ? grubnikModel.objects[0].position : Vec3(0.0f);
    return grubnikModel.position + head;
}

// The track in use is at its end; a track the path lacks counts as ended.
bool trackAtEnd() {
    if (scene4.pathTrack >= arenaPath.trackCount) return true;
    const PathTrack& t = arenaPath.tracks[scene4.pathTrack];
    return t.position >= (float)t.pointCount - 1.0f;
}

void advanceTrack(float delta) {
    if (scene4.pathTrack < arenaPath.trackCount) arenaPath.advance(scene4.pathTrack, delta);
}

Vec3 blendLook(const Vec3& target) {
    return scene4.lookStart * (1.0f - scene4.lookBlend) + target * scene4.lookBlend;
}

// Phase 5: the camera flies track 0; the hero walks until it stands past
// x = 3.2 with its legs together, then the gaze moves to its head.
void approach() {
    if (trackAtEnd()) {
        scene4.lookStart = heroHead();
        scene4.lookBlend = 0.0f;
        scene4.pathTrack = 1;
        setPhase(SCENE4_LINE1);
        startLine(dialogueLine1, dialogueArt.heroPortrait, 10.0f, 25.0f);
    }
    advanceTrack(0.5f);
    float leg1 = heroJoint(HERO_LEG1).z;
    if (heroModel.position.x >= 3.2f || leg1 <= -3.0f || leg1 >= 3.0f)
        walkStep();
    else if (scene4.lookBlend < 1.0f)
        scene4.lookBlend += 0.025f;
    scene4.lookAt = blendLook(heroHead());
}

// Phase 7: the camera flies track 1 and turns to the grubnik's head.
void turnToGrubnik() {
    if (trackAtEnd()) {
        setPhase(SCENE4_LINE2);
        startLine(dialogueLine2, dialogueArt.villainPortrait, 10.0f, 75.0f);
    }
    advanceTrack(0.5f);
    if (scene4.lookBlend < 1.0f) scene4.lookBlend += 0.005f;
    scene4.lookAt = blendLook(grubnikHead());
}

// Phase 8: the grubnik's chomp, scene 1's swing at pi/60 per update.
void swingGrubnik() {
    float step = scene4.grubnikBoneStep;
    scene4.grubnikBoneAngle += step;
    rotateBoneZAboutLast(grubnikSkeleton, 0, step);
    rotateBoneZAboutFirst(grubnikSkeleton, 1, -step);
    if (scene4.grubnikBoneAngle > 0.0f || scene4.grubnikBoneAngle < SWING_LIMIT)
        scene4.grubnikBoneStep = -scene4.grubnikBoneStep;
}

// Phase 11: the hero lands, the grubnik flies up and away.
void knockOut() {
    Vec3& leg1 = heroJoint(HERO_LEG1);
    if (leg1.z > 0.0f)
        leg1.z -= 8.0f;
    else
        leg1.z = 0.0f;
    heroJoint(HERO_LEG2).z = -leg1.z;
    if (heroModel.position.y > 0.0f)
        heroModel.position.y -= 0.082f;
    else
        heroModel.position.y = 0.0f;
    grubnikModel.position.y += scene4.grubnikRise;
    scene4.grubnikRise -= 0.042f;
    grubnikModel.position.x += 0.15f;
    if (grubnikModel.position.y < -100.0f) {
        setPhase(SCENE4_LINE4);
        startLine(dialogueLine4, dialogueArt.heroPortrait, 10.0f, 75.0f);
        dialogue.hold = 5.0f;
    }
}

// Lamps, glows and camera, after every update's phase step.
void tail() {
    bool allFull = true;
    for (unsigned i = 0; i < CORNER_COUNT; i++) {
        // An idle glow (dead == capacity) wraps liveCount round: it counts as full.
        if (cornerGlows[i].liveCount() < cornerGlows[i].capacity) {
            allFull = false;
            scene4.cornerPoints[i].rotateY(CORNER_TURN);
        }
    }
    if (allFull && scene4.phase == SCENE4_GLOWS_FILL) setPhase(SCENE4_APPROACH);

    Scene4View v;
    v.lampView = handover.lastView;  // the lights go under the view before
    Light& figure = lights[FIGURE_LIGHT];
    figure.intensity = 0.0f;
    for (unsigned i = 0; i < CORNER_COUNT; i++) {
        Light& lamp = lights[i];
        ParticleSystem& glow = cornerGlows[i];
        lamp.position = scene4.cornerPoints[i];
        glow.emitterPosition = scene4.cornerPoints[i];
        if (!glow.isFinished()) {
            float fill = (float)glow.liveCount() / 250.0f;
            lamp.intensity = fill * 2.0f + random01() * fill * 0.5f;
        }
        v.lamps[i] = lightPose(lamp);
        glow.update();
        figure.intensity += lamp.intensity;
    }
    figure.intensity /= 4.0f;
    figure.position = scene4.eye;
    v.figure = lightPose(figure);

    if (scene4.pathTrack < arenaPath.trackCount) scene4.eye = arenaPath.pointAt(scene4.pathTrack);
    camera.position = scene4.eye;
    aimCamera();

    v.view = cameraPose();
    v.hero = modelPose(heroModel, HERO_JOINTS);
    v.grubnik = modelPose(grubnikModel, 0);
    v.titleFade = scene4.titleFade;
    v.titles = titleCards;
    v.line = dialogue;
    if (scene4.pathTrack != shownTrack) views.cut();  // the camera jumps to the other track
    shownTrack = scene4.pathTrack;
    views.publish(v);
    handover.lastView = v.view;
}

}  // namespace

const Scene4View& scene4View() { return views.shown; }
Scene4View scene4Picture(float f) { return mixViews(views.before, views.shown, views.share(f)); }

void makeFlatNormals(ModelObject& object) {
    Vec3* normals = new (std::nothrow) Vec3[object.faceCount];
    if (!normals) return;
    for (uint32_t f = 0; f < object.faceCount; f++) {
        ModelFace& face = object.faces[f];
        const Vec3& a = *face.vertex[0];
        const Vec3& b = *face.vertex[1];
        const Vec3& c = *face.vertex[2];
        Vec3 n = cross(b - a, c - a);
        float length = n.length();
        normals[f] = length > 0.0f ? n / length : Vec3(0.0f);
        face.normal[0] = face.normal[1] = face.normal[2] = &normals[f];
    }
    delete[] object.normals;
    object.normals = normals;
}

void scene4Load() {
    arenaModel.load(ASSET_ARENA);
    if (ARENA_TRANSLUCENT < arenaModel.objectCount) {
        Material* m = arenaModel.objects[ARENA_TRANSLUCENT].material;
        if (m) {
            m->ambient.a = 0.0f;
            m->diffuse.a = 0.6f;
            m->specular.a = 0.9f;
        }
    }
    if (ARENA_FACETED < arenaModel.objectCount) makeFlatNormals(arenaModel.objects[ARENA_FACETED]);
    arenaPath.load(ASSET_ARENA_PATH);
    for (unsigned i = 0; i < CORNER_COUNT; i++) cornerGlows[i].allocate(GLOW_PARTICLES);
}

void scene4Unload() {
    arenaModel.free();
    arenaPath.release();
    for (unsigned i = 0; i < CORNER_COUNT; i++) cornerGlows[i].release();
}

void scene4Start() {
    enableCulling();
    enableDepthTest();
    disableFog();
    enableTexturing();
    enableAlphaTest();
    setBlendFunc(GL_SRC_ALPHA, GL_ONE);
    enableLighting();

    setAmbient(0.0f, 0.0f, 0.0f, 0.0f);
    setClearColor(0.0f, 0.0f, 0.0f, 0.5f);

    resetCamera();
    camera.nearPlane = 1.5f;
    camera.farPlane = 500.0f;
    applyProjection();
    views.cut();
    shownTrack = scene4.pathTrack;

    scene4.lookAt = scene4.lookStart = Vec3(0.0f, 1.5f, 0.0f);
    setTarget(&scene4.lookAt);

    grubnikModel.position = Vec3(-8.0f, 3.6f, 0.0f);
    grubnikModel.rotation = Vec3(0.0f);
    grubnikModel.scale = Vec3(1.0f);
    heroModel.position = Vec3(8.0f, 0.0f, 0.0f);
    heroModel.rotation = Vec3(0.0f, 180.0f, 0.0f);
    heroModel.scale = Vec3(1.0f);

    Light& figure = lights[FIGURE_LIGHT];
    figure.ambient = figure.diffuse = figure.specular = Color4(0.0f);

    uint32_t plasma = TexturePack.getTexture(ASSET_PLASMA);
    for (unsigned i = 0; i < CORNER_COUNT; i++) {
        const Color4& lamp = lampColors[i];
        Light& light = lights[i];
        enableLight(light);
        resetLight(light);
        light.ambient = lamp * 0.1f;
        light.diffuse = lamp * 0.6f;
        light.specular = lamp * 0.9f;
        light.constantAttenuation = 0.9f;
        light.linearAttenuation = 0.1f;
        light.intensity = 0.0f;
        applyLight(light);

        ParticleSystem& glow = cornerGlows[i];
        glow.setStartColor(1.5f * lamp.r, 1.5f * lamp.g, 1.5f * lamp.b, 1.5f * lamp.a);
        glow.setEmitRadius(0.75f);
        glow.setSpeedSpread(1.5f);
        glow.setAttraction(0.075f);
        glow.setColorChange(0.0f, 0.0f, 0.0f, -3.0f);
        glow.setColorChangeSpread(0.0f, 0.0f, 0.0f, 0.0f);
        glow.setup(plasma, PARTICLE_RESPAWN, 0.5f, 50.0f);  // idle until phase 2 restarts it

        figure.ambient += light.ambient;
        figure.diffuse += light.diffuse;
        figure.specular += light.specular;
    }
    for (Color4* c : {&figure.ambient, &figure.diffuse, &figure.specular}) {
        c->r /= 4.0f;
        c->g /= 4.0f;
        c->b /= 4.0f;
    }

    setupDialogueArt();
}

bool scene4Update() {
    grubnikBefore.keep(grubnikModel);
    for (unsigned i = 0; i < CORNER_COUNT; i++) cornerGlows[i].keepPrevious();
    switch (scene4.phase) {
    case SCENE4_TITLES_IN:
        titleStep(scene4.titleFade);
        if (titleCards.versus.y > 50.0f) setPhase(SCENE4_TITLES_SHOW);
        break;
    case SCENE4_TITLES_SHOW:
        if (scene4.titleFade > 0.0f)
            scene4.titleFade -= 0.025f;
        else
            setPhase(SCENE4_TITLES_WAIT);
        break;
    case SCENE4_TITLES_WAIT:
        if (scene4.waitTimer > 2500.0f) {
            for (unsigned i = 0; i < CORNER_COUNT; i++) cornerGlows[i].restart();
            scene4.waitTimer = 0.0f;
            setPhase(SCENE4_TITLES_OUT);
        } else {
            scene4.waitTimer += framePeriod;
        }
        break;
    case SCENE4_TITLES_OUT:
        if (scene4.titleFade >= 1.0f)
            setPhase(SCENE4_GLOWS_FILL);
        else
            scene4.titleFade += 0.025f;
        break;
    case SCENE4_GLOWS_FILL:
        break;  // the tail ends this phase once every glow is full
    case SCENE4_APPROACH:
        approach();
        break;
    case SCENE4_LINE1:
        if (advanceDialogue()) setPhase(SCENE4_TURN);
        break;
    case SCENE4_TURN:
        turnToGrubnik();
        break;
    case SCENE4_LINE2:
        swingGrubnik();
        if (advanceDialogue()) {
            rotateBoneZAboutLast(grubnikSkeleton, 0, -scene4.grubnikBoneAngle);
            rotateBoneZAboutFirst(grubnikSkeleton, 1, scene4.grubnikBoneAngle);
            setPhase(SCENE4_LINE3);
            startLine(dialogueLine3, dialogueArt.heroPortrait, 10.0f, 75.0f);
        }
        break;
    case SCENE4_LINE3:
        if (advanceDialogue()) {
            heroJoint(HERO_LEG1).z = 80.0f;
            heroJoint(HERO_LEG2).z = -80.0f;
            setPhase(SCENE4_KICK);
        }
        break;
    case SCENE4_KICK:
        heroModel.position += Vec3(-1.0f, 0.33f, 0.0f) / 5.0f;
        if (heroModel.position.x < -4.0f) setPhase(SCENE4_KNOCKOUT);
        break;
    case SCENE4_KNOCKOUT:
        knockOut();
        [[fallthrough]];
    case SCENE4_LINE4:
        if (advanceDialogue()) return true;  // the end of the demo: no tail
        break;
    }
    tail();
    return false;
}

void scene4Render() {
    const float f = views.share(renderBlend);
    const Scene4View v = mixViews(views.before, views.shown, f);
    Light& figure = lights[FIGURE_LIGHT];
    loadPoseView(v.lampView);
    for (unsigned i = 0; i < CORNER_COUNT; i++) applyPosedLight(lights[i], v.lamps[i]);
    applyPosedLight(figure, v.figure);
    showPose(v.view);
    applyProjection();

    traceDraw("clear");
    clearScreen();

    for (unsigned i = 0; i < CORNER_COUNT; i++) disableLight(lights[i]);
    enableLight(figure);
    traceDraw("hero");
    drawPosed(heroModel, v.hero, 0, 0);
    traceDraw("grubnik");
    grubnikBefore.drawBlended(grubnikModel, v.grubnik, f, 0, 0);
    disableLight(figure);
    for (unsigned i = 0; i < CORNER_COUNT; i++) enableLight(lights[i]);

    traceDraw("arena");
    for (unsigned k : {0u, 1u, 2u, 3u, 5u}) arenaModel.draw(k, 1);

    enableBlending();
    setDepthWrite(false);
    setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    traceDraw("arena translucent");
    arenaModel.draw(ARENA_TRANSLUCENT, 1);
    setBlendFunc(GL_SRC_ALPHA, GL_ONE);
    disableLighting();
    traceDraw("corner glows");
    for (unsigned i = 0; i < CORNER_COUNT; i++) cornerGlows[i].draw(f);

    beginOrtho(100.0f);
    traceDraw("title cards");
    if (v.titleFade < 1.0f) drawTitleCards(v.titles, 1.0f - v.titleFade);
    setDepthWrite(true);
    traceDraw("dialogue");
    drawDialogue(v.line);
    endOrtho();

    enableLighting();
    disableBlending();
    traceDraw("swap");
    swapScreen();
}
