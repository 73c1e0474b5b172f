// The setup dialog's picture and icon, as indexed pixels and palettes:
// a 150x200 picture in 256 colours and a 32x32 icon in 16 colours.
#pragma once

#include <cstdint>

enum {
    DIALOG_PICTURE_WIDTH = 150,
    DIALOG_PICTURE_HEIGHT = 200,
    DIALOG_ICON_SIZE = 32,
};

struct DialogArt {
    uint8_t picture[DIALOG_PICTURE_WIDTH * DIALOG_PICTURE_HEIGHT];  // rows top first
    uint8_t picturePalette[256][3];
    uint8_t icon[DIALOG_ICON_SIZE * DIALOG_ICON_SIZE];
    uint8_t iconPalette[16][3];
};

void makeDialogArt(DialogArt* art);
