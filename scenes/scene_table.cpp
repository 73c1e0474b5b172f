/*
 * Binds each scene's five callbacks into one constant array indexed by scene number, so code that
 * runs the scenes can call any of them through its row.
 */
#include "scenes/scene_table.h"

#include <iterator>

#include "scenes/scenes.h"

const SceneEntry SceneTable[] = {
    {scene0Load, scene0Unload, scene0Start, scene0Update, scene0Render},
    {scene1Load, scene1Unload, scene1Start, scene1Update, scene1Render},
    {scene2Load, scene2Unload, scene2Start, scene2Update, scene2Render},
    {scene3Load, scene3Unload, scene3Start, scene3Update, scene3Render},
    {scene4Load, scene4Unload, scene4Start, scene4Update, scene4Render},
};
static_assert(std::size(SceneTable) == SCENE_COUNT, "one row per scene");
