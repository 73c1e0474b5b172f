// The two bitmap fonts, rendered from DejaVu through FreeType.
//
// Layout (the program's font grid): a square 32-bit TGA of 16 x 16 cells;
// the glyph of byte k lies in column k mod 16 and row k div 16 counted from
// the top. Glyphs are white, their coverage in the alpha channel; the
// colour channels are white everywhere so filtering never darkens an edge.
// Each glyph is centred horizontally in its cell on its inked box and sits
// on a baseline shared by the whole font, about 58 % of a cell wide for a
// wide capital, so the program's overlapping layout (advance 0.55-0.6 of a
// cell) reads as evenly spaced text. Bytes 32-126 are ASCII, 160-255
// Latin-1; the rest stay empty.
//
//  "font2.tga": DejaVu Sans, for captions, the story and the dialogue.
//  "font3.tga": DejaVu Sans Bold, for credits and title cards.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdio>

#include "content.h"

namespace {

const int CELL = 64;
const int SIZE = CELL * 16;

bool renderFont(const std::string& path, float pixelSize, float emboldenPx, Image& out) {
    FT_Library lib;
    if (FT_Init_FreeType(&lib) != 0) {
        std::fprintf(stderr, "content: cannot start FreeType\n");
        return false;
    }
    FT_Face face;
    if (FT_New_Face(lib, path.c_str(), 0, &face) != 0) {
        std::fprintf(stderr, "content: cannot open font: %s\n", path.c_str());
        FT_Done_FreeType(lib);
        return false;
    }
    FT_Set_Pixel_Sizes(face, 0, (FT_UInt)pixelSize);
    out = Image(SIZE, SIZE, RGBA(1, 1, 1, 0));
    // Shared baseline: the middle between the cap height and the descender
    // lies on the middle of the cell.
    float capHeight = pixelSize * 0.73f;
    float descender = pixelSize * 0.24f;
    int baseline = (int)std::lround(CELL * 0.5f + (capHeight - descender) * 0.5f);
    for (int k = 32; k < 256; k++) {
        if (k >= 127 && k < 160) continue;
        FT_UInt glyph = FT_Get_Char_Index(face, (FT_ULong)k);
        if (glyph == 0) continue;
        if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_HINTING) != 0) continue;
        if (emboldenPx > 0 && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
            FT_Outline_Embolden(&face->glyph->outline, (FT_Pos)(emboldenPx * 64));
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) continue;
        FT_Bitmap& bm = face->glyph->bitmap;
        if (bm.width == 0 || bm.rows == 0) continue;
        int cellX = (k % 16) * CELL, cellY = (k / 16) * CELL;
        int left = cellX + (CELL - (int)bm.width) / 2;
        int topRow = cellY + baseline - face->glyph->bitmap_top;
        for (unsigned r = 0; r < bm.rows; r++)
            for (unsigned c = 0; c < bm.width; c++) {
                int x = left + (int)c, y = topRow + (int)r;
                // Keep a one-pixel margin inside the cell.
                if (x <= cellX || x >= cellX + CELL - 1 || y <= cellY || y >= cellY + CELL - 1) continue;
                unsigned char v = bm.buffer[r * (unsigned)bm.pitch + c];
                out.at(x, y).a = v / 255.0f;
            }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return true;
}

}  // namespace

bool makeFonts(ContentSet& set, const std::string& fontDir) {
    Image regular, bold;
    // A capital M (inked) comes out at about 57 % of a 64-pixel cell.
    if (!renderFont(fontDir + "/DejaVuSans.ttf", 49.0f, 0.6f, regular)) return false;
    if (!renderFont(fontDir + "/DejaVuSans-Bold.ttf", 40.0f, 0.0f, bold)) return false;
    set.addTexture("font2.tga", regular, TextureAsset::TGA32);
    set.addTexture("font3.tga", bold, TextureAsset::TGA32);
    return true;
}

bool drawText(Image& image, const std::string& fontPath, const std::string& text, float pixelSize, float centerX,
              float baselineY, const RGBA& color) {
    FT_Library lib;
    if (FT_Init_FreeType(&lib) != 0) return false;
    FT_Face face;
    if (FT_New_Face(lib, fontPath.c_str(), 0, &face) != 0) {
        std::fprintf(stderr, "content: cannot open font: %s\n", fontPath.c_str());
        FT_Done_FreeType(lib);
        return false;
    }
    FT_Set_Pixel_Sizes(face, 0, (FT_UInt)pixelSize);
    // Measure, then draw centred on centerX.
    float width = 0;
    for (char ch : text) {
        if (FT_Load_Char(face, (FT_ULong)(unsigned char)ch, FT_LOAD_DEFAULT | FT_LOAD_NO_HINTING) != 0) continue;
        width += face->glyph->advance.x / 64.0f;
    }
    float pen = centerX - width * 0.5f;
    for (char ch : text) {
        if (FT_Load_Char(face, (FT_ULong)(unsigned char)ch, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) continue;
        FT_Bitmap& bm = face->glyph->bitmap;
        int left = (int)std::lround(pen) + face->glyph->bitmap_left;
        int top = (int)std::lround(baselineY) - face->glyph->bitmap_top;
        for (unsigned r = 0; r < bm.rows; r++)
            for (unsigned c = 0; c < bm.width; c++) {
                float cov = bm.buffer[r * (unsigned)bm.pitch + c] / 255.0f;
                if (cov > 0) image.blend(left + (int)c, top + (int)r, color, cov);
            }
        pen += face->glyph->advance.x / 64.0f;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return true;
}
