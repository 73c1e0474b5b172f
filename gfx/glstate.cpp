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
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    resetCamera();
    setFog(25.0f, 10.0f, 60.0f);
    setClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    setAmbient(0.2f, 0.2f, 0.2f, 1.0f);
    gl.ClearDepth(1.0);
    gl.LightModelf(GL_LIGHT_MODEL_LOCAL_VIEWER, 1.0f);
    gl.Fogi(GL_FOG_MODE, GL_LINEAR);
    gl.Hint(GL_FOG_HINT, GL_NICEST);
    gl.ShadeModel(GL_SMOOTH);
    gl.Hint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    gl.Enable(GL_POINT_SMOOTH);
    gl.Hint(GL_POINT_SMOOTH_HINT, GL_NICEST);
    gl.DepthFunc(GL_LEQUAL);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE);
    gl.AlphaFunc(GL_GREATER, 0.0f);
    gl.TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    gl.TexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    for (int i = 0; i < 8; i++) {
        lights[i].id = GL_LIGHT0 + i;
        resetLight(lights[i]);
    }
}

void resetCamera() {
    camera.position = Vec3(0.0f);
    camera.yaw = 3.141592f / 2.0f;
    camera.pitch = 0.0f;
    camera.roll = 0.0f;
    gl.GetIntegerv(GL_VIEWPORT, camera.viewport);
    camera.fov = 45.0f;
    camera.nearPlane = 0.5f;
    camera.farPlane = 200.0f;
    camera.target = nullptr;
    applyProjection();
}

void applyProjection() {
    Camera& c = camera;
    gl.Viewport(c.viewport[0], c.viewport[1], c.viewport[2], c.viewport[3]);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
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
        gl.Frustum(-c.frustumRight, c.frustumRight, -c.frustumTop, c.frustumTop, c.nearPlane, c.farPlane);
    gl.MatrixMode(GL_MODELVIEW);
}

void look() {
    aimCamera();
    const Vec3& e = camera.position;
    Vec3 c = camera.position + camera.direction;
    const Vec3& u = camera.up;
    gl.LoadIdentity();
    gl.LookAt(e.x, e.y, e.z, c.x, c.y, c.z, u.x, u.y, u.z);
    gl.GetFloatv(GL_MODELVIEW_MATRIX, camera.modelview);
}

void letterbox(float percent) {
    camera.viewport[1] = (int)((float)windowState.height * (percent / 100.0f));
    camera.viewport[3] = windowState.height - 2 * camera.viewport[1];
    applyProjection();
}

void beginOrtho(float size) {
    if (gl.IsEnabled(GL_DEPTH_TEST)) {
        depthWasOn = true;
        gl.Disable(GL_DEPTH_TEST);
    }
    gl.MatrixMode(GL_PROJECTION);
    gl.PushMatrix();
    gl.LoadIdentity();
    gl.Ortho(0.0, size, 0.0, size, (double)0.1f, -size);
    gl.MatrixMode(GL_MODELVIEW);
    gl.PushMatrix();
    gl.LoadIdentity();
}

void endOrtho() {
    if (depthWasOn) {
        depthWasOn = false;
        gl.Enable(GL_DEPTH_TEST);
    }
    gl.MatrixMode(GL_PROJECTION);
    gl.PopMatrix();
    gl.MatrixMode(GL_MODELVIEW);
    gl.PopMatrix();
}

void fillOverlay(float size) {
    gl.Begin(GL_TRIANGLE_STRIP);
    gl.Vertex2f(size, size);
    gl.Vertex2f(0.0f, size);
    gl.Vertex2f(size, 0.0f);
    gl.Vertex2f(0.0f, 0.0f);
    gl.End();
}

void enableTexturing() { gl.Enable(GL_TEXTURE_2D); }
void disableTexturing() { gl.Disable(GL_TEXTURE_2D); }
bool isTexturingEnabled() { return gl.IsEnabled(GL_TEXTURE_2D) == GL_TRUE; }
void enableBlending() { gl.Enable(GL_BLEND); }
void disableBlending() { gl.Disable(GL_BLEND); }
void enableLighting() { gl.Enable(GL_LIGHTING); }
void disableLighting() { gl.Disable(GL_LIGHTING); }
bool isLightingEnabled() { return gl.IsEnabled(GL_LIGHTING) == GL_TRUE; }
void enableFog() { gl.Enable(GL_FOG); }
void disableFog() { gl.Disable(GL_FOG); }
void enableDepthTest() { gl.Enable(GL_DEPTH_TEST); }
void disableDepthTest() { gl.Disable(GL_DEPTH_TEST); }
bool isDepthTestEnabled() { return gl.IsEnabled(GL_DEPTH_TEST) == GL_TRUE; }
void enableAlphaTest() { gl.Enable(GL_ALPHA_TEST); }
void disableAlphaTest() { gl.Disable(GL_ALPHA_TEST); }
bool isAlphaTestEnabled() { return gl.IsEnabled(GL_ALPHA_TEST) == GL_TRUE; }
void enableCulling() { gl.Enable(GL_CULL_FACE); }
bool isCullingEnabled() { return gl.IsEnabled(GL_CULL_FACE) == GL_TRUE; }
void setDepthWrite(bool flag) { gl.DepthMask(flag ? GL_TRUE : GL_FALSE); }
void bindTexture(GLuint texture) { gl.BindTexture(GL_TEXTURE_2D, texture); }
void setLineWidth(float pixels) { gl.LineWidth(pixels * windowState.pixelScale); }
void clearScreen() { gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }

void swapScreen() {
    gl.Flush();  // what was drawn reaches the picture before it is shown (the ES renderer replays its frame)
    if (swapHook) swapHook();
    platSwapBuffers();
}

void setSwapHook(SwapHook hook) { swapHook = hook; }
