// The front's queries, read-back and the points where the recorded frame is
// drawn: Flush (before the picture is shown), Finish and ReadPixels.
#include <cstring>

#include "gfx/es2_backend.h"
#include "gfx/es2_front.h"

#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif

namespace es2 {

void es2GetFloatv(GLenum pname, GLfloat* params) {
    if (!outsideBegin()) return;
    switch (pname) {
        case GL_MODELVIEW_MATRIX: std::memcpy(params, top(0).m, sizeof(float) * 16); return;
        case GL_PROJECTION_MATRIX: std::memcpy(params, top(1).m, sizeof(float) * 16); return;
        case GL_TEXTURE_MATRIX: std::memcpy(params, top(2).m, sizeof(float) * 16); return;
        case GL_ALPHA_TEST_REF: params[0] = F->alphaRef; return;
        case GL_CURRENT_COLOR: std::memcpy(params, F->color, sizeof F->color); return;
        case GL_LINE_WIDTH: params[0] = F->lineWidth; return;
        case GL_ALIASED_LINE_WIDTH_RANGE:
            // Lines are drawn as quads here: any width up to the viewport's.
            params[0] = 1.0f;
            params[1] = 8192.0f;
            return;
        default:
            // The ES context answers the rest, once it holds what was recorded.
            replay();
            backendGetFloatv(pname, params);
    }
}

void es2GetIntegerv(GLenum pname, GLint* params) {
    if (!outsideBegin()) return;
    switch (pname) {
        case GL_VIEWPORT: std::memcpy(params, F->viewport, sizeof F->viewport); return;
        case GL_ALPHA_TEST_FUNC: params[0] = (GLint)F->alphaFunc; return;
        case GL_MATRIX_MODE: params[0] = F->mode == 0 ? GL_MODELVIEW : F->mode == 1 ? GL_PROJECTION : GL_TEXTURE; return;
        case GL_UNPACK_ALIGNMENT: params[0] = F->unpackAlignment; return;
        case GL_PACK_ALIGNMENT: params[0] = F->packAlignment; return;
        case GL_SHADE_MODEL: params[0] = (GLint)F->shadeModel; return;
        case GL_TEXTURE_BINDING_2D: params[0] = (GLint)F->boundTexture; return;
        case GL_MODELVIEW_STACK_DEPTH: params[0] = F->depth[0] + 1; return;
        case GL_PROJECTION_STACK_DEPTH: params[0] = F->depth[1] + 1; return;
        case GL_TEXTURE_STACK_DEPTH: params[0] = F->depth[2] + 1; return;
        default:
            replay();
            backendGetIntegerv(pname, params);
    }
}

GLenum es2GetError() {
    GLenum e = F->error;
    if (e != GL_NO_ERROR) {
        F->error = GL_NO_ERROR;
        return e;
    }
    return backendGetError();
}

const GLubyte* es2GetString(GLenum name) { return backendGetString(name); }

void es2ReadBuffer(GLenum) {}  // ES reads what it draws: the back buffer

void es2ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels) {
    if (!outsideBegin()) return;
    if ((format != GL_RGBA && format != GL_BGRA) || type != GL_UNSIGNED_BYTE) return setError(GL_INVALID_ENUM);
    replay();
    backendReadPixels(x, y, width, height, format == GL_BGRA, pixels, F->packAlignment);
}

void es2Finish() {
    if (!outsideBegin()) return;
    replay();
    backendFinish();
}

void es2Flush() {
    if (outsideBegin()) replay();
}

}  // namespace es2
