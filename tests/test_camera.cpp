// The camera's view: look with and without a target, against the matrix GL
// reports.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include "gfx/glstate.h"
#include "gfx/view.h"
#include "math/camera.h"
#include "support/gl_context.h"

namespace {

// Checks the angles, direction, up vector and modelview matrix that look() leaves in the shared
// global camera. The fixture prepares GL, then a test sets angles or a target and calls look()
// before reading any result. Tests that set a target clear it before their local Vec3 goes out of
// scope, because the camera keeps the pointer.
void expectVec(const Vec3& v, float x, float y, float z, float eps = 1e-5f) {
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here returns before initGL() runs without a context, and gtest then
        // skips the test body.
        ASSERT_TRUE(openTestGLContext(320, 240));
        initGL();
    }
};

TEST_F(CameraTest, ResetCameraLooksAlongPlusZ) {
    look();
    expectVec(camera.direction, 0, 0, 1, 1e-6f);
    expectVec(camera.up, 0, 1, 0, 1e-6f);
}

TEST_F(CameraTest, TargetSetsYawAndPitch) {
    const float halfPi = 1.5707963f;
    struct Case {
        Vec3 target;
        float yaw, pitch;
        Vec3 direction, up;
    } cases[] = {
        {Vec3(10, 0, 0), 0.0f, 0.0f, Vec3(1, 0, 0), Vec3(0, 1, 0)},
        {Vec3(0, 5, 5), halfPi, halfPi / 2, Vec3(0, 0.7071068f, 0.7071068f), Vec3(0, 0.7071068f, -0.7071068f)},
        {Vec3(0, 1, 0), 0.0f, halfPi, Vec3(0, 1, 0), Vec3(-1, 0, 0)},
    };
    for (const Case& c : cases) {
        resetCamera();
        Vec3 target = c.target;
        setTarget(&target);
        look();
        EXPECT_NEAR(camera.yaw, c.yaw, 1e-5f);
        EXPECT_NEAR(camera.pitch, c.pitch, 1e-5f);
        expectVec(camera.direction, c.direction.x, c.direction.y, c.direction.z);
        expectVec(camera.up, c.up.x, c.up.y, c.up.z);
        setTarget(nullptr);
    }
}

TEST_F(CameraTest, TargetIsFollowedByPointerAndAnglesStayAfterClearing) {
    Vec3 target(0, 0, 10);
    setTarget(&target);
    look();
    // Only the pointed-to value changes, so look() must read it afresh; the target on -x gives a
    // yaw of pi.
    target = Vec3(-10, 0, 0);
    look();
    EXPECT_NEAR(camera.yaw, 3.1415927f, 1e-5f);
    setTarget(nullptr);
    look();
    expectVec(camera.direction, -1, 0, 0);
}

TEST_F(CameraTest, RollTurnsTheUpVectorAboutX) {
    camera.yaw = 0;
    camera.pitch = 0;
    camera.roll = 1.5707963f;
    look();
    expectVec(camera.up, 0, 0, 1);
}

TEST_F(CameraTest, TargetAtTheEyeKeepsTheLastAngles) {
    camera.position = Vec3(1, 2, 3);
    Vec3 target(1, 2, 13);
    setTarget(&target);
    look();
    float yaw = camera.yaw, pitch = camera.pitch;
    // The offset from eye to target is now zero and has no direction.
    target = camera.position;
    look();
    EXPECT_EQ(camera.yaw, yaw);
    EXPECT_EQ(camera.pitch, pitch);
    EXPECT_FALSE(std::isnan(camera.modelview[0]));
    setTarget(nullptr);
}

TEST_F(CameraTest, ModelviewMatchesGLAndPutsTheViewOnMinusZ) {
    camera.position = Vec3(3, -2, 7);
    Vec3 target(-4, 6, 1);
    setTarget(&target);
    // Whatever the modelview held before, look starts from the identity.
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.Translatef(10, -20, 30);
    gl.Rotatef(33, 1, 2, 3);
    look();
    float fromGL[16];
    gl.GetFloatv(GL_MODELVIEW_MATRIX, fromGL);
    // Exact equality, so the stored matrix must hold GL's own floats.
    for (int i = 0; i < 16; i++) EXPECT_EQ(camera.modelview[i], fromGL[i]);
    Vec3 ahead = transformPoint(camera.modelview, camera.position + camera.direction);
    expectVec(ahead, 0, 0, -1, 1e-5f);
    Vec3 t = transformPoint(camera.modelview, target);
    EXPECT_NEAR(t.x, 0.0f, 1e-4f);
    EXPECT_NEAR(t.y, 0.0f, 1e-4f);
    // The target is about 12.2 units from the eye, so z is near -12.2.
    EXPECT_LT(t.z, 0.0f);
    setTarget(nullptr);
}

}  // namespace
