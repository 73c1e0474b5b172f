// The GL 1.1 side of the drawing seam: the desktop's own entry points.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cstring>

#include "gfx/gl.h"

namespace {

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

RendererKind active = RENDERER_GL11;
void (*releaseActive)() = nullptr;  // what releases the active renderer's GL objects

}  // namespace

GlFunctions gl = gl11Functions;

bool useGl11Renderer(std::string& error) {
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
