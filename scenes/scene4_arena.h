// Scene 4, the arena showdown: its objects and its timeline state.
//
// The state record holds its program-start values from the first
// instruction on; start does not reset it (each scene plays once per run).
// Tests that play the scene again assign a fresh Scene4State.
#pragma once

#include "fx/particles.h"
#include "math/vec.h"
#include "model/model.h"
#include "model/path.h"
#include "scenes/dialogue.h"
#include "scenes/view.h"

enum {
    SCENE4_TITLES_IN = 0,      // the title cards slide together
    SCENE4_TITLES_SHOW = 1,    // the title fade falls to 0: cards fully opaque
    SCENE4_TITLES_WAIT = 2,    // 2.5 s; then the corner glows restart
    SCENE4_TITLES_OUT = 3,     // the cards fade out
    SCENE4_GLOWS_FILL = 4,     // the lamps circle until all glows are full
    SCENE4_APPROACH = 5,       // camera track 0; the hero walks up to the grubnik
    SCENE4_LINE1 = 6,          // "Your time has come evil one."
    SCENE4_TURN = 7,           // camera track 1, turning to the grubnik
    SCENE4_LINE2 = 8,          // the grubnik chomps: "EAT ... EAT ... EAT"
    SCENE4_LINE3 = 9,          // the hero's threat
    SCENE4_KICK = 10,          // the flying kick, up to x = -4
    SCENE4_KNOCKOUT = 11,      // the grubnik flies out of the arena
    SCENE4_LINE4 = 12,         // the last line; the scene ends when it has faded
};

enum {
    ARENA_FACETED = 3,      // arena object given flat normals at load
    ARENA_TRANSLUCENT = 4,  // arena object drawn blended, without depth writes
    ARENA_OBJECTS = 6,      // objects 0..5
    CORNER_COUNT = 4,
    GLOW_PARTICLES = 250,   // per corner glow
};

extern Model arenaModel;                      // ASSET_ARENA
extern Path arenaPath;                        // ASSET_ARENA_PATH: track 0 the approach, 1 the turn
extern ParticleSystem cornerGlows[CORNER_COUNT];
extern const Color4 lampColors[CORNER_COUNT];
const unsigned FIGURE_LIGHT = 4;              // lights[4]: the hero and the grubnik only

struct Scene4State {
    unsigned phase = SCENE4_TITLES_IN;
    float waitTimer = 0.0f;          // milliseconds, phase 2
    unsigned pathTrack = 0;          // camera track in use
    float lookBlend = 0.0f;          // weight of the second point of the look-at blend
    Vec3 lookStart = Vec3(0.0f);     // first point of the blend (start sets it)
    Vec3 lookAt = Vec3(0.0f);        // the camera's target (start sets it)
    float grubnikBoneAngle = 0.0f;   // accumulated swing in phase 8, radians
    float grubnikBoneStep = 0.05235987f;  // pi/60; flips at the ends of the swing
    float grubnikRise = 1.5f;        // vertical speed in phase 11, units per update
    float titleFade = 2.0f;          // cards drawn with alpha 1 - fade while it is below 1
    Vec3 cornerPoints[CORNER_COUNT] = {Vec3(9.25f, 4.0f, 9.25f), Vec3(9.25f, 4.0f, -9.25f),
                                       Vec3(-9.25f, 4.0f, -9.25f), Vec3(-9.25f, 4.0f, 9.25f)};
    Vec3 eye = Vec3(0.0f);           // the camera's position (start's reset camera at first)
};

extern Scene4State scene4;

// What scene 4's render draws, as an update left it (view.h).
struct Scene4View {
    bool cut;
    ViewPose view;                   // the camera of this update
    ViewPose lampView;               // the view the lights are sent under: the update before's
    LightPose lamps[CORNER_COUNT];   // lights 0..3
    LightPose figure;                // light 4
    ModelPose hero;                  // with its joints
    ModelPose grubnik;
    float titleFade;
    TitleCards titles;
    DialogueState line;
};
// The newest record, and the picture at a share f of it.
const Scene4View& scene4View();
Scene4View scene4Picture(float f);

// Gives an object one normal per face, the unit normal of the face's plane
// ((b - a) x (c - a)), shared by its three corners; a face without area gets
// the zero normal, as the model loader gives such faces no normal.
void makeFlatNormals(ModelObject& object);
