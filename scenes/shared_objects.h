// Objects that outlive their scene. Scene 1 loads the land, the grubnik and
// its skeleton, scene 2 the telephone; all four stay loaded for the whole
// run, and the later scenes draw and animate them as those scenes left them
// (scene 3: land and telephone; scene 4: grubnik and its skeleton).
//
// The loading scene owns each object: it fills it in its load step and frees
// it in its unload step. Other scenes only set transforms and draw.
#pragma once

#include "gfx/font.h"
#include "model/model.h"
#include "model/skeleton.h"
#include "scenes/view.h"

extern Model landModel;          // ASSET_LAND, scene 1
extern Model grubnikModel;       // ASSET_GRUBNIK, scene 1
extern Skeleton grubnikSkeleton; // ASSET_GRUBNIK_BONES, bound to grubnikModel by scene 1
extern Model telephoneModel;     // ASSET_TELEPHONE, scene 2

// What one scene leaves for a later one besides the objects above (and the
// hero's stride, walkStepValue in walk.h).
struct Handover {
    // The view the last update of scene 3 aimed the camera with: scene 4's
    // first update sends its lamps under it, as every later one sends them
    // under the view of the update before.
    ViewPose lastView;
};
extern Handover handover;

// Bone rotations about one end of the bone, the two pivots the grubnik's
// swing uses: bone 0 turns about its last point, bone 1 about its first.
// A bone the skeleton does not have (no content) is left alone, as is a bone
// without points.
void rotateBoneZAboutFirst(Skeleton& skeleton, unsigned bone, float angle);
void rotateBoneZAboutLast(Skeleton& skeleton, unsigned bone, float angle);

// The font of the typed lines (scene 1's story, scene 3's intro, scene 4's
// dialogue): ASSET_FONT from the texture pack, started at 5 x 5 cells and
// then set to 4 x 4.6 with character spacing 0.55; white, aligned left and
// top (the font's defaults).
void initLineFont(Font& font);
