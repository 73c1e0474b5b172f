// Scene 3, the hero steps out: its timeline state, one record.
//
// The record holds its program-start values from the first instruction on;
// start does not reset them (each scene plays once per run). Tests that play
// the scene again assign a fresh Scene3State.
#pragma once

#include "math/vec.h"
#include "scenes/view.h"

enum {
    SCENE3_FADE_IN = 0,     // the black overlay lifts
    SCENE3_DOOR_OPENS = 1,  // the telephone's door swings to -90 degrees
    SCENE3_WALK_OUT = 2,    // the hero walks out, up to z = 36
    SCENE3_LOOK_AROUND = 3, // head turns, the door closes, the camera swings
    SCENE3_WALK_ON = 4,     // the hero walks on to z = 75, the intro types
    SCENE3_FADE_OUT = 5,    // to black, then the scene ends
};

// The introduction of the hero, typed at the top left during phase 4.
extern const char scene3Intro[];

struct Scene3State {
    unsigned phase = SCENE3_FADE_IN;
    float fade = 2.0f;            // black overlay opacity; >= 1 hides the 3D picture
    float headStep = -2.4f;       // head turn per update in phase 3, degrees; flips at +-60
    Vec3 cameraOffset = Vec3(0.0f);  // camera position relative to the figure (start sets it)
    Vec3 lookAt = Vec3(0.0f);     // the camera's target
    char introBuffer[348] = {0};  // the part of the intro typed so far
    float typeTimer = 0.0f;       // milliseconds
};

extern Scene3State scene3;

// What scene 3's render draws, as an update left it (view.h).
struct Scene3View {
    bool cut;
    float fade;
    char intro[348];
    ViewPose view;
    LightPose light;     // light 0, at the eye
    ModelPose telephone; // with its door (object 2)
    ModelPose hero;      // with its joints
};
// The newest record, and the picture at a share f of it.
const Scene3View& scene3View();
Scene3View scene3Picture(float f);  // the scene's state, for the scene and for tests
