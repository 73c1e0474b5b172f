// The front's lights, light model, materials, fog and texture coordinate
// generation: kept here in the form the shaders take them (positions and
// directions in eye space, as GL transforms them when they are set).
#include <algorithm>
#include <cstring>

#include "gfx/es2_front.h"

namespace es2 {

namespace {

// How many floats a setter reads for this name. A name not listed counts as one, so es2Lightf
// passes it on and es2Lightfv reports the error.
int paramCount(GLenum pname) {
    switch (pname) {
        case GL_AMBIENT: case GL_DIFFUSE: case GL_SPECULAR: case GL_POSITION: case GL_EMISSION:
        case GL_AMBIENT_AND_DIFFUSE: case GL_FOG_COLOR: case GL_LIGHT_MODEL_AMBIENT: return 4;
        case GL_SPOT_DIRECTION: return 3;
        default: return 1;
    }
}

}  // namespace

// Works in two passes: the first switch checks the arguments and puts the new value, in eye space
// where that matters, into a local; the second finds where it is kept. A call that fails has
// therefore changed nothing in the light.
void es2Lightfv(GLenum light, GLenum pname, const GLfloat* params) {
    // The setters that may close the draw must not do so between Begin and End: es2End still needs
    // the open draw, whose command addLine looks up and whose vertices endVertices counts.
    if (!outsideBegin()) return;
    if (light < GL_LIGHT0 || light >= GL_LIGHT0 + 8) return setError(GL_INVALID_ENUM);
    LightState& l = F->lights[light - GL_LIGHT0];
    // Only the first paramCount(pname) floats are sure to be set; the compare and the copy below
    // keep to that count.
    float value[4];
    switch (pname) {
        case GL_AMBIENT: case GL_DIFFUSE: case GL_SPECULAR: std::memcpy(value, params, sizeof value); break;
        // The modelview of this moment is applied once, so later matrix changes leave the light
        // where it is. The w that results decides in currentKey between a direction (0) and a
        // positional light.
        case GL_POSITION: mat4Transform(top(0), params, value); break;
        case GL_SPOT_DIRECTION: {
            const Mat4& mv = top(0);
            // Only the upper 3x3 of the column-major matrix is used, since a direction must not
            // take the translation in m[12] to m[14]. A quarter turn about z (m[1] = 1, m[4] = -1)
            // takes (1, 0, 0) to (0, 1, 0). The length is left as it comes; lightingBlock divides
            // it out.
            for (int i = 0; i < 3; i++) value[i] = mv.m[i] * params[0] + mv.m[4 + i] * params[1] + mv.m[8 + i] * params[2];
            value[3] = 0.0f;
            break;
        }
        case GL_SPOT_EXPONENT:
            if (params[0] < 0.0f || params[0] > 128.0f) return setError(GL_INVALID_VALUE);
            value[0] = params[0];
            break;
        case GL_SPOT_CUTOFF:
            // 180 is the one cutoff accepted above 90 and means no cone: currentKey sets no spot
            // bit for it. So 90 passes and 120 is an error.
            if ((params[0] < 0.0f || params[0] > 90.0f) && params[0] != 180.0f) return setError(GL_INVALID_VALUE);
            value[0] = params[0];
            break;
        case GL_CONSTANT_ATTENUATION: case GL_LINEAR_ATTENUATION: case GL_QUADRATIC_ATTENUATION:
            if (params[0] < 0.0f) return setError(GL_INVALID_VALUE);
            value[0] = params[0];
            break;
        default: return setError(GL_INVALID_ENUM);
    }
    float* target = nullptr;
    int count = paramCount(pname);
    switch (pname) {
        case GL_AMBIENT: target = l.ambient; break;
        case GL_DIFFUSE: target = l.diffuse; break;
        case GL_SPECULAR: target = l.specular; break;
        case GL_POSITION: target = l.position; break;
        case GL_SPOT_DIRECTION: target = l.spotDirection; break;
        case GL_SPOT_EXPONENT: target = &l.spotExponent; break;
        case GL_SPOT_CUTOFF: target = &l.spotCutoff; break;
        case GL_CONSTANT_ATTENUATION: target = &l.attenuation[0]; break;
        case GL_LINEAR_ATTENUATION: target = &l.attenuation[1]; break;
        case GL_QUADRATIC_ATTENUATION: target = &l.attenuation[2]; break;
    }
    // Setting what is already there keeps the draw open and the snapshot current, so objects that
    // repeat their light setup still share one draw. The transformed value is compared, so the
    // same position under another modelview counts as a change.
    if (std::memcmp(target, value, sizeof(float) * count) == 0) return;
    // A light that is off has no part in the open draw's key, so that draw may go on.
    if (l.enabled && F->lighting) closeDraw();
    std::memcpy(target, value, sizeof(float) * count);
    // Needed even for a light that is off, as lightingBlock stores all eight and the light may be
    // enabled later. Draws already recorded keep the snapshot id they copied.
    invalidate(BLOCK_LIGHTING);
}

void es2Lightf(GLenum light, GLenum pname, GLfloat param) {
    // Names of three or four floats stop here, because only one float stands behind &param.
    if (paramCount(pname) != 1) return setError(GL_INVALID_ENUM);
    es2Lightfv(light, pname, &param);
}

void es2LightModelfv(GLenum pname, const GLfloat* params) {
    if (!outsideBegin()) return;
    switch (pname) {
        case GL_LIGHT_MODEL_AMBIENT:
            if (std::memcmp(F->lightModelAmbient, params, sizeof F->lightModelAmbient) == 0) return;
            if (F->lighting) closeDraw();
            std::memcpy(F->lightModelAmbient, params, sizeof F->lightModelAmbient);
            invalidate(BLOCK_LIGHTING);
            break;
        case GL_LIGHT_MODEL_LOCAL_VIEWER:
            if ((params[0] != 0.0f) == F->localViewer) return;
            if (F->lighting) closeDraw();
            F->localViewer = params[0] != 0.0f;
            // The viewer is a flag of the shader key and not part of the lighting block, so
            // closing the draw is enough and the snapshot stays good.
            break;
        case GL_LIGHT_MODEL_TWO_SIDE:
            // One side is lit, as the program asks: two-sided lighting is not built.
            if (params[0] != 0.0f) setError(GL_INVALID_VALUE);
            break;
        default: setError(GL_INVALID_ENUM);
    }
}

void es2LightModelf(GLenum pname, GLfloat param) {
    if (pname == GL_LIGHT_MODEL_AMBIENT) return setError(GL_INVALID_ENUM);
    es2LightModelfv(pname, &param);
}

void es2Materialfv(GLenum face, GLenum pname, const GLfloat* params) {
    if (!outsideBegin()) return;
    if (face != GL_FRONT && face != GL_BACK && face != GL_FRONT_AND_BACK) return setError(GL_INVALID_ENUM);
    if (face == GL_BACK) return;  // only front faces are lit
    MaterialState& m = F->material;
    // Two places, because GL_AMBIENT_AND_DIFFUSE writes the same four floats to both; for the
    // other names the second stays null and is skipped.
    float* targets[2] = {nullptr, nullptr};
    int count = 4;
    switch (pname) {
        case GL_AMBIENT: targets[0] = m.ambient; break;
        case GL_DIFFUSE: targets[0] = m.diffuse; break;
        case GL_SPECULAR: targets[0] = m.specular; break;
        case GL_EMISSION: targets[0] = m.emission; break;
        case GL_AMBIENT_AND_DIFFUSE: targets[0] = m.ambient, targets[1] = m.diffuse; break;
        case GL_SHININESS:
            if (params[0] < 0.0f || params[0] > 128.0f) return setError(GL_INVALID_VALUE);
            targets[0] = &m.shininess, count = 1;
            break;
        default: return setError(GL_INVALID_ENUM);
    }
    // The call is skipped only when every target already matches. With the default material,
    // setting both to (0.8, 0.8, 0.8, 1) finds diffuse equal but ambient at 0.2, so both are
    // written.
    bool same = true;
    for (float* t : targets)
        if (t && std::memcmp(t, params, sizeof(float) * count) != 0) same = false;
    if (same) return;
    if (F->lighting) closeDraw();
    for (float* t : targets)
        if (t) std::memcpy(t, params, sizeof(float) * count);
    // Material changes spoil the lighting snapshot because lightingBlock multiplies the material's
    // colours into each light's.
    invalidate(BLOCK_LIGHTING);
}

void es2Materialf(GLenum face, GLenum pname, GLfloat param) {
    if (pname != GL_SHININESS) return setError(GL_INVALID_ENUM);
    es2Materialfv(face, pname, &param);
}

void es2Fogfv(GLenum pname, const GLfloat* params) {
    if (!outsideBegin()) return;
    float* target = nullptr;
    int count = 1;
    switch (pname) {
        case GL_FOG_DENSITY:
            if (params[0] < 0.0f) return setError(GL_INVALID_VALUE);
            target = &F->fogDensity;
            break;
        case GL_FOG_START: target = &F->fogStart; break;
        case GL_FOG_END: target = &F->fogEnd; break;
        case GL_FOG_COLOR: target = F->fogColor, count = 4; break;
        case GL_FOG_MODE: {
            // The mode arrives as a float, which holds these small enum values exactly. It is
            // stored as an enum, so it is handled here rather than by the float copy below.
            GLenum mode = (GLenum)params[0];
            if (mode != GL_LINEAR && mode != GL_EXP && mode != GL_EXP2) return setError(GL_INVALID_ENUM);
            if (mode == F->fogMode) return;
            if (F->fog) closeDraw();
            F->fogMode = mode;
            // The mode picks the shader through the key and also what fogBlock packs: end and
            // scale for GL_LINEAR, the density otherwise. Both must be renewed.
            invalidate(BLOCK_FOG);
            return;
        }
        default: return setError(GL_INVALID_ENUM);
    }
    float value[4];
    // A count of four marks the colour, which is clamped to 0..1 (1.5 becomes 1, -0.2 becomes 0);
    // distances and density are taken as given. Clamping before the compare lets a repeated 1.5
    // count as unchanged.
    for (int i = 0; i < count; i++) value[i] = count == 4 ? std::min(1.0f, std::max(0.0f, params[i])) : params[i];
    if (std::memcmp(target, value, sizeof(float) * count) == 0) return;
    if (F->fog) closeDraw();
    std::memcpy(target, value, sizeof(float) * count);
    invalidate(BLOCK_FOG);
}

void es2Fogf(GLenum pname, GLfloat param) {
    if (pname == GL_FOG_COLOR) return setError(GL_INVALID_ENUM);
    es2Fogfv(pname, &param);
}

void es2Fogi(GLenum pname, GLint param) {
    float value = (float)param;
    es2Fogf(pname, value);
}

void es2TexGeni(GLenum coord, GLenum pname, GLint param) {
    if (!outsideBegin()) return;
    if ((coord != GL_S && coord != GL_T) || pname != GL_TEXTURE_GEN_MODE) return setError(GL_INVALID_ENUM);
    if (param != GL_SPHERE_MAP && param != GL_OBJECT_LINEAR && param != GL_EYE_LINEAR) return setError(GL_INVALID_ENUM);
    GLenum& mode = F->texGenMode[coord == GL_S ? 0 : 1];
    if (mode == (GLenum)param) return;
    // The modes reach a draw through the key's sphere map flag, which needs both axes on
    // GL_SPHERE_MAP, and no uniform block holds them, so nothing is invalidated.
    closeDraw();
    mode = (GLenum)param;
}

}  // namespace es2
