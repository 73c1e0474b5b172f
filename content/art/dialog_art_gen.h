// The setup dialog's picture (150 x 200, 256 colours) and icon (32 x 32,
// 16 colours), drawn from the production's own artwork and written as BMP
// files for embedding into the program.
#pragma once

#include "content.h"

void makeDialogBitmaps(const ContentSet& set, Bytes& picture, Bytes& icon);

// The icon's art, size x size pixels in 16 colours: one palette index per
// pixel, rows top first. At 32 it is the dialog's icon.
void renderIconArt(const ContentSet& set, int size, std::vector<uint8_t>& indices, uint8_t palette[16][3]);
