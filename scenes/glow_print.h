// Glowing print: a text drawn nine times with one font, eight times as a
// faint, jittered halo and once on top as the sharp core. Used by the
// credits of scene 1 (spread 1.5) and the title cards of scene 4 (spread 5).
//
// For each of the eight halo copies, five values are drawn from the render
// stream (renderRandom01, math/vec.h) in the order r, r1, r2, r3, r4: the
// copy has alpha r * strength / 3 and sits at (x + (r3 - r4) * spread,
// y + (r1 - r2) * spread). The core follows with
// alpha strength at (x, y). The font's alignment is used as set; its colour
// is overwritten (left at the core colour). The text is printed as it is
// (not as a format). The caller has texturing and blending on.
#pragma once

#include "gfx/font.h"

void glowPrint(Font& font, float x, float y, const char* text, float strength, float spread,
               float haloR, float haloG, float haloB, float coreR, float coreG, float coreB);
