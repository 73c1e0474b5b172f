/*
 * Keeps one hidden GL window for the tests, reused while the requested size stays the same and
 * replaced when it changes, and reads its back buffer into memory.
 */
#include "support/gl_context.h"

#include <GL/gl.h>

#include <cstdio>

#include "app/window.h"

static int openWidth, openHeight;

bool openTestGLContext(int width, int height) {
    if (platWindowExists() && width == openWidth && height == openHeight) return true;
    if (platWindowExists()) closeWindow(nullptr);
    if (openWindow("Ombrixal test", width, height, 32, WINDOW_HIDDEN) != 0) {
        fprintf(stderr, "test: cannot open a GL window: %s\n", platLastError());
        return false;
    }
    openWidth = width;
    openHeight = height;
    return true;
}

void closeTestGLContext() {
    closeWindow(nullptr);
    openWidth = openHeight = 0;
}

void readTestPixels(int x, int y, int width, int height, unsigned char* rgba) {
    glReadBuffer(GL_BACK);
    // Rows come without padding, bottom row first; rgba must hold width * height * 4 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}
