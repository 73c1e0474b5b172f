// The five scenes' callbacks, one group per scene (rows of the SceneTable).
#pragma once

// Scene 0's edge-glow lines, the widest the program draws: their width in
// pixels for a shown picture this many pixels high (about one overlay unit
// of the open band per line).
float scene0EdgeGlowWidth(float pictureHeight);

void scene0Load();
void scene0Unload();
void scene0Start();
bool scene0Update();
void scene0Render();

void scene1Load();
void scene1Unload();
void scene1Start();
bool scene1Update();
void scene1Render();

void scene2Load();
void scene2Unload();
void scene2Start();
bool scene2Update();
void scene2Render();

void scene3Load();
void scene3Unload();
void scene3Start();
bool scene3Update();
void scene3Render();

void scene4Load();
void scene4Unload();
void scene4Start();
bool scene4Update();
void scene4Render();
