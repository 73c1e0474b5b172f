// Writing the files this folder reads: a model built in memory as a .glo
// file (model/model.h), and point lists as a .pth or .bone file
// (model/path.h, model/skeleton.h). The content generator builds its
// models and tracks in these forms.
//
// The .glo written has no colour block (K = 0) and no texture coordinates
// for an object without them (the face's texture indices are then 0).
// Names longer than 31 bytes are cut; a name always ends in a zero byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "math/vec.h"

typedef std::vector<uint8_t> Bytes;

struct MaterialDef {
    std::string name;
    std::string texture;  // empty: untextured
    Color4 ambient{0.2f, 0.2f, 0.2f, 1.0f};
    Color4 diffuse{0.8f, 0.8f, 0.8f, 1.0f};
    Color4 specular{0.0f, 0.0f, 0.0f, 1.0f};
    Color4 emission{0.0f, 0.0f, 0.0f, 1.0f};
    float shininess = 0.0f;
};

struct FaceDef {
    int v[3];  // vertex indices, counter-clockwise seen from the front
    int t[3];  // texture-coordinate indices (ignored when there are none)
};

struct ObjectDef {
    std::string name;
    Vec3 position{0, 0, 0};
    int material = 0;  // 1-based; 0 = default material
    std::vector<Vec3> vertices;   // relative to position
    std::vector<Vec2> texCoords;
    std::vector<FaceDef> faces;

    int addVertex(const Vec3& p) { vertices.push_back(p); return (int)vertices.size() - 1; }
    int addTexCoord(float s, float t) { texCoords.push_back(Vec2(s, t)); return (int)texCoords.size() - 1; }
    void addFace(int a, int b, int c, int ta, int tb, int tc) {
        FaceDef f; f.v[0] = a; f.v[1] = b; f.v[2] = c; f.t[0] = ta; f.t[1] = tb; f.t[2] = tc;
        faces.push_back(f);
    }
    // Appends another object's geometry, its vertices moved by `offset`.
    void append(const ObjectDef& other, const Vec3& offset = Vec3(0, 0, 0));
    // Moves every vertex by -delta and the position by +delta: the same
    // geometry in model space, with a new pivot.
    void setPivot(const Vec3& pivot);
};

struct ModelDef {
    std::string name;
    std::vector<MaterialDef> materials;
    std::vector<ObjectDef> objects;
    int addMaterial(const MaterialDef& m) { materials.push_back(m); return (int)materials.size(); }
};

Bytes writeModel(const ModelDef& model);

// .pth and .bone share one layout: a list of point lists.
typedef std::vector<std::vector<Vec3>> TrackList;
Bytes writePointLists(const TrackList& lists);

// The object's vertex normals as loading computes them (model/normals.h).
std::vector<Vec3> computeNormals(const ObjectDef& object);
