// GL start-up state, the projection half of the camera, the square 2D
// overlay mode and the thin state switches the scenes use.
//
// initGL leaves depth testing, lighting, fog, texturing, blending, alpha
// testing and culling off; each scene's start switches on what it needs.
// The overlay (beginOrtho/endOrtho) is a square 0..size coordinate system,
// origin bottom left, stretched over the current viewport.
#pragma once

#include "gfx/gl.h"

void initGL();

// Camera projection (fields in math/camera.h).
// Aims the camera (aimCamera), loads its view into the current modelview
// matrix in place of what was there and stores it in camera.modelview.
void look();
void resetCamera();
void applyProjection();
void letterbox(float percent);

void beginOrtho(float size);
void endOrtho();
// One strip over the whole overlay, 0..size both ways, in the current colour.
void fillOverlay(float size);

void enableTexturing();
void disableTexturing();
bool isTexturingEnabled();
void enableBlending();
void disableBlending();
void enableLighting();
void disableLighting();
bool isLightingEnabled();
void enableFog();
void disableFog();
void enableDepthTest();
void disableDepthTest();
bool isDepthTestEnabled();
void enableAlphaTest();
void disableAlphaTest();
bool isAlphaTestEnabled();
void enableCulling();  // there is deliberately no disableCulling
bool isCullingEnabled();
void setDepthWrite(bool flag);
void bindTexture(GLuint texture);
// Line width in pixels of the picture shown; the GL gets it times the
// window's pixelScale (base/window_state.h: the capture's supersampling;
// everything else is proportional to the window already).
void setLineWidth(float pixels);
void clearScreen();
void swapScreen();

// Called by swapScreen just before the buffers are swapped, while the back
// buffer still holds the finished frame (capture tool). Null: nothing.
typedef void (*SwapHook)(void);
void setSwapHook(SwapHook hook);
