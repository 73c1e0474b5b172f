// Model loading on any bytes: the input is a .glo file, read through the
// program's own road (Model::load with activeObjectPack set: an archive entry
// and its capped stream) and again with Model::loadFromArchive, and as a loose
// file. All three must agree: the same result, and on success the same
// counts, vertices, normals, colours, texture coordinates, bounds and face
// pointers into the object's own arrays.
//
// Material textures are looked up in a texture archive that is not open, so
// every lookup gives 0 and no GL call is made (there is no GL context here).
#include <cstring>
#include <vector>

#include "archive/archive.h"
#include "gfx/texture_archive.h"
#include "fuzz_common.h"
#include "model/model.h"

namespace {

TextureArchive closedTextures;

bool sameBytes(const void* a, const void* b, size_t n) {
    if (n == 0) return true;
    if (!a || !b) return false;
    return std::memcmp(a, b, n) == 0;
}

template <typename T>
bool inside(const T* p, const T* array, uint32_t count) {
    return p >= array && p < array + count;
}

void checkModel(const Model& m) {
    FUZZ_CHECK(m.objectCount >= 1 && m.objects != nullptr);
    FUZZ_CHECK((m.materialCount == 0) == (m.materials == nullptr));
    FUZZ_CHECK(m.flags & MODEL_CULL);
    for (uint32_t i = 0; i < m.materialCount; i++) FUZZ_CHECK(m.materials[i].texture == 0);
    for (uint32_t i = 0; i < m.objectCount; i++) {
        const ModelObject& o = m.objects[i];
        FUZZ_CHECK(o.material == nullptr || inside(o.material, m.materials, m.materialCount));
        FUZZ_CHECK((o.vertexCount == 0) == (o.vertices == nullptr));
        FUZZ_CHECK((o.texCoordCount == 0) == (o.texCoords == nullptr));
        FUZZ_CHECK((o.faceCount == 0) == (o.faces == nullptr));
        for (uint32_t f = 0; f < o.faceCount; f++) {
            const ModelFace& face = o.faces[f];
            for (int k = 0; k < 3; k++) {
                FUZZ_CHECK(inside(face.vertex[k], o.vertices, o.vertexCount));
                FUZZ_CHECK(face.normal[k] == o.normals + (face.vertex[k] - o.vertices));
                if (o.texCoords)
                    FUZZ_CHECK(inside(face.texCoord[k], o.texCoords, o.texCoordCount));
                else
                    FUZZ_CHECK(face.texCoord[k] == nullptr);
                if (o.colors)
                    FUZZ_CHECK(face.color[k] == o.colors + (face.vertex[k] - o.vertices));
                else
                    FUZZ_CHECK(face.color[k] == nullptr);
            }
        }
    }
}

void checkSame(const Model& a, const Model& b) {
    FUZZ_CHECK(std::memcmp(a.name, b.name, sizeof a.name) == 0);
    FUZZ_CHECK(a.materialCount == b.materialCount && a.objectCount == b.objectCount);
    FUZZ_CHECK(sameBytes(a.materials, b.materials, sizeof(Material) * a.materialCount));
    for (uint32_t i = 0; i < a.objectCount; i++) {
        const ModelObject& x = a.objects[i];
        const ModelObject& y = b.objects[i];
        FUZZ_CHECK(x.vertexCount == y.vertexCount && x.texCoordCount == y.texCoordCount &&
                   x.faceCount == y.faceCount);
        FUZZ_CHECK((x.material == nullptr) == (y.material == nullptr));
        if (x.material) FUZZ_CHECK(x.material - a.materials == y.material - b.materials);
        FUZZ_CHECK(sameBytes(x.vertices, y.vertices, sizeof(Vec3) * x.vertexCount));
        FUZZ_CHECK(sameBytes(x.normals, y.normals, sizeof(Vec3) * x.vertexCount));
        FUZZ_CHECK(sameBytes(x.texCoords, y.texCoords, sizeof(Vec2) * x.texCoordCount));
        FUZZ_CHECK((x.colors == nullptr) == (y.colors == nullptr));
        if (x.colors) FUZZ_CHECK(sameBytes(x.colors, y.colors, sizeof(Color4) * x.vertexCount));
        FUZZ_CHECK(sameBytes(&x.center, &y.center, sizeof x.center) && sameBytes(&x.radius, &y.radius, 4));
    }
}

void checkEmpty(const Model& m) {
    FUZZ_CHECK(m.objectCount == 0 && m.objects == nullptr && m.materialCount == 0 && m.materials == nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<uint8_t> packBytes;
    oneEntryArchive(packBytes, "fuzz.glo", data, size);

    Archive objects;
    FUZZ_CHECK(objects.open(openMemory(packBytes.data(), packBytes.size()), "model.mdf", false, nullptr, nullptr) == 0);
    setActiveTexturePack(&closedTextures);

    setActiveObjectPack(&objects);
    Model fromPack;
    int r1 = fromPack.load("fuzz.glo");
    FUZZ_CHECK(objects.openEntryIndex == -1);  // the entry was given back
    Model fromArchive;
    int r2 = fromArchive.loadFromArchive("fuzz.glo", objects);
    FUZZ_CHECK(objects.openEntryIndex == -1);

    setActiveObjectPack(nullptr);
    Model fromFile;
    FUZZ_CHECK(fromFile.load("") == -1);  // the by-name road: no such file
    int r3 = fromFile.loadFromFile(openMemory(data, size), "fuzz.glo");

    FUZZ_CHECK(r1 == 0 || r1 == 1);
    FUZZ_CHECK(r1 == r2 && r1 == r3);
    if (r1 == 0) {
        checkModel(fromPack);
        checkSame(fromPack, fromArchive);
        checkSame(fromPack, fromFile);
    } else {
        checkEmpty(fromPack);
        checkEmpty(fromArchive);
        checkEmpty(fromFile);
    }
    // Loading again into a loaded model frees the first one; a missing entry empties it.
    FUZZ_CHECK(fromArchive.loadFromArchive("missing.glo", objects) == -1);
    checkEmpty(fromArchive);

    setActiveTexturePack(nullptr);
    objects.close();
    return 0;
}
