// The front's switches and fragment state: Enable, Disable and IsEnabled,
// blending, the alpha and depth tests, shading, hints, line width and the
// clear values. What the ES context has too is recorded for it.
#include <algorithm>

#include "gfx/es2_front.h"

namespace es2 {

namespace {

// The switch a capability names, and whether the ES context has it too.
bool* capability(GLenum cap, bool& passed) {
    // Set first, so that it has a value on every return, the unknown capability included.
    passed = false;
    // The light names are consecutive, so GL_LIGHT0 + 3 is lights[3]. Eight is also the number of
    // bits in the key's light masks.
    if (cap >= GL_LIGHT0 && cap < GL_LIGHT0 + 8) return &F->lights[cap - GL_LIGHT0].enabled;
    switch (cap) {
        case GL_LIGHTING: return &F->lighting;
        case GL_FOG: return &F->fog;
        case GL_TEXTURE_2D: return &F->texture2D;
        case GL_ALPHA_TEST: return &F->alphaTest;
        case GL_TEXTURE_GEN_S: return &F->texGenS;
        case GL_TEXTURE_GEN_T: return &F->texGenT;
        case GL_NORMALIZE: return &F->normalize;
        case GL_POINT_SMOOTH: return &F->pointSmooth;
        // From here on the ES context has the switch too; those above belong to the fixed
        // function, which ES 2.0 lacks.
        case GL_BLEND: passed = true; return &F->blend;
        case GL_DEPTH_TEST: passed = true; return &F->depthTest;
        case GL_CULL_FACE: passed = true; return &F->cullFace;
        case GL_DITHER: passed = true; return &F->dither;
        default: return nullptr;
    }
}

void setCapability(GLenum cap, bool on) {
    if (!outsideBegin()) return;
    bool passed;
    bool* flag = capability(cap, passed);
    if (!flag) return setError(GL_INVALID_ENUM);
    if (*flag == on) return;
    // Closed while the old value still stands, so that the open draw does not pick up the new one.
    // The early return above keeps a redundant switch from splitting a draw.
    closeDraw();
    *flag = on;
    if (passed) record(on ? CMD_ENABLE : CMD_DISABLE).u[0] = cap;
    if (cap >= GL_LIGHT0 && cap < GL_LIGHT0 + 8) invalidate(BLOCK_LIGHTING);
}

}  // namespace

void es2Enable(GLenum cap) { setCapability(cap, true); }
void es2Disable(GLenum cap) { setCapability(cap, false); }

GLboolean es2IsEnabled(GLenum cap) {
    if (!outsideBegin()) return GL_FALSE;
    bool passed;
    // Answered from the front's own flag, so asking forces no replay.
    bool* flag = capability(cap, passed);
    if (!flag) {
        setError(GL_INVALID_ENUM);
        return GL_FALSE;
    }
    return *flag ? GL_TRUE : GL_FALSE;
}

void es2BlendFunc(GLenum src, GLenum dst) {
    if (!outsideBegin()) return;
    // Repeated factors record nothing. This holds only as long as F matches the last values
    // recorded.
    if (src == F->blendSrc && dst == F->blendDst) return;
    F->blendSrc = src, F->blendDst = dst;
    Command& c = record(CMD_BLEND_FUNC);
    c.u[0] = src, c.u[1] = dst;
}

void es2AlphaFunc(GLenum func, GLclampf ref) {
    if (!outsideBegin()) return;
    // The eight comparisons have consecutive values from GL_NEVER to GL_ALWAYS, so a range check
    // is enough.
    if (func < GL_NEVER || func > GL_ALWAYS) return setError(GL_INVALID_ENUM);
    // Clamped before the comparison, so that 1.5 after 1.0 counts as no change.
    ref = std::min(1.0f, std::max(0.0f, ref));
    if (func == F->alphaFunc && ref == F->alphaRef) return;
    closeDraw();
    F->alphaFunc = func, F->alphaRef = ref;
    // No command is recorded: ES 2.0 has no alpha test, so the fragment shader does it with a
    // reference from this block.
    invalidate(BLOCK_ALPHA);
}

void es2DepthFunc(GLenum func) {
    if (!outsideBegin()) return;
    if (func == F->depthFunc) return;
    F->depthFunc = func;
    record(CMD_DEPTH_FUNC).u[0] = func;
}

void es2DepthMask(GLboolean flag) {
    if (!outsideBegin()) return;
    // GL takes any non-zero value as true, so 1 and 2 have to compare as the same setting.
    if ((flag != GL_FALSE) == F->depthMask) return;
    F->depthMask = flag != GL_FALSE;
    record(CMD_DEPTH_MASK).u[0] = flag;
}

void es2ShadeModel(GLenum mode) {
    if (!outsideBegin()) return;
    if (mode != GL_FLAT && mode != GL_SMOOTH) return setError(GL_INVALID_ENUM);
    if (mode == F->shadeModel) return;
    closeDraw();
    // Kept in the front only, since ES 2.0 has no shade model to pass it to.
    F->shadeModel = mode;
}

// Hints leave the pictures as they are: the ES path already interpolates
// with perspective and computes fog per fragment.
void es2Hint(GLenum, GLenum) {}

void es2LineWidth(GLfloat width) {
    if (!outsideBegin()) return;
    if (width <= 0.0f) return setError(GL_INVALID_VALUE);
    if (width == F->lineWidth) return;
    closeDraw();
    F->lineWidth = width;
    invalidate(BLOCK_LINE);
}

void es2ClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
    if (!outsideBegin()) return;
    // The front keeps no copy of the clear values, so they are recorded on every call, even when
    // unchanged.
    Command& c = recordAside(CMD_CLEAR_COLOR);
    c.f[0] = r, c.f[1] = g, c.f[2] = b, c.f[3] = a;
}

void es2ClearDepth(GLclampd depth) {
    // The command carries floats, so the double is narrowed here.
    if (outsideBegin()) recordAside(CMD_CLEAR_DEPTH).f[0] = (float)depth;
}

void es2Clear(GLbitfield mask) {
    // Only queued here; the buffers are cleared when the recorded frame is replayed.
    if (outsideBegin()) record(CMD_CLEAR).u[0] = mask;
}

}  // namespace es2
