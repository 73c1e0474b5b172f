// The two bitmap fonts, rendered from DejaVu through FreeType.
//
// Layout (the program's font grid): a square 32-bit TGA of 16 x 16 cells;
// the glyph of byte k lies in column k mod 16 and row k div 16 counted from
// the top. Glyphs are white, their coverage in the alpha channel; in font3
// the colour channels are white everywhere so filtering never darkens an
// edge, font2 lays its glyphs over a dark rim (see makeFonts). Bytes 32-126
// are ASCII, 160-255 Latin-1; the rest stay empty.
//
// The program lays text out monospaced: every character advances the same
// fraction of a cell (0.55 for font2, 0.6 for font3), centred on its cell.
// So the fonts are monospaced faces scaled so that one character's advance
// box is exactly that fraction of the cell and centred in it: the spacing
// on screen is then the spacing the typeface was designed with, even for
// narrow letters, and a wide capital fills about half the cell. The height
// is chosen so that every ASCII glyph, ascenders and descenders included,
// fits inside the cell on a baseline shared by the whole font; font2's
// glyphs are drawn smaller than that (the same shape, narrower than their
// advance), leaving a gap between lines and room for the rim.
//
//  ASSET_FONT: DejaVu Sans Mono, for captions, the story and the dialogue.
//  ASSET_FONT_BOLD: DejaVu Sans Mono Bold, for credits and title cards.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "content.h"
#include "scenes/assets.h"

namespace {

const int CELL = 64;
const int SIZE = CELL * 16;
const float FIT_HEIGHT = CELL - 4.0f;  // pixels the ASCII glyphs may span vertically

// Ink extent of the printable ASCII glyphs above and below the baseline,
// in ems (from the outlines' control boxes).
void asciiExtent(FT_Face face, float& top, float& bottom) {
    top = 0;
    bottom = 0;
    for (int k = 33; k < 127; k++) {
        if (FT_Load_Char(face, (FT_ULong)k, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) continue;
        if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) continue;
        FT_BBox box;
        FT_Outline_Get_CBox(&face->glyph->outline, &box);
        top = std::max(top, box.yMax / (float)face->units_per_EM);
        bottom = std::min(bottom, box.yMin / (float)face->units_per_EM);
    }
}

// How a font is drawn into its grid.
struct FontStyle {
    float advance;  // the layout's advance as a fraction of the cell
    float height;   // share of the cell's height the ASCII ink may span
    float squeeze;  // horizontal scale of the glyphs against their height
    bool outline;   // a dark rim and shadow round every glyph
};

// Dilates the glyphs' coverage (in alpha, the colour white) into a dark rim
// about `radius` texels wide and a softer shadow below and to the right,
// then lays the white glyphs over it: colour = the glyph's share of what is
// drawn, alpha = glyph and rim together. Drawn with source-alpha blending,
// white text then keeps a black edge on any background.
void addOutline(Image& img, float radius) {
    const int W = img.width, H = img.height;
    const int R = (int)std::ceil(radius) + 2;
    std::vector<float> cover((size_t)W * H);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) cover[(size_t)y * W + x] = img.at(x, y).a;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            int cellX = x / CELL * CELL, cellY = y / CELL * CELL;
            if (x <= cellX || x >= cellX + CELL - 1 || y <= cellY || y >= cellY + CELL - 1) continue;
            float rim = 0, shadow = 0;
            for (int dy = -R; dy <= R; dy++)
                for (int dx = -R; dx <= R; dx++) {
                    int xx = x + dx, yy = y + dy;
                    if (xx < cellX || yy < cellY || xx >= cellX + CELL || yy >= cellY + CELL) continue;
                    float c = cover[(size_t)yy * W + xx];
                    if (c <= 0) continue;
                    float d = std::sqrt((float)(dx * dx + dy * dy));
                    rim = std::max(rim, c * clampf(radius + 0.5f - d, 0, 1));
                    float ds = std::sqrt((float)((dx + 2) * (dx + 2) + (dy + 2) * (dy + 2)));
                    shadow = std::max(shadow, c * clampf((radius + 2.0f - ds) / 2.5f, 0, 1));
                }
            float under = std::max(rim * 0.95f, shadow * 0.7f);
            float glyph = cover[(size_t)y * W + x];
            float alpha = glyph + under * (1 - glyph);
            float white = alpha > 0 ? glyph / alpha : 1.0f;
            img.at(x, y) = RGBA(white, white, white, alpha);
        }
}

bool renderFont(const std::string& path, const FontStyle& style, Image& out) {
    const float advance = style.advance;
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
    // Horizontal size from the advance box, vertical size from the fit.
    if (FT_Load_Char(face, 'M', FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) {
        std::fprintf(stderr, "content: font has no M: %s\n", path.c_str());
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
        return false;
    }
    float advanceEm = face->glyph->advance.x / (float)face->units_per_EM;
    float top, bottom;
    asciiExtent(face, top, bottom);
    float emY = std::min(advance * CELL / advanceEm, style.height * FIT_HEIGHT / (top - bottom));
    float emX = std::min(advance * CELL / advanceEm, emY * style.squeeze);
    FT_Set_Char_Size(face, (FT_F26Dot6)std::lround(emX * 64), (FT_F26Dot6)std::lround(emY * 64), 72, 72);
    float boxWidth = advanceEm * emX;
    // Baseline: the ASCII ink range centred on the cell.
    float baseline = CELL * 0.5f + (top + bottom) * 0.5f * emY;

    out = Image(SIZE, SIZE, RGBA(1, 1, 1, 0));
    for (int k = 32; k < 256; k++) {
        if (k >= 127 && k < 160) continue;
        FT_UInt glyph = FT_Get_Char_Index(face, (FT_ULong)k);
        if (glyph == 0) continue;
        if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_HINTING) != 0) continue;
        if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) continue;
        int cellX = (k % 16) * CELL, cellY = (k / 16) * CELL;
        // Pen origin of the centred advance box, split into whole pixels and
        // a fraction that moves the outline before rendering.
        float penX = cellX + (CELL - boxWidth) * 0.5f, penY = cellY + baseline;
        float fx = std::floor(penX), fy = std::floor(penY);
        FT_Outline_Translate(&face->glyph->outline, (FT_Pos)std::lround((penX - fx) * 64),
                             -(FT_Pos)std::lround((penY - fy) * 64));
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) continue;
        FT_Bitmap& bm = face->glyph->bitmap;
        int left = (int)fx + face->glyph->bitmap_left;
        int topRow = (int)fy - face->glyph->bitmap_top;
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
    if (style.outline) addOutline(out, 3.5f);
    return true;
}

}  // namespace

bool makeFonts(ContentSet& set, const std::string& fontDir) {
    Image regular, bold;
    // font2 is drawn with source-alpha blending wherever it is used (the
    // caption, the story, the intro and the dialogue), so it can carry a dark
    // rim: it keeps the dialogue legible over the arena's bright floor. Its
    // cells are shown wider than high (5 x 5 of a 4:3 or 16:9 screen), so its
    // glyphs are drawn a little narrow, and short enough to leave a gap
    // between lines. font3 is drawn additively (its glow would add nothing
    // of a dark rim) and keeps its full size.
    if (!renderFont(fontDir + "/DejaVuSansMono.ttf", FontStyle{0.55f, 0.85f, 1.15f, true}, regular)) return false;
    if (!renderFont(fontDir + "/DejaVuSansMono-Bold.ttf", FontStyle{0.6f, 1.0f, 100.0f, false}, bold)) return false;
    set.addTexture(ASSET_FONT, regular, TextureAsset::TGA32);
    set.addTexture(ASSET_FONT_BOLD, bold, TextureAsset::TGA32);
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
