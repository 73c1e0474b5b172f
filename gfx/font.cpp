// Bitmap font layout and drawing (conventions in gfx/font.h).
//
// Layout, shared by drawing and by layoutText so both agree exactly:
// a line of n characters advances charSpacing * cellWidth per character;
// centring moves its start left by n * cellWidth / 2 * charSpacing, right
// alignment by twice that. Lines step down by cellHeight * lineSpacing; a
// middle-aligned block of L lines starts L * cellHeight / 2 * lineSpacing
// above y. Empty lines are stepped over but not drawn.
#include "gfx/font.h"

#include "gfx/gl.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "gfx/glstate.h"

namespace {

const int TEXT_MAX = 256;  // formatted text and each line, terminating zero included

float lineStartX(const Font& font, float x, int n) {
    if (font.alignH == 1)
        x -= (float)n * font.cellWidth / 2.0f * font.charSpacing;
    else if (font.alignH == 2)
        x -= (float)n * font.cellWidth * font.charSpacing;
    return x + font.charSpacing * font.cellWidth / 2.0f;  // centre of the first glyph
}

void glyphQuad(const Font& font, float cx, float cy, unsigned char k, GlyphQuad& q) {
    float s0 = (float)(k % 16) * 0.0625f;
    float t0 = 1.0f - (float)(k / 16) * 0.0625f;
    float hw = font.cellWidth / 2.0f, hh = font.cellHeight / 2.0f;
    q.glyph = k;
    q.left = cx - hw;
    q.right = cx + hw;
    q.bottom = cy - hh;
    q.top = cy + hh;
    q.sLeft = s0 + 0.0005f;
    q.sRight = s0 + 0.062f;
    q.tBottom = t0 - 0.062f;
    q.tTop = t0 - 0.0005f;
}

// Calls fn(line, y) for every non-empty line of text, y at its middle.
template <class Fn>
void forEachLine(const Font& font, float y, const char* text, Fn fn) {
    int lines = 1;
    for (const char* p = text; *p; p++) lines += *p == '\n';
    if (font.alignV == 1)
        y += font.lineSpacing * ((float)lines * font.cellHeight / 2.0f);
    else if (font.alignV == 2)
        y += (float)lines * font.cellHeight * font.lineSpacing;
    float step = -font.cellHeight * font.lineSpacing;
    y += step / 2.0f;

    char line[TEXT_MAX];
    const char* start = text;
    for (const char* p = text;; p++) {
        if (*p != '\n' && *p != 0) continue;
        size_t len = (size_t)(p - start);
        if (len > TEXT_MAX - 1) len = TEXT_MAX - 1;
        if (len > 0) {
            std::memcpy(line, start, len);
            line[len] = 0;
            fn(line, y);
        }
        y += step;
        if (*p == 0) break;
        start = p + 1;
    }
}

}  // namespace

void initFont(Font& font, uint32_t texture, float cellWidth, float cellHeight) {
    font.texture = texture;
    font.cellWidth = cellWidth;
    font.cellHeight = cellHeight;
    font.charSpacing = 0.5f;
    font.lineSpacing = 1.0f;
    font.alignH = 0;
    font.alignV = 0;
    font.color = Color4(1.0f, 1.0f, 1.0f, 1.0f);
}

void setSpacing(Font& font, float charSpacing, float lineSpacing) {
    font.charSpacing = charSpacing;
    font.lineSpacing = lineSpacing;
}

void setColor(Font& font, float r, float g, float b, float a) { font.color = Color4(r, g, b, a); }

void setAlign(Font& font, int horizontal, int vertical) {
    font.alignH = horizontal & 15;
    font.alignV = vertical & 15;
}

int layoutTextLine(const Font& font, float x, float y, const char* text, GlyphQuad* quads, int maxQuads) {
    int n = (int)std::strlen(text);
    x = lineStartX(font, x, n);
    float advance = font.charSpacing * font.cellWidth;
    for (int i = 0; i < n && i < maxQuads; i++, x += advance) glyphQuad(font, x, y, (unsigned char)text[i], quads[i]);
    return n;
}

int layoutText(const Font& font, float x, float y, const char* text, GlyphQuad* quads, int maxQuads) {
    int total = 0;
    forEachLine(font, y, text, [&](const char* line, float lineY) {
        int room = maxQuads > total ? maxQuads - total : 0;
        total += layoutTextLine(font, x, lineY, line, quads + (room ? total : 0), room);
    });
    return total;
}

void drawTextLine(const Font& font, float x, float y, float z, const char* text) {
    int n = (int)std::strlen(text);
    x = lineStartX(font, x, n);
    float advance = font.charSpacing * font.cellWidth;
    // Each glyph's strip (top right, top left, bottom right, bottom left) is
    // sent as its two triangles in strip order, the whole line in one batch:
    // the same triangles, far cheaper for llvmpipe than a strip per glyph.
    GlyphQuad q;
    gl.Begin(GL_TRIANGLES);
    for (int i = 0; i < n; i++, x += advance) {
        glyphQuad(font, x, y, (unsigned char)text[i], q);
        gl.TexCoord2f(q.sRight, q.tTop);
        gl.Vertex3f(q.right, q.top, z);
        gl.TexCoord2f(q.sLeft, q.tTop);
        gl.Vertex3f(q.left, q.top, z);
        gl.TexCoord2f(q.sRight, q.tBottom);
        gl.Vertex3f(q.right, q.bottom, z);
        gl.TexCoord2f(q.sRight, q.tBottom);
        gl.Vertex3f(q.right, q.bottom, z);
        gl.TexCoord2f(q.sLeft, q.tTop);
        gl.Vertex3f(q.left, q.top, z);
        gl.TexCoord2f(q.sLeft, q.tBottom);
        gl.Vertex3f(q.left, q.bottom, z);
    }
    gl.End();
}

void printText(const Font& font, float x, float y, const char* format, ...) {
    char text[TEXT_MAX];
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(text, sizeof text, format, args);  // cuts at 255 characters
    va_end(args);
    if (written < 0) text[0] = 0;

    bindTexture(font.texture);
    gl.Color4f(font.color.r, font.color.g, font.color.b, font.color.a);
    forEachLine(font, y, text, [&](const char* line, float lineY) { drawTextLine(font, x, lineY, 0.0f, line); });
}
