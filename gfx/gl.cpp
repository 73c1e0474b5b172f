// Which renderer fills the drawing table: the desktop's GL 1.1 at start, the
// ES renderer once asked for and started on an ES context.
#include "gfx/gl.h"

#include <cstring>

#include "gfx/gl_backends.h"

GlFunctions gl = gl11Functions;

namespace {
RendererKind active = RENDERER_GL11;
}

bool useGl11Renderer(std::string& error) {
#ifdef __EMSCRIPTEN__
    error = "a browser has no OpenGL 1.1; WebGL is drawn through the ES renderer";
    return false;
#endif
    releaseRenderer();
    error.clear();
    return true;
}

bool useEs2Renderer(GlProcLoader loader, std::string& error) {
    error.clear();
    GlFunctions table = {};
    if (!es2Start(loader, table, error)) {
        // A running ES renderer that made way for the new one is gone too.
        if (active == RENDERER_ES2 && !es2Started()) releaseRenderer();
        return false;
    }
    gl = table;
    active = RENDERER_ES2;
    return true;
}

void releaseRenderer() {
    if (active == RENDERER_ES2) es2Stop();
    gl = gl11Functions;
    active = RENDERER_GL11;
}

RendererKind activeRenderer() { return active; }

const char* rendererName(RendererKind kind) { return kind == RENDERER_ES2 ? "es2" : "gl11"; }

RendererCounts rendererCounts() { return active == RENDERER_ES2 ? es2Counts() : RendererCounts(); }

void setShaderFailureForTest(bool broken) { es2BreakShaders(broken); }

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
