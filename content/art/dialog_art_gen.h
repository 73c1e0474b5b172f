// The setup dialog's picture (150 x 200, 256 colours) and icon (32 x 32,
// 16 colours), drawn from the production's own artwork and written as BMP
// files for embedding into the program.
#pragma once

#include "content.h"

void makeDialogBitmaps(const ContentSet& set, Bytes& picture, Bytes& icon);
