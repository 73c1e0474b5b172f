// The cameras of scenes 1 and 3 as data. The scenes move their cameras by
// these numbers, and the content generator takes them to know where the
// cameras go over the land (the ground's maps are as fine as the cameras
// see them).
#pragma once

#include "math/vec.h"

// Scene 1: the camera rides track 0 of the flight path and looks at a point
// above the grubnik (track 1), which then hops off along a straight line.
struct FlightCamera {
    float trackStep;         // track 0 points an update once the picture is in
    float grubnikPoint;      // track 0's point where the grubnik shows and walks
    float grubnikStep;       // track 1 points an update from then on
    float lookHeight;        // the gaze above the grubnik during the flight,
    float followLookHeight;  // lowered to this, half a unit an update, from grubnikPoint
    float hopHeading;        // degrees from +z towards +x of the hop
    float storyZ;            // past this z of the hop the camera stops turning
    float endZ;              // past this z the picture fades out
};
constexpr FlightCamera SCENE1_CAMERA = {0.5f, 744.0f, 1.0f, 10.0f, 2.0f, 5.0f, 90.0f, 260.0f};

// Scene 3: the camera keeps an offset from the hero, who stands at startZ
// through the fade-in and the door opening, steps out to walkOutZ, looks
// round while the offset swings by swingStep an update (until the door has
// closed), then walks on to walkOnZ; the camera looks at a point lookHeight
// above the hero.
struct HeroCamera {
    float startZ;
    float walkOutZ;
    float walkOnZ;
    float offset[3];     // camera minus hero at the start
    float swingStep[3];  // added to the offset each update of the look round
    float lookHeight;
    float doorStep;      // degrees an update the door turns (to -90 and back)

    Vec3 startOffset() const { return Vec3(offset[0], offset[1], offset[2]); }
    Vec3 swing() const { return Vec3(swingStep[0], swingStep[1], swingStep[2]); }
    Vec3 look() const { return Vec3(0.0f, lookHeight, 0.0f); }
};
constexpr HeroCamera SCENE3_CAMERA = {30.0f, 36.0f, 75.0f, {-8.0f, 3.0f, 10.0f}, {0.106f, -0.004f, -0.04f}, 2.0f, 0.9f};
