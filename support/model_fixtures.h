// Builders for small model (.glo), path (.pth) and skeleton (.bone) files,
// for tests and benchmarks: the bytes are made in memory exactly as the file
// formats lay them out (model/model.h, model/path.h), then written to a
// temporary folder or packed into an archive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "math/vec.h"

struct GloMaterial {
    std::string name;
    std::string texture;  // empty: untextured
    Color4 ambient = Color4(0.2f, 0.2f, 0.2f, 1.0f);
    Color4 diffuse = Color4(0.8f, 0.8f, 0.8f, 1.0f);
    Color4 specular = Color4(0.0f, 0.0f, 0.0f, 1.0f);
    Color4 emission = Color4(0.0f, 0.0f, 0.0f, 1.0f);
    float shininess = 0.0f;
};

struct GloFace {
    int32_t v[3];
    int32_t t[3];
    int32_t c[3];
};

struct GloObject {
    std::string name;
    Vec3 position = Vec3(0.0f);
    int32_t material = 0;  // 1-based, 0 = none
    std::vector<Vec3> vertices;
    std::vector<Vec2> texCoords;
    std::vector<Color4> colors;
    std::vector<GloFace> faces;
};

// A face whose texture-coordinate and colour indices equal its vertex indices.
GloFace gloFace(int32_t a, int32_t b, int32_t c);

std::vector<uint8_t> buildGlo(const std::vector<GloMaterial>& materials, const std::vector<GloObject>& objects,
                              const char* magic = "GLO#", const char* modelName = "test");
// .pth and .bone: u32 count, then per list u32 point count and the points.
std::vector<uint8_t> buildPointLists(const std::vector<std::vector<Vec3>>& lists);

// A fresh folder under $TMPDIR (else /dev/shm, else /tmp), made once per
// process and removed at exit.
const std::string& fixtureDir();
// Writes the bytes to fixtureDir()/name; returns the full path.
std::string writeFixture(const std::string& name, const std::vector<uint8_t>& bytes);
