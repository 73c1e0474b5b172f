// The GL 1.1 side of the drawing seam: the desktop's own entry points, each
// taken by its name from the list in gfx/gl.h. A browser has none (WebGL is
// OpenGL ES 2.0): there the table is empty, and asking for GL 1.1 is refused.
#include <GL/gl.h>
#ifndef __EMSCRIPTEN__
#include <GL/glu.h>
#endif

#include "gfx/gl_backends.h"

#ifdef __EMSCRIPTEN__
const GlFunctions gl11Functions = {};
#else
const GlFunctions gl11Functions = {
#define GL11_ENTRY(ret, name, function, params) function,
    GL_ENTRY_POINTS(GL11_ENTRY)
#undef GL11_ENTRY
};
#endif
