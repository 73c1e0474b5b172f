// The GL 1.1 side of the drawing seam: the desktop's own entry points. A
// browser has none (WebGL is OpenGL ES 2.0): there the table stays empty until
// the ES renderer fills it, and asking for GL 1.1 is refused.
#include <GL/gl.h>
#ifndef __EMSCRIPTEN__
#include <GL/glu.h>
#endif

#include <cstring>

#include "gfx/gl.h"

namespace {

#ifdef __EMSCRIPTEN__
const GlFunctions gl11Functions = {};
#else
const GlFunctions gl11Functions = {
    glBegin, glEnd, glVertex2f, glVertex3f, glVertex3fv, glColor4f, glColor4fv, glTexCoord2f, glTexCoord2fv,
    glNormal3fv,

    glMatrixMode, glLoadIdentity, glPushMatrix, glPopMatrix, glTranslatef, glRotatef, glScalef, glFrustum,
    glOrtho, gluLookAt, glViewport,

    glEnable, glDisable, glIsEnabled, glBlendFunc, glAlphaFunc, glDepthFunc, glDepthMask, glShadeModel,
    glHint, glLineWidth, glClearColor, glClearDepth, glClear,

    glLightf, glLightfv, glLightModelf, glLightModelfv, glMaterialf, glMaterialfv, glFogf, glFogfv, glFogi,
    glTexGeni,

    glGenTextures, glDeleteTextures, glBindTexture, glTexParameteri, glPixelStorei, glTexImage2D,
    gluBuild2DMipmaps,

    glGetFloatv, glGetIntegerv, glGetError, glGetString, glReadBuffer, glReadPixels, glFinish,
};
#endif

RendererKind active = RENDERER_GL11;
void (*releaseActive)() = nullptr;  // what releases the active renderer's GL objects

}  // namespace

GlFunctions gl = gl11Functions;

bool useGl11Renderer(std::string& error) {
#ifdef __EMSCRIPTEN__
    error = "a browser has no OpenGL 1.1; WebGL is drawn through the ES renderer";
    return false;
#endif
    releaseRenderer();
    active = RENDERER_GL11;
    error.clear();
    return true;
}

void setActiveRenderer(RendererKind kind, void (*release)()) {
    active = kind;
    releaseActive = release;
}

void releaseRenderer() {
    if (releaseActive) releaseActive();
    releaseActive = nullptr;
    gl = gl11Functions;
    active = RENDERER_GL11;
}

RendererKind activeRenderer() { return active; }

const char* rendererName(RendererKind kind) { return kind == RENDERER_ES2 ? "es2" : "gl11"; }

bool parseRendererName(const char* text, RendererKind& kind) {
    if (!text) return false;
    if (std::strcmp(text, "gl11") == 0 || std::strcmp(text, "gl") == 0) {
        kind = RENDERER_GL11;
        return true;
    }
    if (std::strcmp(text, "es2") == 0 || std::strcmp(text, "gles2") == 0) {
        kind = RENDERER_ES2;
        return true;
    }
    return false;
}
