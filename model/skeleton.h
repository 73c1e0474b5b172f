// Skeletons: bones that deform a loaded Model in place.
//
// File (.bone, little-endian, no header): u32 bone count B, then B times
// { u32 point count N, N points of 3 floats } in the model's coordinates.
// The same layout as a .pth file (model/path.h).
//
// bind() gives every model vertex near a bone to its nearest bone point (ties
// go to the lower-numbered bone) with a weight of 1 within fullRadius, falling
// linearly to 0 at zeroRadius; vertices of weight 0 stay unbound. The
// animation calls then move the bound vertices and normals inside the model's
// arrays, cumulatively: there is no rest pose, a swing is undone by rotating
// back. A rotation turns each vertex by angle x weight about the pivot, but its
// normal by the full angle. bind clears MODEL_CULL on the model, whose
// precomputed bounding spheres no longer hold once it moves.
//
// Ownership: the skeleton owns its points and bound arrays; the bound entries
// point into the model, which must stay loaded (and its arrays unmoved) while
// the skeleton is animated. A second bind replaces the first binding.
//
// Result codes of load / loadFromArchive:
//    0  loaded (4 zero bytes: a skeleton with no bones)
//   -1  the file or archive entry cannot be opened
//    1  counts that do not fit in the file's (or entry's) bytes
// On failure the skeleton is empty and one line "skeleton: <what failed>:
// <name>" goes to stderr.
//
// The animation calls take a bone index below boneCount; they do not check it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "math/vec.h"
#include "model/loader.h"

class Archive;
class Model;

enum {
    BIND_XYZ = 0,  // distance sqrt(dx^2 + dy^2 + dz^2)
    BIND_XY = 1,   // z ignored
    BIND_XZ = 2,   // y ignored
    BIND_YZ = 3,   // x ignored
};

enum BoneAxis { BONE_X, BONE_Y, BONE_Z };

struct Bone {
    uint32_t pointCount;
    Vec3* points;          // owned; never moved by the animation calls
    uint32_t boundCount;   // 0 until bind
    Vec3** boundVertices;  // owned array of pointers into the model's vertices
    Vec3** boundNormals;   // the normals of the same vertices
    float* weights;        // in (0, 1]
};

class Skeleton : public Loader<Skeleton> {
public:
    Skeleton();
    ~Skeleton();
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    // load, loadFromArchive and loadFromFile: model/loader.h.
    void release();

    // mode: BIND_XYZ, BIND_XY, BIND_XZ or BIND_YZ (low two bits).
    void bind(Model& model, float fullRadius, float zeroRadius, int mode);
    void translateBone(unsigned bone, float dx, float dy, float dz);
    void translateBone(unsigned bone, const Vec3& offset);
    // Rotation about the line through pivot parallel to the axis (BONE_X,
    // BONE_Y or BONE_Z), in radians, in the sense of Vec3::rotateX/Y/Z.
    void rotateBone(unsigned bone, BoneAxis axis, const Vec3& pivot, float angle);

    uint32_t boneCount;
    Bone* bones;  // owned

private:
    friend class Loader<Skeleton>;
    static constexpr const char* loaderKind = "skeleton";
    void empty() { release(); }
    int readFrom(ByteSource& source, const char* fileName);
    void unbind();
};
