// A hidden window with a current OpenGL 1.1 context (or an OpenGL ES 2.0
// one, drawn through the ES renderer) for tests that draw. Needs no display
// server: with neither DISPLAY nor WAYLAND_DISPLAY set, the window is an EGL
// surface on Mesa's surfaceless platform (scripts/run-tests.sh runs the
// drawing tests so).
#pragma once

#include "gfx/gl.h"

// Opens the window once per process at the given size and renderer (reopens
// it when either changes) and makes its context current. False, with the
// reason on standard error, when no context can be opened: a test that draws
// then fails.
bool openTestGLContext(int width = 256, int height = 256, RendererKind renderer = RENDERER_GL11);
void closeTestGLContext();
// Window coordinates equal drawing units: a 100 x 100 viewport at the origin
// under an orthographic 0..100 projection, identity modelview, no culling.
void useHundredUnitView();
// Reads the back buffer as tightly packed RGBA rows, bottom row first.
void readTestPixels(int x, int y, int width, int height, unsigned char* rgba);
