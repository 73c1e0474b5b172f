#include "gfx/glstate.h"

#include "base/clock.h"
#include "base/window_state.h"
#include "gfx/lights.h"
#include "math/camera.h"
#include "platform/platform.h"

// Overlay state: whether beginOrtho found depth testing on.
static bool depthWasOn;
// Capture tool's hook after each buffer swap.
static SwapHook swapHook;

void initGL() {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    resetCamera();
    setFog(25.0f, 10.0f, 60.0f);
    setClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    setAmbient(0.2f, 0.2f, 0.2f, 1.0f);
    glClearDepth(1.0);
    glLightModelf(GL_LIGHT_MODEL_LOCAL_VIEWER, 1.0f);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glHint(GL_FOG_HINT, GL_NICEST);
    glShadeModel(GL_SMOOTH);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_POINT_SMOOTH);
    glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
    glDepthFunc(GL_LEQUAL);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glAlphaFunc(GL_GREATER, 0.0f);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    for (int i = 0; i < 8; i++) {
        lights[i].id = GL_LIGHT0 + i;
        resetLight(lights[i]);
    }
    initTimer();
    setFrameRate(30.0f);
}

void resetCamera() {
    camera.position = Vec3(0.0f);
    camera.yaw = 3.141592f / 2.0f;
    camera.pitch = 0.0f;
    camera.roll = 0.0f;
    glGetIntegerv(GL_VIEWPORT, camera.viewport);
    camera.fov = 45.0f;
    camera.nearPlane = 0.5f;
    camera.farPlane = 200.0f;
    camera.target = nullptr;
    applyProjection();
}

void applyProjection() {
    Camera& c = camera;
    glViewport(c.viewport[0], c.viewport[1], c.viewport[2], c.viewport[3]);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    c.frustumTop = ftan(degToRad(c.fov / 2.0f)) * c.nearPlane;
    float aspect = c.viewport[3] != 0 ? (float)c.viewport[2] / (float)c.viewport[3] : 1.0f;
    c.frustumRight = aspect * c.frustumTop;
    float h = fsqrt(c.nearPlane * c.nearPlane + c.frustumRight * c.frustumRight);
    c.horizontalCos = c.nearPlane / h;
    c.horizontalSin = c.frustumRight / h;
    float v = fsqrt(c.nearPlane * c.nearPlane + c.frustumTop * c.frustumTop);
    c.verticalCos = c.nearPlane / v;
    c.verticalSin = c.frustumTop / v;
    // The window's first size message comes before initGL has set the
    // camera up: with its zero fields the frustum is one GL refuses
    // (GL_INVALID_VALUE, the matrix left as it is). Such a frustum is not
    // sent at all, which leaves the same identity projection without the error.
    bool validFrustum = c.nearPlane > 0.0f && c.farPlane > 0.0f && c.nearPlane != c.farPlane &&
                        c.frustumRight != 0.0f && c.frustumTop != 0.0f;
    if (validFrustum)
        glFrustum(-c.frustumRight, c.frustumRight, -c.frustumTop, c.frustumTop, c.nearPlane, c.farPlane);
    glMatrixMode(GL_MODELVIEW);
}

void letterbox(float percent) {
    camera.viewport[1] = (int)((float)windowState.height * (percent / 100.0f));
    camera.viewport[3] = windowState.height - 2 * camera.viewport[1];
    applyProjection();
}

void beginOrtho(float size) {
    if (glIsEnabled(GL_DEPTH_TEST)) {
        depthWasOn = true;
        glDisable(GL_DEPTH_TEST);
    }
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, size, 0.0, size, (double)0.1f, -size);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void endOrtho() {
    if (depthWasOn) {
        depthWasOn = false;
        glEnable(GL_DEPTH_TEST);
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void fillOverlay(float size) {
    glBegin(GL_TRIANGLE_STRIP);
    glVertex2f(size, size);
    glVertex2f(0.0f, size);
    glVertex2f(size, 0.0f);
    glVertex2f(0.0f, 0.0f);
    glEnd();
}

void enableTexturing() { glEnable(GL_TEXTURE_2D); }
void disableTexturing() { glDisable(GL_TEXTURE_2D); }
bool isTexturingEnabled() { return glIsEnabled(GL_TEXTURE_2D) == GL_TRUE; }
void enableBlending() { glEnable(GL_BLEND); }
void disableBlending() { glDisable(GL_BLEND); }
void enableLighting() { glEnable(GL_LIGHTING); }
void disableLighting() { glDisable(GL_LIGHTING); }
bool isLightingEnabled() { return glIsEnabled(GL_LIGHTING) == GL_TRUE; }
void enableFog() { glEnable(GL_FOG); }
void disableFog() { glDisable(GL_FOG); }
void enableDepthTest() { glEnable(GL_DEPTH_TEST); }
void disableDepthTest() { glDisable(GL_DEPTH_TEST); }
bool isDepthTestEnabled() { return glIsEnabled(GL_DEPTH_TEST) == GL_TRUE; }
void enableAlphaTest() { glEnable(GL_ALPHA_TEST); }
void disableAlphaTest() { glDisable(GL_ALPHA_TEST); }
bool isAlphaTestEnabled() { return glIsEnabled(GL_ALPHA_TEST) == GL_TRUE; }
void enableCulling() { glEnable(GL_CULL_FACE); }
bool isCullingEnabled() { return glIsEnabled(GL_CULL_FACE) == GL_TRUE; }
void setDepthWrite(bool flag) { glDepthMask(flag ? GL_TRUE : GL_FALSE); }
void bindTexture(GLuint texture) { glBindTexture(GL_TEXTURE_2D, texture); }
void setLineWidth(float pixels) { glLineWidth(pixels * windowState.pixelScale); }
void clearScreen() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }

void swapScreen() {
    if (swapHook) swapHook();
    platSwapBuffers();
}

void setSwapHook(SwapHook hook) { swapHook = hook; }
