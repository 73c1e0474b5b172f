// Objects shared between scenes (see shared_objects.h): defined here so that
// every scene links against one copy, whichever scene loads it.
#include "scenes/assets.h"
#include "scenes/shared_objects.h"

#include "archive/archive.h"
#include "gfx/texture_archive.h"

Model landModel;
Model grubnikModel;
Skeleton grubnikSkeleton;
Model telephoneModel;
Handover handover;

void rotateBoneZAboutFirst(Skeleton& skeleton, unsigned bone, float angle) {
    if (bone >= skeleton.boneCount || skeleton.bones[bone].pointCount == 0)
        return;
    skeleton.rotateBone(bone, BONE_Z, skeleton.bones[bone].points[0], angle);
}

void rotateBoneZAboutLast(Skeleton& skeleton, unsigned bone, float angle) {
    if (bone >= skeleton.boneCount || skeleton.bones[bone].pointCount == 0)
        return;
    const Bone& b = skeleton.bones[bone];
    skeleton.rotateBone(bone, BONE_Z, b.points[b.pointCount - 1], angle);
}

void initLineFont(Font& font) {
    initFont(font, TexturePack.getTexture(ASSET_FONT), 5.0f, 5.0f);
    setSpacing(font, 0.55f, 1.0f);
    font.cellWidth = 4.0f;
    font.cellHeight = 4.6f;
}
