// GL start-up state, projection numbers, letterbox, the overlay mode, fog,
// clear colour and lights, read back from GL.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "app/clock.h"
#include "app/window.h"
#include "gfx/glstate.h"
#include "gfx/lights.h"
#include "math/camera.h"
#include "support/gl_context.h"

namespace {

class GLState : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(openTestGLContext(800, 600));
        initGL();
    }
};

TEST_F(GLState, InitGLLeavesFeaturesOffAndSetsStartValues) {
    const GLenum off[] = {GL_DEPTH_TEST, GL_LIGHTING, GL_FOG, GL_TEXTURE_2D, GL_BLEND, GL_ALPHA_TEST, GL_CULL_FACE};
    for (GLenum cap : off) EXPECT_FALSE(glIsEnabled(cap)) << cap;
    EXPECT_TRUE(glIsEnabled(GL_POINT_SMOOTH));
    GLint v;
    glGetIntegerv(GL_DEPTH_FUNC, &v);
    EXPECT_EQ(v, GL_LEQUAL);
    glGetIntegerv(GL_BLEND_SRC, &v);
    EXPECT_EQ(v, GL_SRC_ALPHA);
    glGetIntegerv(GL_BLEND_DST, &v);
    EXPECT_EQ(v, GL_ONE);
    glGetIntegerv(GL_FOG_MODE, &v);
    EXPECT_EQ(v, GL_LINEAR);
    glGetIntegerv(GL_MATRIX_MODE, &v);
    EXPECT_EQ(v, GL_MODELVIEW);
    float f[4];
    glGetFloatv(GL_FOG_START, f);
    EXPECT_EQ(f[0], 10.0f);
    glGetFloatv(GL_FOG_END, f);
    EXPECT_EQ(f[0], 60.0f);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, f);
    EXPECT_FLOAT_EQ(f[3], 0.5f);
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, f);
    EXPECT_FLOAT_EQ(f[0], 0.2f);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(lights[i].id, (GLenum)(GL_LIGHT0 + i));
        EXPECT_FALSE(glIsEnabled(GL_LIGHT0 + i));
    }
    EXPECT_EQ(framePeriod, 1000.0f / 30.0f);
}

TEST_F(GLState, ProjectionNumbersFor800x600) {
    EXPECT_EQ(camera.viewport[2], 800);
    EXPECT_EQ(camera.viewport[3], 600);
    EXPECT_EQ(camera.fov, 45.0f);
    EXPECT_EQ(camera.nearPlane, 0.5f);
    EXPECT_EQ(camera.farPlane, 200.0f);
    EXPECT_NEAR(camera.frustumTop, 0.2071f, 1e-4f);
    EXPECT_NEAR(camera.frustumRight, 0.2761f, 1e-4f);
    EXPECT_NEAR(camera.horizontalCos * camera.horizontalCos + camera.horizontalSin * camera.horizontalSin, 1.0f,
                1e-6f);
    EXPECT_NEAR(camera.verticalSin / camera.verticalCos, camera.frustumTop / camera.nearPlane, 1e-6f);
    float p[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    EXPECT_NEAR(p[0], camera.nearPlane / camera.frustumRight, 1e-4f);
    EXPECT_NEAR(p[5], camera.nearPlane / camera.frustumTop, 1e-4f);
}

TEST_F(GLState, SizeMessageWithZeroHeightGivesAspectOne) {
    PlatEvent size = {PLAT_EVENT_SIZE, 800, 0};
    windowProc(size);
    EXPECT_EQ(windowHeight, 0);
    EXPECT_EQ(camera.frustumRight, camera.frustumTop);
    PlatEvent back = {PLAT_EVENT_SIZE, 800, 600};
    windowProc(back);
    EXPECT_EQ(windowWidth, 800);
}

TEST_F(GLState, LetterboxKeepsWidthAndCentresABand) {
    letterbox(12.5f);
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], 0);
    EXPECT_EQ(vp[1], 75);
    EXPECT_EQ(vp[2], 800);
    EXPECT_EQ(vp[3], 450);
    // resetCamera takes over whatever viewport GL holds.
    resetCamera();
    EXPECT_EQ(camera.viewport[1], 75);
    letterbox(0.0f);
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[3], 600);
}

TEST_F(GLState, OrthoRestoresDepthTestAndMatrices) {
    for (bool depthOn : {false, true}) {
        if (depthOn) enableDepthTest();
        else disableDepthTest();
        beginOrtho(100.0f);
        EXPECT_FALSE(isDepthTestEnabled());
        float p[16];
        glGetFloatv(GL_PROJECTION_MATRIX, p);
        EXPECT_NEAR(p[0], 2.0f / 100.0f, 1e-6f);
        endOrtho();
        EXPECT_EQ(isDepthTestEnabled(), depthOn);
        GLint mode;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
        glGetFloatv(GL_PROJECTION_MATRIX, p);
        EXPECT_NEAR(p[0], camera.nearPlane / camera.frustumRight, 1e-4f);
    }
}

TEST_F(GLState, ClearColourIsAlsoTheFogColour) {
    setClearColor(0.1f, 0.2f, 0.3f, 0.4f);
    float c[4], f[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, c);
    glGetFloatv(GL_FOG_COLOR, f);
    for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(c[i], f[i]);
    EXPECT_FLOAT_EQ(f[2], 0.3f);
}

TEST_F(GLState, ApplyLightScalesAllFourComponents) {
    Light& l = lights[3];
    resetLight(l);
    l.intensity = 0.5f;
    applyLight(l);
    float a[4], d[4], s[4];
    glGetLightfv(GL_LIGHT3, GL_AMBIENT, a);
    glGetLightfv(GL_LIGHT3, GL_DIFFUSE, d);
    glGetLightfv(GL_LIGHT3, GL_SPECULAR, s);
    const float ea[4] = {0.1f, 0.1f, 0.1f, 0.5f}, ed[4] = {0.5f, 0.5f, 0.5f, 0.5f}, es[4] = {0.1f, 0.1f, 0.1f, 0.5f};
    for (int i = 0; i < 4; i++) {
        EXPECT_FLOAT_EQ(a[i], ea[i]);
        EXPECT_FLOAT_EQ(d[i], ed[i]);
        EXPECT_FLOAT_EQ(s[i], es[i]);
    }
    l.diffuseScale = 2.0f;
    l.linearAttenuation = 0.1f;
    applyLight(l);
    glGetLightfv(GL_LIGHT3, GL_DIFFUSE, d);
    EXPECT_FLOAT_EQ(d[0], 1.0f);
    float att;
    glGetLightfv(GL_LIGHT3, GL_LINEAR_ATTENUATION, &att);
    EXPECT_FLOAT_EQ(att, 0.1f);
}

TEST_F(GLState, ResetLightKeepsIdAndSwitch) {
    Light& l = lights[5];
    enableLight(l);
    l.intensity = 3.0f;
    resetLight(l);
    EXPECT_EQ(l.id, (GLenum)GL_LIGHT5);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT5));
    EXPECT_EQ(l.intensity, 1.0f);
    disableLight(l);
    resetLight(l);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT5));
}

TEST_F(GLState, LightPositionIsTransformedByTheCurrentView) {
    glLoadIdentity();
    glTranslatef(0, 0, -10);
    Light& l = lights[0];
    resetLight(l);
    l.position = Vec3(1, 2, 3);
    applyLightPosition(l);
    float p[4];
    glGetLightfv(GL_LIGHT0, GL_POSITION, p);
    EXPECT_FLOAT_EQ(p[0], 1.0f);
    EXPECT_FLOAT_EQ(p[2], -7.0f);
    EXPECT_FLOAT_EQ(p[3], 1.0f);
    glLoadIdentity();
}

TEST_F(GLState, StateSwitches) {
    enableTexturing();
    EXPECT_TRUE(isTexturingEnabled());
    disableTexturing();
    EXPECT_FALSE(isTexturingEnabled());
    enableLighting();
    EXPECT_TRUE(isLightingEnabled());
    disableLighting();
    enableCulling();
    EXPECT_TRUE(isCullingEnabled());
    glDisable(GL_CULL_FACE);
    setDepthWrite(false);
    GLboolean mask;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_FALSE(mask);
    setDepthWrite(true);
}

TEST_F(GLState, ClearAndSwapShowTheClearColour) {
    setClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    clearScreen();
    unsigned char px[4];
    readTestPixels(400, 300, 1, 1, px);
    EXPECT_EQ(px[1], 255);
    EXPECT_EQ(px[0], 0);
    static int swaps;
    swaps = 0;
    setSwapHook([] { swaps++; });
    swapScreen();
    setSwapHook(nullptr);
    EXPECT_EQ(swaps, 1);
}

}  // namespace
