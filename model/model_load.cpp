// Model loading: .glo records (model/model.h) into Model, from a loose file or
// an object-archive entry. Counts are checked against the bytes the source
// holds before anything is allocated for them, and every index is checked
// against its array, so a bad file never reaches memory it does not own.
#include <cstdio>
#include <cstring>
#include <new>

#include "archive/archive.h"
#include "gfx/texture_archive.h"
#include "gfx/texture.h"
#include "model/model.h"
#include "model/normals.h"
#include "model/source.h"

// Vertex, texture-coordinate and colour blocks are read straight into the
// float arrays: the host must be little-endian like the files.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "model files are read as little-endian floats");
// The loader copies file blocks of 12, 8 and 16 bytes per element straight over arrays of these
// types, so any padding would shift every element after the first.
static_assert(sizeof(Vec3) == 12 && sizeof(Vec2) == 8 && sizeof(Color4) == 16, "packed value types");

namespace {

// Sizes on disk, not in memory: the material's 132 bytes are 32 + 32 + 4 * 16 + 4, while struct
// Material holds a GL name in place of the texture file name.
const uint32_t MATERIAL_SIZE = 132;
const uint32_t OBJECT_HEADER_SIZE = 64;
const uint32_t FACE_SIZE = 36;

// Null means either n == 0 or a failed allocation, so callers test the count along with the
// pointer. The zero fill matters because the Vec and Color constructors leave components unset,
// and because free() may meet records that were never read.
template <typename T>
T* allocZeroed(uint64_t n) {
    if (n == 0) return nullptr;
    T* p = new (std::nothrow) T[(size_t)n];
    if (p) std::memset((void*)p, 0, (size_t)n * sizeof(T));
    return p;
}

// Goes through memcpy to keep the bit pattern: bytes FF FF FF FF give -1, which the index tests
// then reject.
int32_t leI32(const uint8_t* p) {
    uint32_t u = (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
    int32_t v;
    std::memcpy(&v, &u, 4);
    return v;
}

bool inRange(int32_t index, uint32_t count) { return index >= 0 && (uint32_t)index < count; }

}  // namespace

// Drawn for objects whose material pointer is null, which readObject leaves for material index 0.
const Material DefaultMaterial = {
    "", 0,
    Color4(0.2f, 0.2f, 0.2f, 1.0f),
    Color4(0.8f, 0.8f, 0.8f, 1.0f),
    Color4(0.0f, 0.0f, 0.0f, 1.0f),
    Color4(0.0f, 0.0f, 0.0f, 1.0f),
    0.0f,
};

// Null pointers and zero counts are the empty state that free() relies on.
Model::Model() { std::memset((void*)this, 0, sizeof *this); }

Model::~Model() { free(); }

void Model::free() {
    delete[] materials;
    // A rejected header can leave objectCount set while objects is still null, so the count alone
    // must not drive this loop.
    if (objects) {
        for (uint32_t i = 0; i < objectCount; i++) {
            ModelObject& o = objects[i];
            delete[] o.vertices;
            delete[] o.normals;
            delete[] o.colors;
            delete[] o.texCoords;
            delete[] o.faces;
        }
    }
    delete[] objects;
    // Makes a second free() harmless, but also resets the name, flags and the caller's position,
    // rotation and scale.
    std::memset((void*)this, 0, sizeof *this);
}

int Model::readFrom(ByteSource& source, const char* fileName) {
    const char* failure = nullptr;
    char magic[4] = {0, 0, 0, 0};
    if (!readSource(source, magic, 4) || !readSource(source, name, 32) ||
        !readSourceU32(source, materialCount) || !readSourceU32(source, objectCount)) {
        failure = "not a model file (too short)";
    } else if (std::memcmp(magic, "GLO#", 4) != 0) {
        failure = "not a model file (bad magic)";
    } else if (objectCount == 0) {
        // A lower bound, since the vertex and face data come on top; readObject tests those per
        // object. The 64-bit products cannot wrap. One material and two objects need 132 + 2 * 64
        // = 260 bytes.
        failure = "not a model file (no objects)";
    } else if (!sourceFits(source, (uint64_t)materialCount * MATERIAL_SIZE +
                                       (uint64_t)objectCount * OBJECT_HEADER_SIZE)) {
        failure = "counts do not fit in the file";
    }

    if (!failure && materialCount > 0) {
        materials = allocZeroed<Material>(materialCount);
        if (!materials) failure = "out of memory";
        for (uint32_t i = 0; !failure && i < materialCount; i++) {
            // One read per record: name, texture name, four colours, shininess.
            Material& m = materials[i];
            uint8_t record[MATERIAL_SIZE];
            // The fit test above covered all material records, so the result is not tested here.
            readSource(source, record, MATERIAL_SIZE);
            // One byte longer than the field, because a 32-character name fills it without a
            // terminator.
            char textureName[33];
            std::memcpy(m.name, record, 32);
            std::memcpy(textureName, record + 32, 32);
            textureName[32] = 0;
            std::memcpy((void*)&m.ambient, record + 64, 16);
            std::memcpy((void*)&m.diffuse, record + 80, 16);
            std::memcpy((void*)&m.specular, record + 96, 16);
            std::memcpy((void*)&m.emission, record + 112, 16);
            std::memcpy(&m.shininess, record + 128, 4);
            m.texture = 0;
            if (textureName[0] != 0) {
                if (activeTexturePack) {
                    m.texture = activeTexturePack->getTexture(textureName);
                } else {
                    uint32_t texture = 0;
                    // An image that fails to load leaves texture 0: the material is untextured and
                    // the model still loads.
                    if (loadTexture(texture, textureName) == 0) m.texture = texture;
                }
            }
        }
    }

    if (!failure) {
        uint32_t count = objectCount;
        objects = allocZeroed<ModelObject>(count);
        if (!objects) failure = "out of memory";
        flags |= MODEL_CULL;
        for (uint32_t i = 0; !failure && i < count; i++) {
            // Needs the materials loaded first, as it points into that array. After a failure the
            // later entries are still zero, so free() can walk all of them.
            if (readObject(source, objects[i]) != 0) {
                failure = "bad object data (counts or indices out of range)";
                break;
            }
            computeBounds(objects[i]);
        }
    }

    closeSource(source);
    if (failure) {
        // Textures made from loose images for this model have no other user.
        if (!activeTexturePack && materials) {
            // Has to precede free(), which discards the array holding these texture names.
            for (uint32_t i = 0; i < materialCount; i++) deleteTexture(materials[i].texture);
        }
        free();
        std::fprintf(stderr, "model: %s: %s\n", failure, fileName);
        return 1;
    }
    return 0;
}

// The object must own nothing on entry: its pointers are cleared without being deleted.
int Model::readObject(ByteSource& source, ModelObject& object) {
    std::memset((void*)&object, 0, sizeof object);
    // The header in one read: name, position, material index, four counts.
    uint8_t header[OBJECT_HEADER_SIZE];
    if (!readSource(source, header, OBJECT_HEADER_SIZE)) return 1;
    std::memcpy(object.name, header, 32);
    std::memcpy((void*)&object.position, header + 32, 12);
    int32_t materialIndex = leI32(header + 44);
    uint32_t colorCount = 0;
    std::memcpy(&object.vertexCount, header + 48, 4);
    std::memcpy(&object.texCoordCount, header + 52, 4);
    std::memcpy(&colorCount, header + 56, 4);
    std::memcpy(&object.faceCount, header + 60, 4);
    // Index 0 is the default material and materialCount itself is valid: with 2 materials, 1 and 2
    // pick entries 0 and 1, and 3 is rejected.
    if (materialIndex < 0 || (uint32_t)materialIndex > materialCount) return 1;
    if (materialIndex != 0) object.material = &materials[materialIndex - 1];

    const uint32_t V = object.vertexCount, T = object.texCoordCount, F = object.faceCount;
    // Four vertices, four texture coordinates, no colours and two faces need 48 + 32 + 0 + 72 =
    // 152 bytes.
    uint64_t bytes = (uint64_t)V * 12 + (uint64_t)T * 8 + (uint64_t)colorCount * 16 + (uint64_t)F * FACE_SIZE;
    if (!sourceFits(source, bytes)) return 1;

    object.vertices = allocZeroed<Vec3>(V);
    object.normals = allocZeroed<Vec3>(V);
    object.texCoords = allocZeroed<Vec2>(T);
    object.faces = allocZeroed<ModelFace>(F);
    // Holds colours in file order, while object.colors has one per vertex. The object never owns
    // this array, so each exit from here on deletes it.
    Color4* fileColors = allocZeroed<Color4>(colorCount);
    if (colorCount > 0) object.colors = allocZeroed<Color4>(V);
    if ((V && (!object.vertices || !object.normals)) || (T && !object.texCoords) || (F && !object.faces) ||
        (colorCount && (!fileColors || (V && !object.colors)))) {
        delete[] fileColors;
        return 1;
    }

    readSource(source, object.vertices, (uint64_t)V * 12);
    readSource(source, object.texCoords, (uint64_t)T * 8);
    readSource(source, fileColors, (uint64_t)colorCount * 16);

    int result = 0;
    for (uint32_t f = 0; f < F; f++) {
        uint8_t record[FACE_SIZE];
        readSource(source, record, FACE_SIZE);
        int32_t vi[3], ti[3], ci[3];
        for (int k = 0; k < 3; k++) {
            vi[k] = leI32(record + 4 * k);
            ti[k] = leI32(record + 12 + 4 * k);
            ci[k] = leI32(record + 24 + 4 * k);
            // Texture-coordinate and colour indices are ignored when the object has no such array.
            // All three corners are tested before any pointer is formed from them.
            if (!inRange(vi[k], V) || (T > 0 && !inRange(ti[k], T)) || (colorCount > 0 && !inRange(ci[k], colorCount))) {
                result = 1;
            }
        }
        if (result != 0) break;

        ModelFace& face = object.faces[f];
        for (int k = 0; k < 3; k++) {
            face.vertex[k] = &object.vertices[vi[k]];
            face.normal[k] = &object.normals[vi[k]];
            if (colorCount > 0) {
                // Corners sharing a vertex share this entry: if vertex 5 gets colour 2 and later
                // colour 7, both faces draw it with colour 7.
                object.colors[vi[k]] = fileColors[ci[k]];
                face.color[k] = &object.colors[vi[k]];
            }
            if (T > 0) face.texCoord[k] = &object.texCoords[ti[k]];
        }
    }
    delete[] fileColors;
    if (result != 0) return result;

    const Vec3* vertices = object.vertices;
    const ModelFace* faces = object.faces;
    // Faces keep pointers rather than indices, so the callback recovers each index by subtracting
    // the array's start. This waits until every face has passed its range test.
    computeSmoothNormals(vertices, object.normals, V, F,
                         [=](uint32_t f, int k) { return (uint32_t)(faces[f].vertex[k] - vertices); });
    return 0;
}

void Model::computeBounds(ModelObject& object) {
    if (object.vertexCount == 0) {
        object.center = Vec3(0.0f);
        object.radius = 0.0f;
        return;
    }
    Vec3 lo = object.vertices[0], hi = object.vertices[0];
    for (uint32_t i = 1; i < object.vertexCount; i++) {
        const Vec3& v = object.vertices[i];
        if (!(v.x >= lo.x)) lo.x = v.x;
        if (v.x > hi.x) hi.x = v.x;
        if (!(v.y >= lo.y)) lo.y = v.y;
        if (v.y > hi.y) hi.y = v.y;
        if (!(v.z >= lo.z)) lo.z = v.z;
        if (v.z > hi.z) hi.z = v.z;
    }
    // All corners of the box are equally far from its centre, so the distance to hi encloses every
    // vertex. A box from (0, 0, 0) to (2, 4, 4) gives centre (1, 2, 2) and radius 3.
    object.center = (lo + hi) / 2.0f;
    object.radius = (hi - object.center).length();
}
