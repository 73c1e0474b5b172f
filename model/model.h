// Models: the in-memory form of a .glo file and its immediate-mode drawing.
//
// File (.glo, little-endian, no padding):
//   header   "GLO#", name[32], u32 material count M (may be 0), u32 object count N (>= 1)
//   M materials of 132 bytes: name[32], texture file name[32] (empty: none),
//            ambient, diffuse, specular, emission (4 floats each), shininess
//   N objects: name[32], position (3 floats), i32 material index (1-based,
//            0 = default material), u32 V, u32 T, u32 K, u32 F, then V
//            vertices (3 floats), T texture coordinates (2 floats), K colours
//            (4 floats), F faces of 36 bytes (3 vertex, 3 texture-coordinate,
//            3 colour indices, 0-based; corners in drawing order).
//
// Loading links each material to its texture (by name from activeTexturePack,
// or a loose image), resolves per-corner colours to per-vertex colours (the
// later corner in the file wins), computes smooth vertex normals (the
// normalised sum of the unit normals of the faces at the vertex: each face
// counts once per corner, whatever its area) and an object bounding sphere,
// and switches view culling on (MODEL_CULL).
//
// Faces whose corners are collinear have no normal and add nothing. A vertex
// that no face with a normal uses (unused vertices, vertices of degenerate
// faces only, or faces that cancel out) keeps the zero normal (0, 0, 0).
//
// Result codes of load / loadFromArchive:
//    0  loaded
//   -1  the file or archive entry cannot be opened
//    1  not a model: wrong magic, no objects, counts that do not fit in the
//       file's (or entry's) bytes, or a material, vertex, texture-coordinate
//       or colour index outside its array
// On any failure the model is empty, the file or entry is closed, and one
// line "model: <what failed>: <name>" goes to stderr.
//
// Drawing: the model transform is translate(position), rotate X, Z, Y
// (degrees, each only when non-zero), scale (only when some component is
// non-zero); each object then adds its own translation and X, Z, Y rotations.
// Objects whose bounding sphere lies wholly outside the camera's view volume
// are skipped while MODEL_CULL is set (radius not scaled by the model scale).
//
// Ownership: the model owns all its arrays; textures belong to the texture
// archive (loose-file textures live until the program ends).
#pragma once

#include <cstdint>
#include <cstdio>

#include "math/vec.h"
#include "model/loader.h"

class Archive;
struct ByteSource;

enum {
    MODEL_CULL = 0x01,  // skip objects outside the view volume (cleared by Skeleton::bind)
};

struct Material {
    char name[32];
    uint32_t texture;  // GL texture name, 0 = untextured; not owned
    Color4 ambient;
    Color4 diffuse;    // also the flat colour when lighting is off
    Color4 specular;
    Color4 emission;
    float shininess;
};

// The OpenGL default material, for objects without one.
extern const Material DefaultMaterial;

// One triangle: per corner, pointers into the object's arrays. normal and
// color point at the entries of the corner's vertex; texCoord is null when the
// object has no texture coordinates, color when it has no colours.
struct ModelFace {
    Vec3* vertex[3];
    Vec3* normal[3];
    Vec2* texCoord[3];
    Color4* color[3];
};

struct ModelObject {
    char name[32];
    Vec3 position;       // translation within the model
    Vec3 rotation;       // degrees about x, y, z; zero after loading
    Material* material;  // into the model's materials; null = DefaultMaterial
    Vec3 center;         // centre of the vertices' bounding box
    float radius;        // distance from center to the box's maximum corner
    uint32_t vertexCount;
    uint32_t texCoordCount;
    uint32_t faceCount;
    Vec3* vertices;
    Vec3* normals;       // unit, or zero for vertices without a face normal
    Color4* colors;      // null without colours; unused vertices' entries are zero
    Vec2* texCoords;     // (s, t); null when there are none
    ModelFace* faces;
};

class Model : public Loader<Model> {
public:
    Model();
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // load, loadFromArchive and loadFromFile: model/loader.h.
    void free();
    ModelObject* getObject(unsigned index) { return &objects[index]; }  // no range test
    // Reads one object record and builds its arrays. 0, or 1 for counts that
    // do not fit in the source or indices outside their arrays (the object
    // then holds whatever was allocated, for free() to delete).
    int readObject(ByteSource& source, ModelObject& object);
    // center and radius of the object's vertices (zero for no vertices).
    static void computeBounds(ModelObject& object);

    // Draws objects first .. first + count - 1; a count of 0, or a range past
    // the last object, means up to the last object. A first index at or past
    // objectCount (an empty model, for one) draws nothing.
    void draw(unsigned first = 0, unsigned count = 0);
    void drawObject(ModelObject& object);

    char name[32];
    uint32_t flags;
    Vec3 position;
    Vec3 rotation;  // degrees, applied X, Z, Y
    Vec3 scale;     // (0, 0, 0): unscaled
    uint32_t materialCount;
    uint32_t objectCount;
    Material* materials;
    ModelObject* objects;

private:
    friend class Loader<Model>;
    static constexpr const char* loaderKind = "model";
    void empty() { free(); }
    int readFrom(ByteSource& source, const char* fileName);
};
