// A hidden window with a current OpenGL 1.1 context for tests that draw.
// Needs a display (make test runs the suite under Xvfb).
#pragma once

// Opens the window once per process at the given size (or resizes the
// drawable viewport to it) and makes its context current. False when no
// display is available.
bool openTestGLContext(int width = 256, int height = 256);
void closeTestGLContext();
// Window coordinates equal drawing units: a 100 x 100 viewport at the origin
// under an orthographic 0..100 projection, identity modelview, no culling.
void useHundredUnitView();
// Reads the back buffer as tightly packed RGBA rows, bottom row first.
void readTestPixels(int x, int y, int width, int height, unsigned char* rgba);
