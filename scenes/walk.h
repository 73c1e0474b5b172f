// The hero figure and its walk cycle, shared by scene 3 (which loads the
// figure and walks it out of the telephone) and scene 4 (which walks it up to
// the grubnik and lets it kick).
//
// The figure (ASSET_HERO) is a jointed model whose objects are addressed
// by index; angles are the objects' rotation components in degrees:
//   0        the head, turns about y; 5 and 9 follow it
//   1, 2     the legs, swing about z
//   7, 10    follow leg 2 at half its angle
//   8, 11    follow leg 1 at half its angle
// The figure's own rotation about z carries a body sway of leg 1's angle / 20.
//
// A figure with fewer objects (no content, or a short model) still walks:
// the joints it lacks are kept in stand-ins here, so every timeline that waits
// on the walk runs its course and nothing reads past the model's objects.
//
// walkStepValue is the stride (units per step with the legs together, where
// the step is largest; it shrinks with |cos(leg 2)| as they spread) and sets
// the swing (60 x stride degrees per step); its sign flips at the ends of the
// swing. It starts at 0.12, scene 3 leaves it at -0.12 and scene 4 walks on
// with that value: it is never reset.
#pragma once

#include "math/vec.h"
#include "model/model.h"

enum {
    HERO_HEAD = 0,
    HERO_LEG1 = 1,
    HERO_LEG2 = 2,
    HERO_JOINTS = 12,  // objects 0..11 are addressed
};

extern Model heroModel;      // loaded by scene 3, used again by scene 4
extern float walkStepValue;  // [0.12] the stride; carried from scene 3 into scene 4

// Rotation (degrees) of hero object index: the object's own, or its stand-in
// when the figure has no such object.
Vec3& heroJoint(unsigned index);
// Position of hero object index within the figure, (0, 0, 0) when it has none.
Vec3 heroObjectPosition(unsigned index);

// One step of the walk cycle: moves the figure along its heading (with the
// body sway taken out) by |stride| x |cos(leg 2)|, swings the legs and their
// followers by stride x 60 degrees, turns the stride back past +-45 degrees
// and puts the sway back in.
void walkStep();
