// The front's three matrix stacks and the matrix entries of the table.
#include <cstring>

#include "gfx/es2_front.h"

namespace es2 {

namespace {

// The projection and modelview matrices share one block, and a change to either also drops the
// cached near plane. A texture matrix change leaves both alone.
void matrixChanged() {
    closeDraw();
    if (F->mode == 2) {
        invalidate(BLOCK_TEXTURE_MATRIX);
    } else {
        invalidate(BLOCK_MATRIX);
        F->nearPlaneValid = false;
    }
}

// Compares bit for bit, so setting the matrix that is already there neither ends the open draw nor
// marks a block. 0.0 and -0.0 count as different, which costs only a needless update.
void setTop(const Mat4& m) {
    if (std::memcmp(top().m, m.m, sizeof m.m) == 0) return;
    top() = m;
    matrixChanged();
}

void multiplyTop(const Mat4& m) { setTop(mat4Multiply(top(), m)); }

}  // namespace

void es2MatrixMode(GLenum mode) {
    if (!outsideBegin()) return;
    switch (mode) {
        case GL_MODELVIEW: F->mode = 0; break;
        case GL_PROJECTION: F->mode = 1; break;
        case GL_TEXTURE: F->mode = 2; break;
        default: setError(GL_INVALID_ENUM);
    }
}

void es2LoadIdentity() {
    if (outsideBegin()) setTop(mat4Identity());
}

void es2PushMatrix() {
    if (!outsideBegin()) return;
    int& d = F->depth[F->mode];
    // The depth is the index of the top, not a count: were STACK_DEPTH 4, d would run from 0 to 3
    // and a push at 3 would overflow.
    if (d + 1 >= STACK_DEPTH) return setError(GL_STACK_OVERFLOW);
    // The new top is a copy of the old one, so a push changes no current matrix and needs no
    // matrixChanged().
    F->stack[F->mode][d + 1] = F->stack[F->mode][d];
    d++;
}

void es2PopMatrix() {
    if (!outsideBegin()) return;
    int& d = F->depth[F->mode];
    if (d == 0) return setError(GL_STACK_UNDERFLOW);
    const Mat4& below = F->stack[F->mode][d - 1];
    // Compared before d drops, while top() is still the matrix being left. A push and pop with no
    // net change between them keeps the open draw.
    const bool changes = std::memcmp(below.m, top().m, sizeof below.m) != 0;
    d--;
    if (changes) matrixChanged();
}

void es2Translatef(GLfloat x, GLfloat y, GLfloat z) {
    if (outsideBegin()) setTop(mat4Translated(top(), x, y, z));
}

void es2Scalef(GLfloat x, GLfloat y, GLfloat z) {
    if (outsideBegin()) setTop(mat4Scaled(top(), x, y, z));
}

void es2Rotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    if (!outsideBegin()) return;
    if (angle == 0.0f) return;
    multiplyTop(mat4Rotation(angle, x, y, z));
}

void es2Frustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top_, GLdouble zNear, GLdouble zFar) {
    if (!outsideBegin()) return;
    // Narrowed before the tests, so that bounds that differ only as doubles are refused: 1.0 and
    // 1.00000001 are the same float and would give a zero depth range.
    const float l = (float)left, r = (float)right, b = (float)bottom, t = (float)top_, n = (float)zNear, f = (float)zFar;
    if (n <= 0.0f || f <= 0.0f || n == f || l == r || t == b) return setError(GL_INVALID_VALUE);
    multiplyTop(mat4Frustum(l, r, b, t, n, f));
}

void es2Ortho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top_, GLdouble zNear, GLdouble zFar) {
    if (!outsideBegin()) return;
    const float l = (float)left, r = (float)right, b = (float)bottom, t = (float)top_, n = (float)zNear, f = (float)zFar;
    // Unlike es2Frustum, near and far may be zero or negative here; only an empty extent is
    // refused.
    if (l == r || t == b || n == f) return setError(GL_INVALID_VALUE);
    multiplyTop(mat4Ortho(l, r, b, t, n, f));
}

void es2LookAt(GLdouble ex, GLdouble ey, GLdouble ez, GLdouble cx, GLdouble cy, GLdouble cz, GLdouble ux, GLdouble uy,
               GLdouble uz) {
    if (!outsideBegin()) return;
    const double eye[3] = {ex, ey, ez}, center[3] = {cx, cy, cz}, up[3] = {ux, uy, uz};
    multiplyTop(mat4LookAtRotation(eye, center, up));
    // Multiplied in after the rotation, so it acts on vertices first: the eye moves to the origin,
    // then the view turns.
    es2Translatef((float)-ex, (float)-ey, (float)-ez);
}

void es2Viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    if (!outsideBegin()) return;
    if (width < 0 || height < 0) return setError(GL_INVALID_VALUE);
    const GLint v[4] = {x, y, width, height};
    if (std::memcmp(v, F->viewport, sizeof v) == 0) return;
    std::memcpy(F->viewport, v, sizeof v);
    Command& c = record(CMD_VIEWPORT);
    std::memcpy(c.i, v, sizeof v);
    // Wide lines are computed in window coordinates from the viewport, so their uniforms go stale
    // with it.
    invalidate(BLOCK_LINE);
}

}  // namespace es2
