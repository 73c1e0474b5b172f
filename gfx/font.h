// Bitmap fonts: one texture holds a 16 x 16 grid of glyphs for the 256 byte
// values, and every character is drawn as one textured quad.
//
// Glyph k (taken unsigned) sits in column k % 16 and row k / 16, rows
// counted from the top of the image (t = 1) down. Only the inner window of a
// cell is sampled (a 0.0005 margin on each side) so filtering never pulls in
// a neighbouring glyph. Text is drawn in the current modelview space, at
// depth 0 for printText, normally inside beginOrtho/endOrtho; the caller
// switches texturing (and blending) on beforehand. A Font is a plain value
// and does not own its texture (the texture archive does).
#pragma once

#include <cstdint>

#include "math/vec.h"

struct Font {
    uint32_t texture;    // GL name of the glyph image
    float cellWidth;     // width of one glyph quad, drawing units
    float cellHeight;    // height of one glyph quad
    float charSpacing;   // advance between characters, fraction of cellWidth
    float lineSpacing;   // advance between lines, fraction of cellHeight
    int32_t alignH;      // 1 centre, 2 right, other: x is the left edge
    int32_t alignV;      // 1 middle, 2 bottom, other: y is the top edge
    Color4 color;        // colour and opacity of the text
};

// One glyph as drawn: quad corners and the sampled texture window.
struct GlyphQuad {
    unsigned char glyph;
    float left, right, bottom, top;  // drawing units
    float sLeft, sRight, tBottom, tTop;  // sampled texture window
};

// Sets texture and cell size; spacing 0.5 / 1.0, alignment 0 / 0, white.
void initFont(Font& font, uint32_t texture, float cellWidth, float cellHeight);
void setSpacing(Font& font, float charSpacing, float lineSpacing);
void setColor(Font& font, float r, float g, float b, float a);
// Keeps only the low four bits of each value (17 stores 1).
void setAlign(Font& font, int horizontal, int vertical);

// Draws one line (no line feeds) at depth z with the font's horizontal
// alignment; binds nothing and sets no colour.
void drawTextLine(const Font& font, float x, float y, float z, const char* text);
// Formats printf-style (the result is cut to 255 characters), binds the
// font's texture, sets its colour, and draws the lines with both alignments.
void printText(const Font& font, float x, float y, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// The layout printText and drawTextLine draw, for tools and tests: fills up
// to maxQuads quads and returns how many glyphs the text has in all.
int layoutTextLine(const Font& font, float x, float y, const char* text, GlyphQuad* quads, int maxQuads);
int layoutText(const Font& font, float x, float y, const char* text, GlyphQuad* quads, int maxQuads);
