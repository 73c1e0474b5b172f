// Vectors, colours, rotation conventions, the random source, the point transform.
#include <gtest/gtest.h>

#include "math/vec.h"

namespace {

// Each component is compared on its own, so a failure names the axis that is off. A NaN component
// fails too.
void expectVec(const Vec3& v, float x, float y, float z, float eps = 1e-5f) {
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

TEST(Math, RotationSenses) {
    // This is about 3e-7 short of a true quarter turn, so the cosine is about 3e-7 instead of 0,
    // well inside the 1e-5 tolerance.
    const float quarter = 1.570796f;
    struct Case {
        Vec3 in;
        char axis;
        Vec3 out;
    } cases[] = {
        {Vec3(1, 0, 0), 'y', Vec3(0, 0, 1)},  // rotateY turns +X toward +Z
        {Vec3(1, 0, 0), 'z', Vec3(0, 1, 0)},  // right-handed about Z
        {Vec3(0, 1, 0), 'x', Vec3(0, 0, 1)},  // right-handed about X
        {Vec3(0, 0, 1), 'y', Vec3(-1, 0, 0)},
    };
    for (const Case& c : cases) {
        // The rotate methods change the vector in place, so the const table entry is copied first.
        Vec3 v = c.in;
        if (c.axis == 'x') v.rotateX(quarter);
        if (c.axis == 'y') v.rotateY(quarter);
        if (c.axis == 'z') v.rotateZ(quarter);
        SCOPED_TRACE(c.axis);
        expectVec(v, c.out.x, c.out.y, c.out.z);
    }
}

TEST(Math, RotationUsesOldComponents) {
    Vec3 v(3, 4, 0);
    v.rotateZ(3.141592f);
    expectVec(v, -3, -4, 0, 1e-4f);
    Vec2 w(2, 0);
    // x becomes 2 * cos = 0 and y becomes 2 * sin = 2. If y were worked out from the new x, it
    // would come out as 0.
    w.rotate(1.570796f);
    EXPECT_NEAR(w.x, 0.0f, 1e-5f);
    EXPECT_NEAR(w.y, 2.0f, 1e-5f);
}

TEST(Math, YawAndPitchInvertTheDirectionConstruction) {
    EXPECT_NEAR(Vec3(0, 0, -1).yawAngle(), -1.5707963f, 1e-6f);
    EXPECT_NEAR(Vec3(-1, 0, 0).yawAngle(), 3.1415927f, 1e-6f);
    // The yaws stay strictly between -pi and pi and the pitches strictly between -pi/2 and pi/2.
    // Outside those ranges the same direction has another pair of angles, and the values read back
    // would differ from the ones put in.
    const float yaws[] = {-2.5f, -0.3f, 0.0f, 1.2f, 3.0f};
    const float pitches[] = {-1.2f, 0.0f, 0.7f};
    for (float yaw : yaws)
        for (float pitch : pitches) {
            // Pitch comes first, lifting +X toward +Y, then yaw turns the result about Y. The
            // other order gives a different vector.
            Vec3 d(1, 0, 0);
            d.rotateZ(pitch).rotateY(yaw);
            expectVec(d, fcos(pitch) * fcos(yaw), fsin(pitch), fcos(pitch) * fsin(yaw));
            EXPECT_NEAR(d.yawAngle(), yaw, 1e-5f);
            // Undoing the yaw brings the vector back into the XY plane, so z must be 0 before the
            // pitch can be compared.
            d.rotateY(-d.yawAngle());
            EXPECT_NEAR(d.pitchAngle(), pitch, 1e-5f);
            EXPECT_NEAR(d.z, 0.0f, 1e-6f);
        }
}

TEST(Math, ArithmeticAndLength) {
    Vec3 a(1, 2, 3), b(4, 5, 6);
    expectVec(a + b, 5, 7, 9);
    expectVec(b - a, 3, 3, 3);
    expectVec(2.0f * a, 2, 4, 6);
    expectVec(b / 2.0f, 2, 2.5f, 3);
    expectVec(cross(Vec3(1, 0, 0), Vec3(0, 1, 0)), 0, 0, 1);
    EXPECT_FLOAT_EQ(Vec3(2, 3, 6).length(), 7.0f);
    EXPECT_EQ(Vec3(0.0f).length(), 0.0f);
    Vec3 z(0.0f);
    z /= z.length();  // no trap, no check: IEEE NaNs
    EXPECT_TRUE(std::isnan(z.x));
}

TEST(Math, ColoursAreNeverClamped) {
    Color4 c(0.5f, 0.9f, 0.1f, 0.05f);
    c += Color4(0.7f, 0.5f, -0.3f, -0.1f);
    EXPECT_FLOAT_EQ(c.r, 1.2f);
    EXPECT_FLOAT_EQ(c.b, -0.2f);
    EXPECT_NEAR(c.a, -0.05f, 1e-7f);
    Color4 d = Color4(1.0f) * 3.0f;
    EXPECT_FLOAT_EQ(d.g, 3.0f);
    d.scale(-1.0f);
    EXPECT_FLOAT_EQ(d.a, -3.0f);
}

TEST(Math, DegToRadUsesTheProductionFactor) {
    // The comparison is exact on purpose: 180 * 0.017453 is 3.14154, about 5e-5 short of pi, and
    // the last check rejects a more accurate factor.
    EXPECT_EQ(degToRad(180.0f), 180.0f * 0.017453f);
    EXPECT_NEAR(degToRad(180.0f), 3.14154f, 1e-5f);
    EXPECT_NE(degToRad(180.0f), 3.1415927f);
}

TEST(Math, RandomSequenceIsTheProductionOne) {
    // The generator's first draws from its start state of 1.
    resetRandom();
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int e : expected) EXPECT_EQ(randomInt(), e);
    // Starting again replays the integers above: 41 gives 0.041, and 18467 mod 1000 = 467 gives
    // 0.467.
    resetRandom();
    EXPECT_FLOAT_EQ(random01(), 0.041f);
    EXPECT_FLOAT_EQ(random01(), 0.467f);
    EXPECT_FLOAT_EQ(random01(), 0.334f);
    EXPECT_EQ(random01(), 0.5f);  // 26500 mod 1000 = 500: exactly one half
}

TEST(Math, RenderStreamLeavesTheUpdateStreamAlone) {
    resetRandom();
    float a = random01(), b = random01();
    resetRandom();
    seedRenderRandom(42);
    float first = renderRandom01();
    EXPECT_EQ(random01(), a);
    // With shared state, these 50 draws would move the update stream on and the next value would
    // not be b.
    for (int i = 0; i < 50; i++) renderRandom01();
    EXPECT_EQ(random01(), b);
    seedRenderRandom(42);
    EXPECT_EQ(renderRandom01(), first) << "a seed gives its own sequence again";
    float k = first / 0.001f;
    EXPECT_NEAR(k, std::round(k), 1e-3f) << "on the same 1000-step grid";
    resetRandom();
}

TEST(Math, Random01StaysOnItsGrid) {
    resetRandom();
    for (int i = 0; i < 100000; i++) {
        float r = random01();
        // ASSERT stops at the first bad draw, so a broken generator does not report up to 100000
        // failures.
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
        float k = r / 0.001f;
        ASSERT_NEAR(k, std::round(k), 1e-3f);
    }
    resetRandom();
}

TEST(Math, TransformPoint) {
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    expectVec(transformPoint(identity, Vec3(1, -2, 3)), 1, -2, 3);
    float translate[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    expectVec(transformPoint(translate, Vec3(1, 2, 3)), 11, 22, 33);
    // Column-major: m[4c + r]. A rotation of +90 degrees about Z.
    const float rotZ[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Read row by row, the same array would send +X to -Y.
    expectVec(transformPoint(rotZ, Vec3(1, 0, 0)), 0, 1, 0);
    // w is taken as 1 and never divided by.
    const float projective[16] = {1, 0, 0, 5, 0, 1, 0, 5, 0, 0, 1, 5, 0, 0, 0, 5};
    // The bottom row would give w = 5 + 10 + 15 + 5 = 35, so a divide would show at once.
    expectVec(transformPoint(projective, Vec3(1, 2, 3)), 1, 2, 3);
}

}  // namespace
