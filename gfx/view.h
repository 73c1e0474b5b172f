// The projection half of the camera, its view loaded into GL, the letterbox
// band and the square 2D overlay mode.
//
// The overlay (beginOrtho/endOrtho) is a square 0..size coordinate system,
// origin bottom left, stretched over the current viewport.
#pragma once

// Camera projection (fields in math/camera.h).
// Aims the camera (aimCamera), loads its view into the current modelview
// matrix in place of what was there and stores it in camera.modelview.
void look();
// The start-up camera, with the viewport GL holds at that moment.
void resetCamera();
// Viewport and perspective projection from the camera's fields; leaves the
// modelview matrix selected.
void applyProjection();
// A horizontal band: keeps the viewport's x and width, takes `percent` of the
// window's height off the top and the bottom, and applies the projection.
void letterbox(float percent);

void beginOrtho(float size);
void endOrtho();
// One strip over the whole overlay, 0..size both ways, in the current colour.
void fillOverlay(float size);
