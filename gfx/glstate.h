// GL start-up state and the thin state switches the scenes use.
//
// The switches keep what they last sent GL in a cache and reach GL only when
// a value changes: enable and disable of the features below, the texture
// binding, the blend function, the depth mask, the alpha function and the
// line width. The is*Enabled functions answer from the cache and ask GL
// nothing. For that to stay true, everything above the drawing table sets
// these states through the functions here: initGL sets each of them
// explicitly (a new context starts known), deleteTexture tells the cache a
// bound texture went (textureDeleted), and code that sets one of them on GL
// directly (a test, a tool) calls resyncGLState afterwards.
//
// initGL leaves depth testing, lighting, fog, texturing, blending, alpha
// testing and culling off; each scene's start switches on what it needs.
#pragma once

#include "gfx/gl.h"

void initGL();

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
// Source and destination factors of glBlendFunc. initGL sets
// GL_SRC_ALPHA, GL_ONE (additive); GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA is
// the other one the production uses.
void setBlendFunc(GLenum source, GLenum destination);
// glAlphaFunc; the alpha function in force, from the cache.
void setAlphaFunc(GLenum func, float reference);
GLenum alphaFunc();
float alphaReference();
void bindTexture(GLuint texture);
// The texture of that name was deleted: if it was the bound one, GL now has
// 0 bound, and so does the cache (a new texture given the same name must
// still be bound).
void textureDeleted(GLuint texture);
// Line width in pixels of the picture shown; the GL gets it times the
// window's pixelScale (base/window_state.h: the capture's supersampling;
// everything else is proportional to the window already).
void setLineWidth(float pixels);
// Reads every cached state back from GL, after code that set it directly.
void resyncGLState();
void clearScreen();
void swapScreen();

// Called by swapScreen just before the buffers are swapped, while the back
// buffer still holds the finished frame (capture tool). Null: nothing.
typedef void (*SwapHook)(void);
void setSwapHook(SwapHook hook);
