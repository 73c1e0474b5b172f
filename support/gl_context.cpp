#include "support/gl_context.h"

#include <GL/gl.h>

#include <cstdio>

#include "app/window.h"

static int openWidth, openHeight;

bool openTestGLContext(int width, int height) {
    if (platWindowExists() && width == openWidth && height == openHeight) return true;
    if (platWindowExists()) closeWindow(nullptr);
    // No modal box in a test: a failure goes to stderr.
    platSetMessageHook([](const char* caption, const char* text) { fprintf(stderr, "%s: %s\n", caption, text); });
    int opened = openWindow("Ombrixal test", width, height, 32, WINDOW_HIDDEN);
    platSetMessageHook(nullptr);
    if (opened != 0) {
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

void useHundredUnitView() {
    glViewport(0, 0, 100, 100);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 100, 0, 100, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_CULL_FACE);
}

void readTestPixels(int x, int y, int width, int height, unsigned char* rgba) {
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}
