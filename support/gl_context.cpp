/*
 * Keeps one hidden test window open and reuses it while the size and renderer asked for stay the
 * same. The values of the last successful open are kept in file-wide variables, which the next
 * open compares before it closes and reopens. The view set-up and pixel reading act on the current
 * context, so a successful open must come before them.
 */
#include "support/gl_context.h"

#include "gfx/gl.h"

#include <cstdio>

#include "app/window.h"
#include "gfx/glstate.h"

static int openWidth, openHeight;
static RendererKind openRenderer;

bool openTestGLContext(int width, int height, RendererKind renderer) {
    if (platWindowExists() && width == openWidth && height == openHeight && renderer == openRenderer) return true;
    if (platWindowExists()) closeWindow(nullptr);
    // No modal box in a test: a failure goes to stderr.
    platSetMessageHook([](const char* caption, const char* text) { fprintf(stderr, "%s: %s\n", caption, text); });
    int opened = openWindow("Ombrixal test", width, height, 32, WINDOW_HIDDEN | (renderer == RENDERER_ES2 ? WINDOW_ES2 : 0));
    // Taken off before the result is looked at, so the hook is gone on the failure path too.
    platSetMessageHook(nullptr);
    if (opened != 0) {
        fprintf(stderr, "test: cannot open a GL window: %s\n", platLastError());
        return false;
    }
    // Recorded only after success, so the comparison above never matches a size that failed to
    // open.
    openWidth = width;
    openHeight = height;
    openRenderer = renderer;
    return true;
}

void closeTestGLContext() {
    closeWindow(nullptr);
    openWidth = openHeight = 0;
}

void useHundredUnitView() {
    gl.Viewport(0, 0, 100, 100);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, 100, 0, 100, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.Disable(GL_CULL_FACE);
    resyncGLState();  // culling has no wrapper that turns it off
}

// The caller provides width * height * 4 bytes; a 100 x 100 read fills 40000.
void readTestPixels(int x, int y, int width, int height, unsigned char* rgba) {
    gl.ReadBuffer(GL_BACK);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}
