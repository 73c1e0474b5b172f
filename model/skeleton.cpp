// Skeleton loading, binding and bone animation (format and rules in
// model/skeleton.h).
#include "model/skeleton.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "archive/archive.h"
#include "model/model.h"
#include "model/source.h"

Skeleton::Skeleton() : boneCount(0), bones(nullptr) {}

Skeleton::~Skeleton() { release(); }

// Frees the pointer arrays and weights, not the model data they point to. Resetting the count
// matters as much as the pointers, since bind counts upward from it.
void Skeleton::unbind() {
    for (uint32_t j = 0; j < boneCount; j++) {
        Bone& b = bones[j];
        delete[] b.boundVertices;
        delete[] b.boundNormals;
        delete[] b.weights;
        b.boundVertices = nullptr;
        b.boundNormals = nullptr;
        b.weights = nullptr;
        b.boundCount = 0;
    }
}

// The bindings go first, because unbind walks the bones that are deleted here.
void Skeleton::release() {
    unbind();
    for (uint32_t j = 0; j < boneCount; j++) delete[] bones[j].points;
    delete[] bones;
    boneCount = 0;
    bones = nullptr;
}

// Overwrites bones without freeing it, so the skeleton must be empty on entry. The source is
// closed on success and on failure.
int Skeleton::readFrom(ByteSource& source, const char* fileName) {
    PointList* lists = nullptr;
    uint32_t count = 0;
    int result = readPointLists(source, lists, count);
    closeSource(source);
    if (result != 0) {
        std::fprintf(stderr, "skeleton: counts do not fit in the file: %s\n", fileName);
        return 1;
    }
    if (count > 0) {
        bones = new (std::nothrow) Bone[count];
        if (!bones) {
            for (uint32_t j = 0; j < count; j++) delete[] lists[j].points;
            delete[] lists;
            std::fprintf(stderr, "skeleton: out of memory: %s\n", fileName);
            return 1;
        }
        // new leaves these plain structs unset. Zeroing them gives null arrays, so unbind can run
        // on bones that were never bound.
        std::memset(bones, 0, sizeof(Bone) * count);
        for (uint32_t j = 0; j < count; j++) {
            bones[j].pointCount = lists[j].count;
            // Ownership of the points moves to the bone; only the list headers are deleted below.
            bones[j].points = lists[j].points;
        }
        boneCount = count;
    }
    delete[] lists;
    return 0;
}

// Works in three steps: find each vertex's nearest bone, turn distances into weights, then gather
// the vertices per bone. fullRadius must not exceed zeroRadius: with 3 and 2, a vertex no bone
// reached keeps distance 2, passes the full-weight test and lands on bone 0.
void Skeleton::bind(Model& model, float fullRadius, float zeroRadius, int mode) {
    unbind();
    mode &= 3;

    // All objects share one flat vertex numbering: if object 0 has 10 vertices, vertex 3 of object
    // 1 is entry 13 of best and owner.
    uint64_t total = 0;
    for (uint32_t o = 0; o < model.objectCount; o++) total += model.objects[o].vertexCount;
    float* best = total ? new float[total] : nullptr;
    uint32_t* owner = total ? new uint32_t[total] : nullptr;
    for (uint64_t v = 0; v < total; v++) {
        // Starting at zeroRadius means a bone claims a vertex only from strictly closer. An
        // unclaimed vertex keeps this value and ends with weight 0.
        best[v] = zeroRadius;
        owner[v] = 0;
    }

    for (uint32_t j = 0; j < boneCount; j++) {
        const Bone& bone = bones[j];
        uint64_t base = 0;
        for (uint32_t o = 0; o < model.objectCount; o++) {
            const ModelObject& object = model.objects[o];
            for (uint32_t p = 0; p < bone.pointCount; p++) {
                const Vec3& point = bone.points[p];
                for (uint32_t i = 0; i < object.vertexCount; i++) {
                    Vec3 d = point - object.vertices[i];
                    float squared;
                    switch (mode) {
                        case BIND_XY: squared = d.x * d.x + d.y * d.y; break;
                        case BIND_XZ: squared = d.x * d.x + d.z * d.z; break;
                        case BIND_YZ: squared = d.y * d.y + d.z * d.z; break;
                        default: squared = d.x * d.x + d.y * d.y + d.z * d.z; break;
                    }
                    float distance = fsqrt(squared);
                    // The strict comparison, with bones visited in rising order, leaves a tie with
                    // the earlier bone.
                    if (distance < best[base + i]) {
                        best[base + i] = distance;
                        owner[base + i] = j;
                    }
                }
            }
            base += object.vertexCount;
        }
    }

    // The best distances become weights, in place.
    for (uint64_t v = 0; v < total; v++) {
        // With radii 2 and 6, distance 3 gives (6 - 3) / (6 - 2) = 0.75. The division is reached
        // only when fullRadius <= b < zeroRadius, so the divisor is above zero.
        float b = best[v];
        if (b < fullRadius) best[v] = 1.0f;
        else if (b < zeroRadius) best[v] = (zeroRadius - b) / (zeroRadius - fullRadius);
        else best[v] = 0.0f;
    }

    // Each bone's vertices in model order: one pass counts them, one fills
    // them in (a pass per bone over every vertex made binding a skeleton of
    // many bones cost bones times vertices).
    // Without bones, owner 0 names none.
    uint64_t gathered = boneCount ? total : 0;
    for (uint64_t v = 0; v < gathered; v++) {
        if (best[v] > 0.0f) bones[owner[v]].boundCount++;
    }
    for (uint32_t j = 0; j < boneCount; j++) {
        Bone& bone = bones[j];
        uint32_t n = bone.boundCount;
        // A bone that won no vertices keeps the null arrays unbind left, and its animation loops
        // run zero times.
        if (n == 0) continue;
        bone.boundVertices = new Vec3*[n];
        bone.boundNormals = new Vec3*[n];
        bone.weights = new float[n];
        // The count now serves as the fill position and climbs back to n in the next pass.
        bone.boundCount = 0;
    }
    // v has to advance in the same object and vertex order as base + i in the search, or weights
    // would go to the wrong vertices.
    uint64_t v = 0;
    for (uint32_t o = 0; o < model.objectCount && v < gathered; o++) {
        ModelObject& object = model.objects[o];
        for (uint32_t i = 0; i < object.vertexCount; i++, v++) {
            // Must be the same test as in the counting pass, because the arrays were sized by it.
            if (!(best[v] > 0.0f)) continue;
            Bone& bone = bones[owner[v]];
            uint32_t k = bone.boundCount++;
            bone.boundVertices[k] = &object.vertices[i];
            bone.boundNormals[k] = &object.normals[i];
            bone.weights[k] = best[v];
        }
    }

    model.flags &= ~(uint32_t)MODEL_CULL;
    delete[] best;
    delete[] owner;
}

void Skeleton::translateBone(unsigned bone, float dx, float dy, float dz) {
    translateBone(bone, Vec3(dx, dy, dz));
}

// Each vertex moves by its share: weight 0.5 and offset (2, 0, 0) move it by 1 along x. Normals
// are left alone.
void Skeleton::translateBone(unsigned bone, const Vec3& offset) {
    const Bone& b = bones[bone];
    for (uint32_t k = 0; k < b.boundCount; k++) *b.boundVertices[k] += offset * b.weights[k];
}

// Vertices are shifted so the pivot is the origin, turned, and shifted back. Normals are
// directions, so they turn without the shift.
void Skeleton::rotateBone(unsigned bone, BoneAxis axis, const Vec3& pivot, float angle) {
    // Indexed directly by BoneAxis, so the entries must stay in the order BONE_X, BONE_Y, BONE_Z.
    static Vec3& (Vec3::*const turn[3])(float) = {&Vec3::rotateX, &Vec3::rotateY, &Vec3::rotateZ};
    Vec3& (Vec3::*rotate)(float) = turn[axis];
    const Bone& b = bones[bone];
    for (uint32_t k = 0; k < b.boundCount; k++) {
        Vec3 v = *b.boundVertices[k] - pivot;
        (v.*rotate)(angle * b.weights[k]);
        *b.boundVertices[k] = v + pivot;
        (b.boundNormals[k]->*rotate)(angle);
    }
}
