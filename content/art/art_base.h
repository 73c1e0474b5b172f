// Building blocks of the content generator: a seeded random source, gradient
// noise, float RGBA images, the in-memory form of models and tracks, and the
// writers that turn them into the bytes of .bmp, .tga, .glo, .pth and .bone
// files.
//
// Determinism: nothing here reads the clock, the locale or rand(); every
// random choice comes from an Rng with a fixed seed, so two runs of the
// generator produce the same bytes.
//
// Conventions: images are stored top row first (as one looks at them); the
// writers turn them bottom row first, as the program's readers expect. Model
// space is the program's: y up, front faces counter-clockwise seen from
// outside.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "math/vec.h"

typedef std::vector<uint8_t> Bytes;

// ---- Random numbers and noise ------------------------------------------

// 64-bit linear congruential generator with an output permutation (PCG32).
struct Rng {
    uint64_t state;
    explicit Rng(uint64_t seed);
    uint32_t next();
    float uniform();                    // [0, 1)
    float range(float lo, float hi);    // [lo, hi)
    int below(int n);                   // 0 .. n - 1
};

// Gradient noise in 2 and 3 dimensions, values roughly in [-1, 1]. The
// periodic variants repeat every `period` units (a whole number) so that
// textures built from them tile seamlessly.
struct Noise {
    uint8_t perm[512];
    explicit Noise(uint64_t seed);
    float noise2(float x, float y) const;
    float noise3(float x, float y, float z) const;
    float noise2p(float x, float y, int periodX, int periodY) const;
    float fbm2(float x, float y, int octaves, float gain = 0.5f) const;
    float fbm3(float x, float y, float z, int octaves, float gain = 0.5f) const;
    float fbm2p(float x, float y, int period, int octaves, float gain = 0.5f) const;
};

float clampf(float v, float lo, float hi);
float smoothstepf(float e0, float e1, float x);
float mixf(float a, float b, float t);

// ---- Images ------------------------------------------------------------

struct RGBA {
    float r, g, b, a;
    RGBA() : r(0), g(0), b(0), a(0) {}
    RGBA(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    RGBA operator*(float s) const { return RGBA(r * s, g * s, b * s, a * s); }
    RGBA operator+(const RGBA& o) const { return RGBA(r + o.r, g + o.g, b + o.b, a + o.a); }
    RGBA mul(const RGBA& o) const { return RGBA(r * o.r, g * o.g, b * o.b, a * o.a); }
};
RGBA mixc(const RGBA& a, const RGBA& b, float t);

struct Image {
    int width = 0, height = 0;
    std::vector<RGBA> pixels;  // top row first

    Image() {}
    Image(int w, int h, RGBA fill = RGBA(0, 0, 0, 1));
    RGBA& at(int x, int y) { return pixels[(size_t)y * width + x]; }
    const RGBA& at(int x, int y) const { return pixels[(size_t)y * width + x]; }
    // Bilinear sample at pixel coordinates, wrapping both ways.
    RGBA sampleWrap(float x, float y) const;
    // Alpha-blends `c` over the pixel.
    void blend(int x, int y, const RGBA& c, float coverage);
};

// Image file bytes. Components are clamped to 0..1 and rounded.
Bytes writeBmp24(const Image& image);
// 8-bit BMP with a 256-entry palette: index per pixel, rows top first.
Bytes writeBmp8(int width, int height, const uint8_t* indices, const uint8_t palette[][3], int paletteSize);
// 4-bit BMP with a 16-entry palette (for the dialog's icon).
Bytes writeBmp4(int width, int height, const uint8_t* indices, const uint8_t palette[][3]);
// 4-bit palette PNG with 16 entries, rows top first (the desktop icon);
// empty when libpng fails.
Bytes writePng4(int width, int height, const uint8_t* indices, const uint8_t palette[][3]);
Bytes writeTga24(const Image& image);
Bytes writeTga32(const Image& image);

// ---- Models ------------------------------------------------------------

struct MaterialDef {
    std::string name;
    std::string texture;  // empty: untextured
    Color4 ambient{0.2f, 0.2f, 0.2f, 1.0f};
    Color4 diffuse{0.8f, 0.8f, 0.8f, 1.0f};
    Color4 specular{0.0f, 0.0f, 0.0f, 1.0f};
    Color4 emission{0.0f, 0.0f, 0.0f, 1.0f};
    float shininess = 0.0f;
};

// A material lit mostly by its diffuse colour: ambient is the diffuse
// colour times ambientShare (alpha 1), specular a grey of the given level.
MaterialDef material(const char* name, const char* texture, Color4 diffuse, float ambientShare, float specular,
                     float shininess);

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

Bytes writeGlo(const ModelDef& model);

// .pth and .bone share one layout: a list of point lists.
typedef std::vector<std::vector<Vec3>> TrackList;
Bytes writeTracks(const TrackList& tracks);

// Normals as the program computes them at load (normalised sum of the unit
// face normals around each vertex); used by the preview and the checks.
std::vector<Vec3> computeNormals(const ObjectDef& object);
