// Glowing print: eight halo copies and the core, as GL receives them in
// feedback mode, against the render stream's draws (five a copy in the order
// r, r1, r2, r3, r4); the update stream is never touched.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <vector>

#include "gfx/font.h"
#include "math/vec.h"
#include "scenes/glow_print.h"
#include "support/gl_context.h"

namespace {

// One printed copy of a one-character text: its colour and the lower left
// corner of its glyph.
struct Copy {
    float r, g, b, a;
    float left, bottom;
};

std::vector<Copy> printedCopies(Font& font, float strength, float spread) {
    std::vector<GLfloat> buf(100000);
    glFeedbackBuffer((GLsizei)buf.size(), GL_3D_COLOR, buf.data());
    glRenderMode(GL_FEEDBACK);
    glowPrint(font, 50.0f, 40.0f, "W", strength, spread, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.5f);
    int n = glRenderMode(GL_RENDER);
    std::vector<Copy> copies;
    int vertices = 0;
    for (int i = 0; i < n;) {
        EXPECT_EQ((int)buf[i], GL_POLYGON_TOKEN);
        int count = (int)buf[i + 1];
        i += 2;
        for (int v = 0; v < count; v++, i += 7, vertices++) {
            const GLfloat* p = &buf[i];
            if (vertices % 6 == 0) copies.push_back({p[3], p[4], p[5], p[6], p[0], p[1]});
            Copy& c = copies.back();
            c.left = std::min(c.left, p[0]);
            c.bottom = std::min(c.bottom, p[1]);
        }
    }
    return copies;
}

TEST(GlowPrint, HaloCopiesFollowTheRandomDrawsAndTheCoreSitsOnTop) {
    ASSERT_TRUE(openTestGLContext()) << "no GL context";
    useHundredUnitView();
    Font font;
    initFont(font, 0, 5.0f, 5.0f);
    setAlign(font, 0, 0);

    const float strength = 0.9f, spread = 1.5f;
    resetRandom();
    seedRenderRandom(1234);
    std::vector<Copy> copies = printedCopies(font, strength, spread);
    ASSERT_EQ(copies.size(), 9u);
    const Copy& core = copies[8];
    EXPECT_NEAR(core.r, 1.0f, 1e-5f);
    EXPECT_NEAR(core.g, 1.0f, 1e-5f);
    EXPECT_NEAR(core.b, 0.5f, 1e-5f);
    EXPECT_NEAR(core.a, strength, 1e-5f);
    EXPECT_NEAR(font.color.b, 0.5f, 1e-6f) << "the font keeps the core colour";

    seedRenderRandom(1234);  // the same draws again, in order
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        float r = renderRandom01(), r1 = renderRandom01(), r2 = renderRandom01(), r3 = renderRandom01(),
              r4 = renderRandom01();
        const Copy& c = copies[i];
        EXPECT_NEAR(c.r, 0.0f, 1e-5f);
        EXPECT_NEAR(c.g, 1.0f, 1e-5f);
        EXPECT_NEAR(c.b, 0.0f, 1e-5f);
        EXPECT_NEAR(c.a, r * strength / 3.0f, 1e-5f);
        EXPECT_NEAR(c.left - core.left, (r3 - r4) * spread, 1e-3f);
        EXPECT_NEAR(c.bottom - core.bottom, (r1 - r2) * spread, 1e-3f);
    }
    float next = renderRandom01();
    seedRenderRandom(1234);
    std::vector<Copy> again = printedCopies(font, strength, spread);
    EXPECT_EQ(renderRandom01(), next) << "exactly 40 draws";
    resetRandom();
    float firstUpdateDraw = random01();
    resetRandom();
    seedRenderRandom(1234);
    printedCopies(font, strength, spread);
    EXPECT_EQ(random01(), firstUpdateDraw) << "a print never draws from the update stream";
}

TEST(GlowPrint, TheHaloDependsOnlyOnTheRenderStreamsSeed) {
    ASSERT_TRUE(openTestGLContext()) << "no GL context";
    useHundredUnitView();
    Font font;
    initFont(font, 0, 5.0f, 5.0f);
    setAlign(font, 0, 0);
    auto halo = [&](uint32_t update) {
        seedRenderRandom(update);
        std::vector<Copy> copies = printedCopies(font, 0.9f, 5.0f);
        std::vector<float> v;
        for (const Copy& c : copies) v.insert(v.end(), {c.a, c.left, c.bottom});
        return v;
    };
    std::vector<float> at100 = halo(100);
    halo(7);  // other prints in between change nothing
    EXPECT_EQ(halo(100), at100);
    // Neighbouring updates flicker: no two of a run of them share a halo.
    std::vector<std::vector<float>> run;
    for (uint32_t u = 100; u < 110; u++) run.push_back(halo(u));
    for (size_t i = 0; i < run.size(); i++)
        for (size_t j = i + 1; j < run.size(); j++) EXPECT_NE(run[i], run[j]) << i << " " << j;
}

}  // namespace
