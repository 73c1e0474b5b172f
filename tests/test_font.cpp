// Bitmap fonts: settings, the layout of lines and glyphs, and what
// printText really sends to GL (captured in feedback mode under Xvfb).
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "gfx/gl.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "gfx/font.h"
#include "support/gl_context.h"

namespace {

// Tests bitmap text on two levels. The layout tests need no GL: they build a font, ask for its
// glyph quads and compare positions and texture corners with numbers worked out by hand. The
// drawing tests run printText or drawTextLine in GL feedback mode, where GL hands back transformed
// vertices instead of pixels, and compare those with the same kind of quads. FontDrawTest supplies
// the context, a view and a texture for them, and its capture turns the raw feedback values into
// vertices.
Font makeFont(float cell, float charSpacing, int alignH, int alignV) {
    Font f;
    initFont(f, 0, cell, cell);
    setSpacing(f, charSpacing, 1.0f);
    setAlign(f, alignH, alignV);
    return f;
}

// Hands out room for 512 quads, then shrinks the vector to the count layoutText returns, so its
// size is the number of glyphs laid out; line feeds add none.
std::vector<GlyphQuad> layout(const Font& f, float x, float y, const char* text) {
    std::vector<GlyphQuad> q(512);
    int n = layoutText(f, x, y, text, q.data(), (int)q.size());
    q.resize(n);
    return q;
}

}  // namespace

TEST(Font, InitAndSetters) {
    Font f;
    // Fills every byte with a value no check expects, so a field that initFont forgets cannot pass
    // by luck.
    std::memset((void*)&f, 0x7F, sizeof f);
    initFont(f, 42, 5.0f, 6.0f);
    EXPECT_EQ(f.texture, 42u);
    EXPECT_EQ(f.cellWidth, 5.0f);
    EXPECT_EQ(f.cellHeight, 6.0f);
    EXPECT_EQ(f.charSpacing, 0.5f);
    EXPECT_EQ(f.lineSpacing, 1.0f);
    EXPECT_EQ(f.alignH, 0);
    EXPECT_EQ(f.alignV, 0);
    EXPECT_EQ(f.color.r, 1.0f);
    EXPECT_EQ(f.color.a, 1.0f);
    // 17 is 0x11 and 18 is 0x12, so masking with 15 leaves 1 and 2; below, 0x3F and -1 both leave
    // 15.
    setAlign(f, 17, 18);
    EXPECT_EQ(f.alignH, 1) << "low four bits kept";
    EXPECT_EQ(f.alignV, 2);
    setAlign(f, 0x3F, -1);
    EXPECT_EQ(f.alignH, 15);
    EXPECT_EQ(f.alignV, 15);
    setSpacing(f, 0.55f, 1.25f);
    EXPECT_EQ(f.charSpacing, 0.55f);
    EXPECT_EQ(f.lineSpacing, 1.25f);
    setColor(f, 0.15f, 0.75f, 0.15f, 0.5f);
    EXPECT_EQ(f.color.g, 0.75f);
    EXPECT_EQ(f.color.a, 0.5f);
}

// The advance is 5 * 0.55 = 2.75, so twelve glyphs take 33 and the centred line starts at 50 -
// 16.5 = 33.5. The first centre is half an advance on, at 34.875, and the quad reaches 2.5 to each
// side of it.
TEST(Font, LoadingCaptionLayout) {
    Font f = makeFont(5.0f, 0.55f, 1, 1);
    std::vector<GlyphQuad> q = layout(f, 50.0f, 50.0f, "Loading Demo");
    ASSERT_EQ(q.size(), 12u);
    for (int i = 0; i < 12; i++) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ((q[i].left + q[i].right) / 2, 34.875f + 2.75f * i);
        EXPECT_FLOAT_EQ(q[i].bottom, 47.5f);
        EXPECT_FLOAT_EQ(q[i].top, 52.5f);
    }
    EXPECT_FLOAT_EQ(q[0].left, 32.375f);
    EXPECT_FLOAT_EQ(q[11].right, 67.625f);
    // 'L' is byte 76: column 12, row 4 from the top.
    EXPECT_EQ(q[0].glyph, 'L');
    // A cell is 1/16 = 0.0625 wide; the quad stays 0.0005 inside it on each side, which keeps
    // sampling off the neighbouring glyphs.
    EXPECT_FLOAT_EQ(q[0].sLeft, 0.75f + 0.0005f);
    EXPECT_FLOAT_EQ(q[0].sRight, 0.75f + 0.062f);
    EXPECT_FLOAT_EQ(q[0].tTop, 0.75f - 0.0005f);
    EXPECT_FLOAT_EQ(q[0].tBottom, 0.75f - 0.062f);
}

TEST(Font, GlyphCellsOfEveryByteValue) {
    Font f = makeFont(1.0f, 1.0f, 0, 0);
    // The column is the byte modulo 16 and the row the byte divided by 16, counted down from t =
    // 1: 'A' is 65, so column 1 and row 4 give 0.0625 and 0.75.
    struct Case {
        unsigned char k;
        float s0, t0;  // cell's left and top edge
    } cases[] = {{1, 0.0625f, 1.0f}, {' ', 0.0f, 0.875f}, {'A', 0.0625f, 0.75f}, {0x7F, 0.9375f, 0.5625f},
                 {0x80, 0.0f, 0.5f}, {0xFF, 0.9375f, 0.0625f}};
    for (const Case& c : cases) {
        // Where char is signed, bytes from 0x80 up are negative here, so the layout has to read
        // them as unsigned to find their cell.
        char text[2] = {(char)c.k, 0};
        GlyphQuad q;
        ASSERT_EQ(layoutTextLine(f, 0, 0, text, &q, 1), 1);
        EXPECT_FLOAT_EQ(q.sLeft, c.s0 + 0.0005f) << (int)c.k;
        EXPECT_FLOAT_EQ(q.tBottom, c.t0 - 0.062f) << (int)c.k;
    }
}

TEST(Font, LinesAndAlignment) {
    struct Case {
        const char* what;
        const char* text;
        int alignH, alignV;
        // Two examples: "ab" aligned right is 10 wide and starts at 40, giving 42.5 and 47.5;
        // "a\n\nb" in the middle is three lines of 10, so the block's top is 65 and its line
        // centres are 60, 50 and 40.
        std::vector<std::pair<float, float>> centres;  // (x, y) of each drawn glyph
    } cases[] = {
        // cells 10 x 10, char spacing 0.5 (advance 5), at (50, 50)
        {"left, top", "ab", 0, 0, {{52.5f, 45.0f}, {57.5f, 45.0f}}},
        {"right", "ab", 2, 0, {{42.5f, 45.0f}, {47.5f, 45.0f}}},
        {"centre", "ab", 1, 0, {{47.5f, 45.0f}, {52.5f, 45.0f}}},
        {"bottom", "ab", 0, 2, {{52.5f, 55.0f}, {57.5f, 55.0f}}},
        {"middle", "ab", 0, 1, {{52.5f, 50.0f}, {57.5f, 50.0f}}},
        {"unknown alignments are left and top", "ab", 3, 15, {{52.5f, 45.0f}, {57.5f, 45.0f}}},
        {"empty middle line is stepped over", "a\n\nb", 0, 1, {{52.5f, 60.0f}, {52.5f, 40.0f}}},
        {"trailing line feed counts a line (middle)", "a\n", 0, 1, {{52.5f, 55.0f}}},
        {"trailing line feed counts a line (bottom)", "a\n", 0, 2, {{52.5f, 65.0f}}},
        {"each line centred by its own length", "ab\nabcd", 1, 0,
         {{47.5f, 45.0f}, {52.5f, 45.0f}, {42.5f, 35.0f}, {47.5f, 35.0f}, {52.5f, 35.0f}, {57.5f, 35.0f}}},
        {"empty text", "", 1, 1, {}},
        {"only line feeds", "\n\n", 1, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Font f = makeFont(10.0f, 0.5f, c.alignH, c.alignV);
        std::vector<GlyphQuad> q = layout(f, 50.0f, 50.0f, c.text);
        ASSERT_EQ(q.size(), c.centres.size());
        for (size_t i = 0; i < q.size(); i++) {
            EXPECT_FLOAT_EQ((q[i].left + q[i].right) / 2, c.centres[i].first) << i;
            EXPECT_FLOAT_EQ((q[i].bottom + q[i].top) / 2, c.centres[i].second) << i;
            EXPECT_FLOAT_EQ(q[i].right - q[i].left, 10.0f);
        }
    }
    // Line spacing scales the line step and the block height.
    Font f = makeFont(10.0f, 0.5f, 0, 1);
    // The line step becomes 20 and the block 40 high, from 20 down to -20. Each glyph sits in the
    // middle of its step, at 10 and -10, while the cell itself stays 10 high.
    setSpacing(f, 0.5f, 2.0f);
    std::vector<GlyphQuad> q = layout(f, 0, 0, "a\nb");
    ASSERT_EQ(q.size(), 2u);
    EXPECT_FLOAT_EQ(q[0].bottom + 5.0f, 10.0f);
    EXPECT_FLOAT_EQ(q[1].bottom + 5.0f, -10.0f);
}

// ---- what printText draws, captured with GL feedback

namespace {

// Follows the order GL_3D_COLOR_TEXTURE writes: window position, colour, then four texture
// coordinates, of which only s and t are kept.
struct FeedbackVertex {
    float x, y, z;
    float r, g, b, a;
    float s, t;
};

class FontDrawTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(openTestGLContext()) << "no GL context";
        useHundredUnitView();
        gl.GenTextures(1, &texture);
        gl.BindTexture(GL_TEXTURE_2D, texture);
        unsigned char white[4] = {255, 255, 255, 255};
        gl.TexImage2D(GL_TEXTURE_2D, 0, 4, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        // Unbound again, so a test that finds this texture bound knows the print did it.
        gl.BindTexture(GL_TEXTURE_2D, 0);
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped at its assertion, and then the name is still 0.
        if (texture) gl.DeleteTextures(1, &texture);
    }

    // Triangles drawn by fn, three vertices each.
    template <class Fn>
    std::vector<FeedbackVertex> capture(Fn fn) {
        std::vector<GLfloat> buf(200000);
        glFeedbackBuffer((GLsizei)buf.size(), GL_3D_COLOR_TEXTURE, buf.data());
        glRenderMode(GL_FEEDBACK);
        fn();
        // Going back to render mode returns the number of values written, or a negative number if
        // the buffer overflowed; the loop then does not run and the result is empty.
        int n = glRenderMode(GL_RENDER);
        std::vector<FeedbackVertex> out;
        for (int i = 0; i < n;) {
            EXPECT_EQ((int)buf[i], GL_POLYGON_TOKEN);
            int count = (int)buf[i + 1];
            EXPECT_EQ(count, 3);
            i += 2;
            // Each vertex takes 3 + 4 + 4 = 11 values, so the step must change together with the
            // feedback type.
            for (int v = 0; v < count; v++, i += 11) {
                const GLfloat* p = &buf[i];
                out.push_back({p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]});
            }
        }
        return out;
    }

    GLuint texture = 0;
};

}  // namespace

TEST_F(FontDrawTest, PrintTextDrawsTheLaidOutQuads) {
    Font f;
    initFont(f, texture, 5.0f, 5.0f);
    setSpacing(f, 0.55f, 1.0f);
    setAlign(f, 1, 1);
    setColor(f, 0.25f, 0.75f, 0.5f, 1.0f);
    std::vector<FeedbackVertex> v = capture([&] { printText(f, 50.0f, 50.0f, "Loading %s", "Demo"); });
    ASSERT_EQ(v.size(), 12u * 2 * 3) << "two triangles per glyph";
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const FeedbackVertex& p : v) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
        EXPECT_NEAR(p.g, 0.75f, 1e-3f) << "font colour";
    }
    EXPECT_NEAR(minX, 32.375f, 1e-3f);
    EXPECT_NEAR(maxX, 67.625f, 1e-3f);
    EXPECT_NEAR(minY, 47.5f, 1e-3f);
    EXPECT_NEAR(maxY, 52.5f, 1e-3f);
    // The strip's first triangle: top right, top left, bottom right.
    GlyphQuad q;
    // Room for one quad gives just the 'L', yet it is expected where the whole centred line puts
    // it.
    layoutTextLine(f, 50.0f, 50.0f, "Loading Demo", &q, 1);
    EXPECT_NEAR(v[0].x, q.right, 1e-3f);
    EXPECT_NEAR(v[0].y, q.top, 1e-3f);
    EXPECT_NEAR(v[0].s, q.sRight, 1e-5f);
    EXPECT_NEAR(v[0].t, q.tTop, 1e-5f);
    EXPECT_NEAR(v[1].x, q.left, 1e-3f);
    EXPECT_NEAR(v[1].s, q.sLeft, 1e-5f);
    EXPECT_NEAR(v[2].y, q.bottom, 1e-3f);
    EXPECT_NEAR(v[2].t, q.tBottom, 1e-5f);
    // Both triangles of the glyph: (top right, top left, bottom right) and
    // (top left, bottom right, bottom left), each corner with its own
    // texture corner; a corner is named by 1 for right / top, 0 otherwise.
    auto corner = [&](const FeedbackVertex& p) {
        // A corner on neither edge gets -9, which makes the returned sum negative and so unlike
        // any of the four corner names.
        int right = std::fabs(p.x - q.right) < 1e-3f ? 1 : std::fabs(p.x - q.left) < 1e-3f ? 0 : -9;
        int top = std::fabs(p.y - q.top) < 1e-3f ? 1 : std::fabs(p.y - q.bottom) < 1e-3f ? 0 : -9;
        EXPECT_NEAR(p.s, right ? q.sRight : q.sLeft, 1e-5f);
        EXPECT_NEAR(p.t, top ? q.tTop : q.tBottom, 1e-5f);
        return 2 * right + top;
    };
    const int TR = 3, TL = 1, BR = 2, BL = 0;
    // Multisets compare the corners of a triangle without regard to the order GL reports them in.
    std::multiset<int> first = {corner(v[0]), corner(v[1]), corner(v[2])};
    std::multiset<int> second = {corner(v[3]), corner(v[4]), corner(v[5])};
    EXPECT_EQ(first, (std::multiset<int>{TR, TL, BR}));
    EXPECT_EQ(second, (std::multiset<int>{TL, BR, BL}));
    GLint bound = 0;
    gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ((GLuint)bound, texture);
}

TEST_F(FontDrawTest, EmptyTextOnlyBindsAndSetsTheColour) {
    Font f;
    initFont(f, texture, 5.0f, 5.0f);
    setColor(f, 0.1f, 0.2f, 0.3f, 0.4f);
    // Starts from white, so the colour read back can only come from the print.
    gl.Color4f(1, 1, 1, 1);
    std::vector<FeedbackVertex> v = capture([&] { printText(f, 10.0f, 10.0f, "%s", ""); });
    EXPECT_TRUE(v.empty());
    GLfloat color[4];
    gl.GetFloatv(GL_CURRENT_COLOR, color);
    EXPECT_NEAR(color[2], 0.3f, 1e-6f);
    EXPECT_NEAR(color[3], 0.4f, 1e-6f);
    GLint bound = 0;
    gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ((GLuint)bound, texture);
}

TEST_F(FontDrawTest, LongFormattedTextIsCutAt255Characters) {
    Font f;
    // Tiny cells keep all 255 glyphs inside the view; clipping would drop triangles or change
    // their vertex counts.
    initFont(f, texture, 0.1f, 0.1f);
    std::string longText(400, 'x');
    std::vector<FeedbackVertex> v = capture([&] { printText(f, 1.0f, 90.0f, "%s|%d", longText.c_str(), 12345); });
    EXPECT_EQ(v.size(), 255u * 6);
    std::vector<FeedbackVertex> lines = capture([&] { printText(f, 1.0f, 90.0f, "%s\n%s", longText.c_str(), "yy"); });
    EXPECT_EQ(lines.size(), 255u * 6) << "the second line was cut away";
}

TEST_F(FontDrawTest, DrawTextLineUsesTheGivenDepth) {
    Font f;
    initFont(f, texture, 4.0f, 4.0f);
    // Depth 0.5 in a -1..1 ortho box lands at window depth 0.25.
    std::vector<FeedbackVertex> v = capture([&] { drawTextLine(f, 10.0f, 10.0f, 0.5f, "ab"); });
    ASSERT_EQ(v.size(), 12u);
    for (const FeedbackVertex& p : v) EXPECT_NEAR(p.z, 0.25f, 1e-3f);
}
