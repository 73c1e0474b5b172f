// What the texture readers name of the drawing layer, which the fuzz build
// leaves out: no GL context exists here and no target draws. The drawing
// table is the desktop's GL 1.1 one, without the renderer choice that would
// bring in the ES renderer; the state cache's two entry points the texture
// code calls (gfx/glstate.h) go straight to it, as there is no cache to keep.
#include "gfx/gl.h"
#include "gfx/gl_backends.h"
#include "gfx/glstate.h"

GlFunctions gl = gl11Functions;

void bindTexture(GLuint texture) { gl.BindTexture(GL_TEXTURE_2D, texture); }
void textureDeleted(GLuint) {}
