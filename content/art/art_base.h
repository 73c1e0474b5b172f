// Building blocks of the content generator: a seeded random source, gradient
// noise, float RGBA images and the writers that turn them into the bytes of
// .bmp and .tga files. Models and tracks are built and written with
// model/model_write.h, beside the program's readers.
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
#include "model/model_write.h"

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

// A material lit mostly by its diffuse colour: ambient is the diffuse
// colour times ambientShare (alpha 1), specular a grey of the given level.
MaterialDef material(const char* name, const char* texture, Color4 diffuse, float ambientShare, float specular,
                     float shininess);
