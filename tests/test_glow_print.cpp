// Glowing print: eight halo copies and the core, as GL receives them in
// feedback mode, against the random sequence replayed by hand (five draws a
// copy in the order r, r1, r2, r3, r4).
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <vector>

#include "gfx/font.h"
#include "math/vec.h"
#include "scenes/glow_print.h"
#include "support/gl_context.h"
#include "support/hand_random.h"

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
    if (!openTestGLContext()) GTEST_SKIP() << "no display";
    useHundredUnitView();
    Font font;
    initFont(font, 0, 5.0f, 5.0f);
    setAlign(font, 0, 0);

    const float strength = 0.9f, spread = 1.5f;
    resetRandom();
    std::vector<Copy> copies = printedCopies(font, strength, spread);
    ASSERT_EQ(copies.size(), 9u);
    const Copy& core = copies[8];
    EXPECT_NEAR(core.r, 1.0f, 1e-5f);
    EXPECT_NEAR(core.g, 1.0f, 1e-5f);
    EXPECT_NEAR(core.b, 0.5f, 1e-5f);
    EXPECT_NEAR(core.a, strength, 1e-5f);
    EXPECT_NEAR(font.color.b, 0.5f, 1e-6f) << "the font keeps the core colour";

    HandRandom hand;
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        float r = hand.next(), r1 = hand.next(), r2 = hand.next(), r3 = hand.next(), r4 = hand.next();
        const Copy& c = copies[i];
        EXPECT_NEAR(c.r, 0.0f, 1e-5f);
        EXPECT_NEAR(c.g, 1.0f, 1e-5f);
        EXPECT_NEAR(c.b, 0.0f, 1e-5f);
        EXPECT_NEAR(c.a, r * strength / 3.0f, 1e-5f);
        EXPECT_NEAR(c.left - core.left, (r3 - r4) * spread, 1e-3f);
        EXPECT_NEAR(c.bottom - core.bottom, (r1 - r2) * spread, 1e-3f);
    }
    EXPECT_EQ(random01(), hand.next()) << "exactly 40 draws";
}

}  // namespace
