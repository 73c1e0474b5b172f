// Model drawing: immediate-mode triangles under the model and object
// transforms, with view culling against the camera's planes, materials,
// vertex colours and textures. Reads the caller's GL switches (lighting,
// face culling, texturing, the alpha test and its function) from the state
// cache of gfx/glstate.h, without asking GL, and changes only the current
// matrix (restored), the material or current colour, the texture binding,
// and, while the untextured objects of a model are drawn, the texturing
// switch (put back after the model's last object, not after each one, so
// that a run of untextured objects switches it once).
//
// The alpha test is also switched off, in the same way, for the objects it
// cannot touch: a fragment's alpha is the material's (lit, or as the current
// colour) times the texel's, so when even the lowest such product passes the
// test, no fragment is rejected and the picture is the same. llvmpipe must
// shade every fragment before an alpha test and only then test and write its
// depth; without the test it tests depth first and skips shading what lies
// hidden behind nearer ground.
#include "gfx/gl.h"

#include "gfx/glstate.h"
#include "gfx/texture.h"
#include "math/camera.h"
#include "model/model.h"

namespace {

bool isNonZero(const Vec3& v) { return v.x != 0.0f || v.y != 0.0f || v.z != 0.0f; }

// X, then Z, then Y, each only when not zero.
void rotateXZY(const Vec3& degrees) {
    if (degrees.x != 0.0f) gl.Rotatef(degrees.x, 1.0f, 0.0f, 0.0f);
    if (degrees.z != 0.0f) gl.Rotatef(degrees.z, 0.0f, 0.0f, 1.0f);
    if (degrees.y != 0.0f) gl.Rotatef(degrees.y, 0.0f, 1.0f, 0.0f);
}

// The bounding sphere (eye-space centre p, radius r) lies wholly outside one
// of the six planes of the view volume. Touching spheres are inside.
bool outsideView(const Vec3& p, float r) {
    const Camera& c = camera;
    if (p.z + c.nearPlane > r) return true;
    if (-(p.z + c.farPlane) > r) return true;
    if (c.horizontalCos * p.x + c.horizontalSin * p.z > r) return true;
    if (-c.horizontalCos * p.x + c.horizontalSin * p.z > r) return true;
    if (c.verticalCos * p.y + c.verticalSin * p.z > r) return true;
    if (-c.verticalCos * p.y + c.verticalSin * p.z > r) return true;
    return false;
}

// The alpha test, on with the caller's function and reference, passes every
// fragment of an object drawn with material m. Unlit objects with vertex
// colours keep the test.
bool alphaTestPassesAll(const Material& m, bool lighting, bool vertexColors) {
    if (vertexColors && !lighting) return false;
    float alpha = m.diffuse.a < 1.0f ? m.diffuse.a : 1.0f;  // GL clamps colours
    if (m.texture != 0) alpha *= textureLowestAlpha(m.texture);
    // A fragment's alpha may be stored in 8 bits on the way: anything below
    // one step could round to 0.
    if (alpha < 1.0f / 255.0f) return false;
    const float ref = alphaReference();
    switch (alphaFunc()) {
        case GL_ALWAYS: return true;
        case GL_GREATER: return alpha - 1.0f / 255.0f > ref;
        case GL_GEQUAL: return alpha - 1.0f / 255.0f >= ref;
        default: return false;
    }
}

// The switches a model's objects change for their own length, as the caller
// had them.
struct CallerSwitches {
    bool texturing, alphaTest;
};

CallerSwitches callerSwitches() { return CallerSwitches{isTexturingEnabled(), isAlphaTestEnabled()}; }

void restore(const CallerSwitches& caller) {
    if (caller.texturing) enableTexturing();
    if (caller.alphaTest) enableAlphaTest();
}

// One object under the caller's switches: texturing and the alpha test are
// switched for the object as it needs them and left so for the next one
// (restore puts the caller's back once the whole range is drawn).
void drawOne(ModelObject& object, uint32_t flags, const CallerSwitches& caller) {
    const Material& m = object.material ? *object.material : DefaultMaterial;
    GLenum face = GL_FRONT_AND_BACK;

    gl.PushMatrix();
    if (isNonZero(object.position)) gl.Translatef(object.position.x, object.position.y, object.position.z);
    rotateXZY(object.rotation);

    if (flags & MODEL_CULL) {
        float matrix[16];
        gl.GetFloatv(GL_MODELVIEW_MATRIX, matrix);
        if (outsideView(transformPoint(matrix, object.center), object.radius)) {
            gl.PopMatrix();
            return;
        }
    }

    bool lighting = isLightingEnabled();
    if (lighting) {
        if (isCullingEnabled()) face = GL_FRONT;
        gl.Materialfv(face, GL_AMBIENT, &m.ambient.r);
        gl.Materialfv(face, GL_DIFFUSE, &m.diffuse.r);
        gl.Materialfv(face, GL_SPECULAR, &m.specular.r);
        gl.Materialfv(face, GL_EMISSION, &m.emission.r);
        gl.Materialf(face, GL_SHININESS, m.shininess);
    } else if (!object.colors) {
        gl.Color4fv(&m.diffuse.r);
    }

    if (m.texture != 0) bindTexture(m.texture);
    if (caller.texturing && m.texture != 0) enableTexturing();
    else disableTexturing();
    if (caller.alphaTest && !alphaTestPassesAll(m, lighting, object.colors != nullptr)) enableAlphaTest();
    else disableAlphaTest();

    // One of four vertex formats, chosen once for the whole object.
    const bool useColors = object.colors != nullptr && !lighting;
    const bool useTexCoords = object.texCoords != nullptr;
    const ModelFace* faces = object.faces;
    const uint32_t n = object.faceCount;
    gl.Begin(GL_TRIANGLES);
    if (useColors && useTexCoords) {
        for (uint32_t f = 0; f < n; f++) {
            const ModelFace& t = faces[f];
            for (int k = 0; k < 3; k++) {
                gl.Color4fv(&t.color[k]->r);
                gl.TexCoord2fv(&t.texCoord[k]->x);
                gl.Vertex3fv(&t.vertex[k]->x);
            }
        }
    } else if (useColors) {
        for (uint32_t f = 0; f < n; f++) {
            const ModelFace& t = faces[f];
            for (int k = 0; k < 3; k++) {
                gl.Color4fv(&t.color[k]->r);
                gl.Vertex3fv(&t.vertex[k]->x);
            }
        }
    } else if (useTexCoords) {
        for (uint32_t f = 0; f < n; f++) {
            const ModelFace& t = faces[f];
            for (int k = 0; k < 3; k++) {
                gl.Normal3fv(&t.normal[k]->x);
                gl.TexCoord2fv(&t.texCoord[k]->x);
                gl.Vertex3fv(&t.vertex[k]->x);
            }
        }
    } else {
        for (uint32_t f = 0; f < n; f++) {
            const ModelFace& t = faces[f];
            for (int k = 0; k < 3; k++) {
                gl.Normal3fv(&t.normal[k]->x);
                gl.Vertex3fv(&t.vertex[k]->x);
            }
        }
    }
    gl.End();

    gl.PopMatrix();
}

}  // namespace

void Model::draw(unsigned first, unsigned count) {
    // An empty (failed) model, or a first index past the end, draws nothing.
    if (first >= objectCount) return;
    if ((uint64_t)first + count > objectCount || count == 0) count = objectCount - first;

    gl.PushMatrix();
    if (isNonZero(position)) gl.Translatef(position.x, position.y, position.z);
    rotateXZY(rotation);
    if (isNonZero(scale)) gl.Scalef(scale.x, scale.y, scale.z);
    const CallerSwitches caller = callerSwitches();
    for (unsigned i = first; i < first + count; i++) drawOne(objects[i], flags, caller);
    restore(caller);
    gl.PopMatrix();
}

void Model::drawObject(ModelObject& object) {
    const CallerSwitches caller = callerSwitches();
    drawOne(object, flags, caller);
    restore(caller);
}
