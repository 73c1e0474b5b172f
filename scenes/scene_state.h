// Read-only views of the timeline state of scenes 0 to 2, for tests and
// tools. Each scene keeps its state in one module-level record, initialised
// at program start and never reset by start; these return that record.
#pragma once

#include <cstdint>

#include "math/vec.h"
#include "scenes/view.h"

class ParticleSystem;
class Path;

struct Scene0State {
    unsigned phase;            // 0 band opens .. 5 band closes, 6 done
    float band;                // height of each black band, per cent of the window
    char captionSource[40];    // the caption to type
    char captionBuffer[152];   // typed so far
    float typeTimer;           // ms since the last typed character
    float lookBlend;           // share of the glow in the look-at point
    float whiteLevel;          // opacity of the white wash
    Vec3 homePoint;            // look-at point before the glow takes over
    Vec3 lookAt;               // the camera's target
    Vec3 glowDirection;        // unit vector towards the glow's start
    Vec3 eye;                  // the camera's position
    float captionAlpha;        // opacity of the caption (opaque while above 1)
};

// What scene 0's render draws, as an update left it (view.h).
struct Scene0View {
    bool cut;
    float band;
    float whiteLevel;
    float captionAlpha;
    char caption[152];
    ViewPose view;
    LightPose light;           // light 0, at the eye
};

// Scene 1 reports its stages to the trace as phases:
enum {
    SCENE1_BLACK,      // fade >= 1: updates return early
    SCENE1_FADE_IN,    // fade below 1, the camera starts along track 0
    SCENE1_FLIGHT,     // fade 0
    SCENE1_GLOW_DIES,  // track 0 at point 576: the site glow stops respawning
    SCENE1_GRUBNIK,    // track 0 at point 744: the grubnik walks track 1
    SCENE1_HOPPING,    // track 0 at its end: the grubnik hops along +z
    SCENE1_STORY,      // grubnik z > 90: the camera stops turning, the story types
    SCENE1_ENDING,     // grubnik z > 260: fade to black
};

struct Scene1State {
    unsigned stage;            // SCENE1_*, the last stage reported (trace only)
    float fade;                // black overlay opacity; >= 1 holds the picture black
    float creditLevel;         // brightness of the credits page
    float creditStep;          // change of the level per update; 0 when done
    unsigned creditPage;       // 0..4
    char credits[5][128];
    Vec3 lookAtOffset;         // added to the grubnik's position
    Vec3 lookAt;               // the camera's target
    Vec3 hopVelocity;          // units per update
    float squash;              // -0.4 .. 0.4
    float swingAngle;          // accumulated bone swing, radians
    float swingStep;           // per update
    char storySource[436];
    char storyBuffer[420];
    float typeTimer;           // ms
};

// What scene 1's render draws, as an update left it (view.h). The grubnik's
// bone swing is kept beside it (a MeshPose of the model).
struct Scene1View {
    bool cut;
    float fade;
    float creditLevel;
    unsigned creditPage;
    bool grubnikShown;         // the camera's track has reached the grubnik
    char story[420];
    ViewPose view;
    LightPose eyeLight;        // light 0
    LightPose siteLight;       // light 1
    ModelPose grubnik;
};

// Scene 2 reports these phases to the trace:
enum {
    SCENE2_FADE_IN,    // the tube fades in
    SCENE2_TUBE,       // the tube at full strength
    SCENE2_FASTER,     // telephone past z 300: the scroll speeds up
    SCENE2_ENDING,     // telephone past z 400: stars stop renewing, the tube fades out
};

struct Scene2State {
    unsigned phase;            // SCENE2_* (trace only)
    Vec2 bend;                 // sideways amplitude of the tube and the telephone
    float phoneSpeed;          // units per update along z
    float phoneAcceleration;   // added to the speed every update
    uint32_t tubeTexture;
    float tubeAlpha;
    float tubeSpin;            // texture offset across the tube, (0, 1]
    float tubeScroll;          // texture offset along the tube, (0, 1]
    float tubeScrollSpeed;
    float tubeSpinSpeed;
    float fov;                 // the camera's field of view, degrees
};

// What scene 2's render draws, as an update left it (view.h).
struct Scene2View {
    bool cut;
    Vec2 bend;
    float tubeAlpha;
    float tubeSpin;
    float tubeScroll;
    ViewPose view;
    LightPose light;           // light 0, at the origin
    ModelPose telephone;
};

const Scene0State& scene0State();
const ParticleSystem& scene0Glow();
const Scene1State& scene1State();
const Path& scene1Path();
const ParticleSystem& scene1Glow();
const Scene2State& scene2State();
// The records the renders of scenes 0 to 2 draw: the newest (that of the
// last update) and the picture at a share f of it (view.h).
const Scene0View& scene0View();
Scene0View scene0Picture(float f);
const Scene1View& scene1View();
Scene1View scene1Picture(float f);
const Scene2View& scene2View();
Scene2View scene2Picture(float f);
const ParticleSystem& scene2Stars();
