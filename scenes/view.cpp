// The render's records and their blend (view.h).
#include "scenes/view.h"

#include <cstring>
#include <new>

#include "gfx/gl.h"
#include "gfx/glstate.h"
#include "gfx/lights.h"
#include "math/camera.h"
#include "model/model.h"

// With a = 0.9, b = 0.1 and f = 0.75 the gap means a wrap: b becomes 1.1, the blend 1.05, and the
// result 0.05 instead of a run back through 0.3.
float mixWrapped(float a, float b, float f) {
    if (f >= 1.0f) return b;
    // Offsets step by less than half a turn per update: a larger gap is the wrap.
    if (b < a - 0.5f) b += 1.0f;
    else if (b > a + 0.5f) b -= 1.0f;
    float v = a + (b - a) * f;
    // The range excludes 0 and includes 1, so exactly 1 stays and exactly 0 becomes 1.
    if (v > 1.0f) v -= 1.0f;
    else if (v <= 0.0f) v += 1.0f;
    return v;
}

// A straight blend of unit vectors comes out too short (0.71 halfway between perpendicular ones),
// hence the division by its length. Two zero vectors give b, still zero, which loadPoseView
// recognises.
static Vec3 unitMix(const Vec3& a, const Vec3& b, float f) {
    if (f >= 1.0f) return b;
    Vec3 v = mix(a, b, f);
    float length = v.length();
    // Opposite directions have no short way: keep the newer one.
    return length > 1e-6f ? v / length : b;
}

ViewPose cameraPose() { return {camera.position, camera.direction, camera.up, camera.fov}; }

ViewPose mix(const ViewPose& a, const ViewPose& b, float f) {
    if (f >= 1.0f) return b;
    return {mix(a.eye, b.eye, f), unitMix(a.direction, b.direction, f), unitMix(a.up, b.up, f),
            mix(a.fov, b.fov, f)};
}

void loadPoseView(const ViewPose& p) {
    const Vec3& e = p.eye;
    Vec3 c = p.eye + p.direction;
    const Vec3& u = p.up;
    // LookAt multiplies onto the current matrix, so the identity goes first. Both act on the
    // current matrix mode, which must be modelview on entry.
    gl.LoadIdentity();
    // A pose never aimed (zero vectors) is no view: the identity stands in.
    if (p.direction.x == 0.0f && p.direction.y == 0.0f && p.direction.z == 0.0f) return;
    gl.LookAt(e.x, e.y, e.z, c.x, c.y, c.z, u.x, u.y, u.z);
}

void showPose(const ViewPose& p) {
    camera.position = p.eye;
    camera.direction = p.direction;
    camera.up = p.up;
    camera.fov = p.fov;
    loadPoseView(p);
    // Read back only after the load, so camera.modelview matches the pose just shown.
    gl.GetFloatv(GL_MODELVIEW_MATRIX, camera.modelview);
}

LightPose lightPose(const Light& light) { return {light.position, light.intensity}; }

LightPose mix(const LightPose& a, const LightPose& b, float f) {
    return {mix(a.position, b.position, f), mix(a.intensity, b.intensity, f)};
}

// Works on a copy, so the scene's light keeps its own values. OpenGL transforms a light's position
// by the modelview in force when it is sent: load the wanted view first.
void applyPosedLight(const Light& light, const LightPose& pose) {
    Light l = light;
    l.position = pose.position;
    l.intensity = pose.intensity;
    applyLight(l);
}

// The pose's intensity is not used here.
void applyPosedLightPosition(const Light& light, const LightPose& pose) {
    Light l = light;
    l.position = pose.position;
    applyLightPosition(l);
}

ModelPose modelPose(const Model& model, unsigned joints) {
    ModelPose p;
    p.position = model.position;
    p.rotation = model.rotation;
    p.scale = model.scale;
    // The smaller limit wins: 20 joints asked of a model with 5 objects gives 5. Entries past the
    // count are zeroed below, so the record is fully defined.
    if (joints > POSE_JOINTS) joints = POSE_JOINTS;
    if (joints > model.objectCount) joints = model.objectCount;
    p.joints = joints;
    for (unsigned i = 0; i < POSE_JOINTS; i++) p.joint[i] = i < joints ? model.objects[i].rotation : Vec3(0.0f);
    return p;
}

ModelPose mix(const ModelPose& a, const ModelPose& b, float f) {
    // Poses with different joint counts cannot be paired joint by joint, so the newer one is taken
    // whole.
    if (f >= 1.0f || a.joints != b.joints) return b;
    ModelPose p = b;
    p.position = mix(a.position, b.position, f);
    p.rotation = mix(a.rotation, b.rotation, f);
    p.scale = mix(a.scale, b.scale, f);
    for (unsigned i = 0; i < b.joints; i++) p.joint[i] = mix(a.joint[i], b.joint[i], f);
    return p;
}

// Writes the pose into the model for the draw, then restores saved copies. The local array holds
// POSE_JOINTS entries, so pose.joints must not exceed that; modelPose keeps to it.
void drawPosed(Model& model, const ModelPose& pose, unsigned first, unsigned count) {
    Vec3 position = model.position, rotation = model.rotation, scale = model.scale;
    Vec3 joint[POSE_JOINTS];
    unsigned joints = pose.joints < model.objectCount ? pose.joints : model.objectCount;
    for (unsigned i = 0; i < joints; i++) {
        joint[i] = model.objects[i].rotation;
        model.objects[i].rotation = pose.joint[i];
    }
    model.position = pose.position;
    model.rotation = pose.rotation;
    model.scale = pose.scale;
    model.draw(first, count);
    model.position = position;
    model.rotation = rotation;
    model.scale = scale;
    for (unsigned i = 0; i < joints; i++) model.objects[i].rotation = joint[i];
}

static uint32_t vertexTotal(const Model& model) {
    // Summed in 64 bits so that a total too big for 32 is noticed; it gives 0, which keep treats
    // as nothing to store.
    uint64_t n = 0;
    for (uint32_t i = 0; i < model.objectCount; i++) n += model.objects[i].vertexCount;
    return n > 0xffffffffu ? 0 : (uint32_t)n;
}

MeshPose::~MeshPose() { release(); }

void MeshPose::release() {
    delete[] vertices;
    delete[] normals;
    delete[] saved;
    vertices = normals = saved = nullptr;
    // A count of 0 marks that no mesh is kept, and drawBlended tests it before touching the
    // arrays.
    count = 0;
}

// Call this before the update deforms the model: drawBlended blends from this copy to whatever the
// model holds when drawn.
void MeshPose::keep(const Model& model) {
    uint32_t n = vertexTotal(model);
    if (n != count) {
        release();
        if (n == 0) return;
        vertices = new (std::nothrow) Vec3[n];
        normals = new (std::nothrow) Vec3[n];
        // Two entries per vertex, position then normal. The cast keeps the doubling from wrapping
        // in 32 bits.
        saved = new (std::nothrow) Vec3[2 * (size_t)n];
        if (!vertices || !normals || !saved) {
            release();  // no memory: pictures show the newest mesh
            return;
        }
        // Set only once all three arrays exist; after a failure it stays 0, so the next call tries
        // again.
        count = n;
    }
    uint32_t at = 0;
    for (uint32_t i = 0; i < model.objectCount; i++) {
        const ModelObject& o = model.objects[i];
        std::memcpy(vertices + at, o.vertices, o.vertexCount * sizeof(Vec3));
        std::memcpy(normals + at, o.normals, o.vertexCount * sizeof(Vec3));
        at += o.vertexCount;
    }
}

// Blends in place in the model's own arrays, draws, then copies the saved values back, since
// recomputing them would leave rounding errors. The transform in pose is used as given, f applying
// to the mesh alone.
void MeshPose::drawBlended(Model& model, const ModelPose& pose, float f, unsigned first, unsigned count_) {
    if (f >= 1.0f || count == 0 || vertexTotal(model) != count) {
        drawPosed(model, pose, first, count_);
        return;
    }
    uint32_t at = 0;
    for (uint32_t i = 0; i < model.objectCount; i++) {
        ModelObject& o = model.objects[i];
        for (uint32_t v = 0; v < o.vertexCount; v++) {
            // Saved before the blend overwrites it. If the first object has 100 vertices, vertex 3
            // of the second uses entries 206 and 207.
            saved[2 * (at + v)] = o.vertices[v];
            saved[2 * (at + v) + 1] = o.normals[v];
            o.vertices[v] = mix(vertices[at + v], o.vertices[v], f);
            o.normals[v] = mix(normals[at + v], o.normals[v], f);
        }
        at += o.vertexCount;
    }
    drawPosed(model, pose, first, count_);
    // Every object was blended, whatever range was drawn, so every one is restored, with the same
    // running offset.
    at = 0;
    for (uint32_t i = 0; i < model.objectCount; i++) {
        ModelObject& o = model.objects[i];
        for (uint32_t v = 0; v < o.vertexCount; v++) {
            o.vertices[v] = saved[2 * (at + v)];
            o.normals[v] = saved[2 * (at + v) + 1];
        }
        at += o.vertexCount;
    }
}
