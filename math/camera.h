// The one viewpoint of the production, shared by all scenes.
//
// View half (here): position, yaw/pitch/roll, an optional look-at target held
// by pointer, and aimCamera, which turns them into a direction and an up.
// The GL half (gfx/view.h): look(), which loads the view into the GL
// modelview matrix and keeps a copy of it for the particle sprites; the
// viewport, fov, clipping distances and the derived frustum values the model
// renderer culls against.
//
// yaw is the heading in the XZ plane from +X toward +Z (the rotateY sense of
// math/vec.h); pitch > 0 looks up; roll turns the up vector about the view
// axis. The reset camera stands at the origin looking along +Z.
#pragma once

#include "math/vec.h"

struct Camera {
    Vec3 position;
    float yaw;
    float pitch;
    float roll;
    // Projection fields, derived values valid after each applyProjection.
    int viewport[4];       // x, y, width, height in window pixels
    float fov;             // vertical, full angle, degrees
    float nearPlane;
    float farPlane;
    float frustumRight;    // half-width of the view volume at the near plane
    float horizontalCos;   // normals of the left and right planes
    float horizontalSin;
    float frustumTop;      // half-height at the near plane
    float verticalCos;     // normals of the bottom and top planes
    float verticalSin;
    // View state.
    const Vec3* target;    // followed, not copied; null: use yaw and pitch
    Vec3 direction;        // unit view direction of the last look
    Vec3 up;               // up vector of the last look
    float modelview[16];   // GL modelview matrix at the end of the last look
};

extern Camera camera;  // zero until resetCamera (initGL)

void setTarget(const Vec3* target);
// Builds direction and up (turning yaw and pitch toward the target first,
// when there is one).
void aimCamera();
