// Writers of .glo models and of .pth / .bone point lists (model/model_write.h).
#include "model/model_write.h"

#include <cstring>

#include "model/normals.h"

namespace {

void putU8(Bytes& b, uint32_t v) { b.push_back((uint8_t)v); }
// Emits the low byte first whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
void putU32(Bytes& b, uint32_t v) { for (int i = 0; i < 4; i++) putU8(b, (v >> (8 * i)) & 0xFF); }
void putF32(Bytes& b, float f) { uint32_t u; std::memcpy(&u, &f, 4); putU32(b, u); }
void putVec3(Bytes& b, const Vec3& v) { putF32(b, v.x); putF32(b, v.y); putF32(b, v.z); }
// Fills exactly width bytes, padding short names with zeros. The test i + 1 < width reserves the
// last byte, so a 40-character name in a 32-byte field keeps 31.
void putName(Bytes& b, const std::string& s, size_t width) {
    for (size_t i = 0; i < width; i++) putU8(b, i < s.size() && i + 1 < width ? (uint8_t)s[i] : 0);
}
void putColor(Bytes& b, const Color4& c) { putF32(b, c.r); putF32(b, c.g); putF32(b, c.b); putF32(b, c.a); }

}  // namespace

// Both base indices are taken before anything is pushed, because the appended faces are renumbered
// from them: with 4 vertices already here, a face 0, 1, 2 becomes 4, 5, 6. The other object's
// position and material are not read, so a caller that needs its position must include it in
// offset.
void ObjectDef::append(const ObjectDef& other, const Vec3& offset) {
    int v0 = (int)vertices.size(), t0 = (int)texCoords.size();
    for (const Vec3& v : other.vertices) vertices.push_back(v + offset);
    for (const Vec2& t : other.texCoords) texCoords.push_back(t);
    for (FaceDef f : other.faces) {
        for (int k = 0; k < 3; k++) { f.v[k] += v0; f.t[k] += t0; }
        faces.push_back(f);
    }
}

// Keeps position + vertex constant: position 1, vertex 2 and pivot 3 give delta 2 and vertex 0,
// still 3 in the model. delta has to be taken before position is overwritten.
void ObjectDef::setPivot(const Vec3& pivot) {
    Vec3 delta = pivot - position;
    for (Vec3& v : vertices) v -= delta;
    position = pivot;
}

Bytes writeModel(const ModelDef& model) {
    Bytes b;
    putU8(b, 'G'); putU8(b, 'L'); putU8(b, 'O'); putU8(b, '#');
    putName(b, model.name, 32);
    putU32(b, (uint32_t)model.materials.size());
    putU32(b, (uint32_t)model.objects.size());
    for (const MaterialDef& m : model.materials) {
        putName(b, m.name, 32);
        putName(b, m.texture, 32);
        putColor(b, m.ambient);
        putColor(b, m.diffuse);
        putColor(b, m.specular);
        putColor(b, m.emission);
        putF32(b, m.shininess);
    }
    for (const ObjectDef& o : model.objects) {
        putName(b, o.name, 32);
        putVec3(b, o.position);
        putU32(b, (uint32_t)o.material);
        putU32(b, (uint32_t)o.vertices.size());
        putU32(b, (uint32_t)o.texCoords.size());
        // The count K. With no such entries, the third index triple of each face below is plain
        // zeros.
        putU32(b, 0);
        putU32(b, (uint32_t)o.faces.size());
        for (const Vec3& v : o.vertices) putVec3(b, v);
        for (const Vec2& t : o.texCoords) { putF32(b, t.x); putF32(b, t.y); }
        bool textured = !o.texCoords.empty();
        for (const FaceDef& f : o.faces) {
            for (int k = 0; k < 3; k++) putU32(b, (uint32_t)f.v[k]);
            for (int k = 0; k < 3; k++) putU32(b, textured ? (uint32_t)f.t[k] : 0u);
            for (int k = 0; k < 3; k++) putU32(b, 0);
        }
    }
    return b;
}

// An empty list still writes its zero count, so list numbers survive a round trip through
// readPointLists.
Bytes writePointLists(const TrackList& lists) {
    Bytes b;
    putU32(b, (uint32_t)lists.size());
    for (const auto& list : lists) {
        putU32(b, (uint32_t)list.size());
        for (const Vec3& p : list) putVec3(b, p);
    }
    return b;
}

// The result runs parallel to vertices. Face indices are used unchecked, so each must be at least
// 0 and below the vertex count.
std::vector<Vec3> computeNormals(const ObjectDef& o) {
    std::vector<Vec3> normals(o.vertices.size());
    computeSmoothNormals(o.vertices.data(), normals.data(), (uint32_t)o.vertices.size(), (uint32_t)o.faces.size(),
                         [&](uint32_t f, int k) { return (uint32_t)o.faces[f].v[k]; });
    return normals;
}
