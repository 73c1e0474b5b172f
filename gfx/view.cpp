#include "gfx/view.h"

#include "base/window_state.h"
#include "gfx/gl.h"
#include "gfx/glstate.h"
#include "math/camera.h"

// Overlay state: whether beginOrtho found depth testing on.
static bool depthWasOn;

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
    if (isDepthTestEnabled()) {
        depthWasOn = true;
        disableDepthTest();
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
        enableDepthTest();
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
