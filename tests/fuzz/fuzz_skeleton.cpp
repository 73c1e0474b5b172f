// Skeleton loading on any bytes (a .bone file), from an archive entry through
// activeObjectPack and from a loose file; then binding to a small model and
// moving every bone there and back. Oracles: both roads agree; a failed load
// leaves the skeleton empty; every bound pointer lies in the model's arrays
// and every weight in (0, 1].
#include <algorithm>
#include <cstring>
#include <vector>

#include "archive/archive.h"
#include "fuzz_common.h"
#include "model/model.h"
#include "model/skeleton.h"

namespace {

// Two objects of a few vertices each, built by hand (no file, no GL).
void makeModel(Model& m) {
    m.free();
    m.objectCount = 2;
    m.objects = new ModelObject[2];
    std::memset((void*)m.objects, 0, sizeof(ModelObject) * 2);
    for (uint32_t i = 0; i < 2; i++) {
        ModelObject& o = m.objects[i];
        o.vertexCount = 6 + 3 * i;
        o.vertices = new Vec3[o.vertexCount];
        o.normals = new Vec3[o.vertexCount];
        for (uint32_t v = 0; v < o.vertexCount; v++) {
            o.vertices[v] = Vec3(0.5f * (float)v - 1.0f, 0.25f * (float)(v % 3), (float)i - 0.5f);
            o.normals[v] = Vec3(0.0f, 0.0f, 1.0f);
        }
    }
    m.flags = MODEL_CULL;
}

// The model is built once; every input starts from its first vertices and
// normals (moving bones moves them) and from culling on.
Model& freshModel() {
    static Model m;
    static std::vector<Vec3> vertices[2], normals[2];
    static bool made = false;
    if (!made) {
        makeModel(m);
        for (uint32_t i = 0; i < m.objectCount; i++) {
            const ModelObject& o = m.objects[i];
            vertices[i].assign(o.vertices, o.vertices + o.vertexCount);
            normals[i].assign(o.normals, o.normals + o.vertexCount);
        }
        made = true;
    }
    for (uint32_t i = 0; i < m.objectCount; i++) {
        ModelObject& o = m.objects[i];
        std::copy(vertices[i].begin(), vertices[i].end(), o.vertices);
        std::copy(normals[i].begin(), normals[i].end(), o.normals);
    }
    m.flags = MODEL_CULL;
    return m;
}

template <typename T>
bool inside(const T* p, const T* array, uint32_t count) {
    return p >= array && p < array + count;
}

void checkBinding(const Skeleton& s, const Model& m) {
    FUZZ_CHECK(!(m.flags & MODEL_CULL));
    for (uint32_t j = 0; j < s.boneCount; j++) {
        const Bone& b = s.bones[j];
        for (uint32_t k = 0; k < b.boundCount; k++) {
            bool found = false;
            for (uint32_t i = 0; i < m.objectCount && !found; i++) {
                const ModelObject& o = m.objects[i];
                if (inside((const Vec3*)b.boundVertices[k], o.vertices, o.vertexCount)) {
                    FUZZ_CHECK(b.boundNormals[k] == o.normals + (b.boundVertices[k] - o.vertices));
                    found = true;
                }
            }
            FUZZ_CHECK(found);
            FUZZ_CHECK(b.weights[k] > 0.0f && b.weights[k] <= 1.0f);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<uint8_t> packBytes;
    oneEntryArchive(packBytes, "fuzz.bone", data, size);

    Archive objects;
    FUZZ_CHECK(objects.open(openMemory(packBytes.data(), packBytes.size()), "skeleton.mdf", false, nullptr, nullptr) == 0);
    setActiveObjectPack(&objects);
    Skeleton fromPack;
    int r1 = fromPack.load("fuzz.bone");
    FUZZ_CHECK(objects.openEntryIndex == -1);
    setActiveObjectPack(nullptr);
    Skeleton fromFile;
    FUZZ_CHECK(fromFile.load("") == -1);  // the by-name road: no such file
    int r2 = fromFile.loadFromFile(openMemory(data, size), "fuzz.bone");

    FUZZ_CHECK(r1 == 0 || r1 == 1);
    FUZZ_CHECK(r1 == r2 && fromPack.boneCount == fromFile.boneCount);
    for (uint32_t j = 0; j < fromPack.boneCount; j++) {
        FUZZ_CHECK(fromPack.bones[j].pointCount == fromFile.bones[j].pointCount);
        FUZZ_CHECK(fromPack.bones[j].boundCount == 0);
        size_t bytes = sizeof(Vec3) * fromPack.bones[j].pointCount;
        FUZZ_CHECK(bytes == 0 || std::memcmp(fromPack.bones[j].points, fromFile.bones[j].points, bytes) == 0);
    }
    if (r1 != 0) FUZZ_CHECK(fromPack.boneCount == 0 && fromPack.bones == nullptr);

    Model& model = freshModel();
    int mode = size ? data[size - 1] & 3 : BIND_XY;
    fromPack.bind(model, 0.25f, 2.5f, mode);
    checkBinding(fromPack, model);
    fromFile.bind(model, 0.5f, 4.0f, BIND_XYZ);
    fromFile.bind(model, 0.25f, 2.5f, mode);  // a second bind replaces the first
    checkBinding(fromFile, model);
    for (uint32_t j = 0; j < fromPack.boneCount; j++) {
        Vec3 pivot = fromPack.bones[j].pointCount ? fromPack.bones[j].points[0] : Vec3(0.0f);
        fromPack.rotateBone(j, BONE_Z, pivot, 0.1f);
        fromPack.rotateBone(j, BONE_X, pivot, 0.2f);
        fromPack.rotateBone(j, BONE_Y, pivot, -0.3f);
        fromPack.translateBone(j, 0.5f, -0.5f, 1.0f);
        fromPack.translateBone(j, Vec3(-0.5f, 0.5f, -1.0f));
    }
    FUZZ_CHECK(fromPack.loadFromArchive("missing.bone", objects) == -1);
    FUZZ_CHECK(fromPack.boneCount == 0 && fromPack.bones == nullptr);
    objects.close();
    return 0;
}
