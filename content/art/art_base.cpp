// Random source, noise, images and the file writers of the content generator.
#include "art_base.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// ---- Rng -----------------------------------------------------------------

Rng::Rng(uint64_t seed) : state(0) {
    // From state 0 this step just loads the generator's additive constant, so the seed is added to
    // a non-zero state.
    next();
    // Arithmetic wraps modulo 2^64. The seed's multiplier is odd, so two different seeds cannot
    // end up with the same state. The next() that follows stirs the seed into the high bits, which
    // the output is taken from.
    state += seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull;
    next();
}

// The output is computed from the old state while the new one is stored for the next call. The top
// five bits of the old state choose how far the 32-bit value is rotated right.
uint32_t Rng::next() {
    uint64_t old = state;
    state = old * 6364136223846793005ull + 1442695040888963407ull;
    uint32_t xorshifted = (uint32_t)(((old >> 18u) ^ old) >> 27u);
    uint32_t rot = (uint32_t)(old >> 59u);
    // Masking with 31 covers rot = 0, where a plain 32 - rot would shift by the full width, which
    // is undefined. With the mask both shifts are 0 and the value comes back unchanged.
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

// Keeps the top 24 bits, as many as a float holds exactly. The largest result is 16777215 /
// 16777216, so rounding cannot push it up to 1.
float Rng::uniform() { return (float)(next() >> 8) * (1.0f / 16777216.0f); }
float Rng::range(float lo, float hi) { return lo + (hi - lo) * uniform(); }
// For n <= 0 the result is 0 and no number is drawn, so the sequence does not advance. Any other n
// uses up one draw.
int Rng::below(int n) { return n <= 0 ? 0 : (int)(next() % (uint32_t)n); }

// ---- Noise ---------------------------------------------------------------

namespace {

// The twelve directions from a cube's centre to the middles of its edges. The 2D noise reads only
// the first two components, so {1, 0, 1} acts there as (1, 0).
const float GRAD3[12][3] = {
    {1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1},
    {1, 0, -1}, {-1, 0, -1}, {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1},
};

// Quintic ease curve whose first and second derivatives are 0 at t = 0 and t = 1, so neighbouring
// noise cells join without visible creases. fade(0.5) is 0.125 * 4 = 0.5.
inline float fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }
inline float lerpf(float a, float b, float t) { return a + (b - a) * t; }
// The cast rounds towards zero, which is one too high for negative fractions: -1.25 becomes -1,
// and since -1.25 < -1 the result is -2. Whole numbers such as -2 stay as they are. x must fit in
// an int.
inline int fastFloor(float x) { int i = (int)x; return (x < (float)i) ? i - 1 : i; }

}  // namespace

Noise::Noise(uint64_t seed) {
    Rng rng(seed);
    for (int i = 0; i < 256; i++) perm[i] = (uint8_t)i;
    // Fisher-Yates shuffle: entry i swaps with a random entry at or below it, so perm stays a
    // permutation of 0..255. The order depends only on the seed.
    for (int i = 255; i > 0; i--) {
        int j = rng.below(i + 1);
        uint8_t t = perm[i]; perm[i] = perm[j]; perm[j] = t;
    }
    // The second copy lets a lookup add a coordinate of up to 255 to a perm value of up to 255
    // without wrapping. The largest index is 510, inside the 512 entries.
    for (int i = 0; i < 256; i++) perm[256 + i] = perm[i];
}

// Each corner of the cell around (x, y) gets a hashed gradient, dotted with the offset from that
// corner, and the four results are blended with the faded fractions. The value is 0 at
// whole-number coordinates, and the pattern repeats every 256 units.
float Noise::noise2(float x, float y) const {
    int xi = fastFloor(x), yi = fastFloor(y);
    float xf = x - xi, yf = y - yi;
    xi &= 255; yi &= 255;
    auto g = [&](int hx, int hy, float dx, float dy) {
        int h = perm[perm[hx & 255] + (hy & 255)] % 12;
        return GRAD3[h][0] * dx + GRAD3[h][1] * dy;
    };
    float u = fade(xf), v = fade(yf);
    float n00 = g(xi, yi, xf, yf), n10 = g(xi + 1, yi, xf - 1, yf);
    float n01 = g(xi, yi + 1, xf, yf - 1), n11 = g(xi + 1, yi + 1, xf - 1, yf - 1);
    return lerpf(lerpf(n00, n10, u), lerpf(n01, n11, u), v);
}

// Same scheme as noise2, but corner coordinates are wrapped to the period before hashing, so both
// edges of a tile use the same gradients. With px = 4, corner 4 becomes 0 and corner -1 becomes 3.
// px and py must be positive.
float Noise::noise2p(float x, float y, int px, int py) const {
    int xi = fastFloor(x), yi = fastFloor(y);
    float xf = x - xi, yf = y - yi;
    auto wrap = [](int i, int p) { int m = i % p; return m < 0 ? m + p : m; };
    auto g = [&](int hx, int hy, float dx, float dy) {
        int h = perm[perm[wrap(hx, px) & 255] + (wrap(hy, py) & 255)] % 12;
        return GRAD3[h][0] * dx + GRAD3[h][1] * dy;
    };
    float u = fade(xf), v = fade(yf);
    float n00 = g(xi, yi, xf, yf), n10 = g(xi + 1, yi, xf - 1, yf);
    float n01 = g(xi, yi + 1, xf, yf - 1), n11 = g(xi + 1, yi + 1, xf - 1, yf - 1);
    return lerpf(lerpf(n00, n10, u), lerpf(n01, n11, u), v);
}

float Noise::noise3(float x, float y, float z) const {
    int xi = fastFloor(x), yi = fastFloor(y), zi = fastFloor(z);
    float xf = x - xi, yf = y - yi, zf = z - zi;
    xi &= 255; yi &= 255; zi &= 255;
    auto g = [&](int hx, int hy, int hz, float dx, float dy, float dz) {
        int h = perm[perm[perm[hx & 255] + (hy & 255)] + (hz & 255)] % 12;
        return GRAD3[h][0] * dx + GRAD3[h][1] * dy + GRAD3[h][2] * dz;
    };
    float u = fade(xf), v = fade(yf), w = fade(zf);
    // a and b are the lower and upper y edges of the cell's near z face, c and d the same edges of
    // the far one. They are blended along x here, then along y and finally along z.
    float a = lerpf(g(xi, yi, zi, xf, yf, zf), g(xi + 1, yi, zi, xf - 1, yf, zf), u);
    float b = lerpf(g(xi, yi + 1, zi, xf, yf - 1, zf), g(xi + 1, yi + 1, zi, xf - 1, yf - 1, zf), u);
    float c = lerpf(g(xi, yi, zi + 1, xf, yf, zf - 1), g(xi + 1, yi, zi + 1, xf - 1, yf, zf - 1), u);
    float d = lerpf(g(xi, yi + 1, zi + 1, xf, yf - 1, zf - 1), g(xi + 1, yi + 1, zi + 1, xf - 1, yf - 1, zf - 1), u);
    return lerpf(lerpf(a, b, v), lerpf(c, d, v), w);
}

// Sums octaves of doubling frequency, each weighted by gain times the one before, and divides by
// the total weight so the range does not grow with the count. Three octaves at gain 0.5 divide by
// 1.75. octaves must be at least 1, or the division is 0 / 0.
float Noise::fbm2(float x, float y, int octaves, float gain) const {
    float sum = 0, amp = 1, norm = 0;
    for (int i = 0; i < octaves; i++) {
        sum += amp * noise2(x, y);
        norm += amp;
        amp *= gain; x *= 2.0f; y *= 2.0f;
        // Without this shift every octave would be 0 at whole-number coordinates, because doubling
        // keeps them on the lattice where noise2 vanishes.
        x += 17.13f; y += 5.71f;
    }
    return sum / norm;
}

float Noise::fbm3(float x, float y, float z, int octaves, float gain) const {
    float sum = 0, amp = 1, norm = 0;
    for (int i = 0; i < octaves; i++) {
        sum += amp * noise3(x, y, z);
        norm += amp;
        amp *= gain; x *= 2.0f; y *= 2.0f; z *= 2.0f;
        x += 17.13f; y += 5.71f; z += 9.37f;
    }
    return sum / norm;
}

float Noise::fbm2p(float x, float y, int period, int octaves, float gain) const {
    float sum = 0, amp = 1, norm = 0;
    int p = period;
    for (int i = 0; i < octaves; i++) {
        sum += amp * noise2p(x, y, p, p);
        norm += amp;
        // The period doubles along with the coordinates, so each octave still repeats over the
        // original distance. With period 4, moving x by 4 moves the second octave by 8, which is
        // its own period.
        amp *= gain; x *= 2.0f; y *= 2.0f; p *= 2;
    }
    return sum / norm;
}

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
// e0 and e1 must differ. Passing e0 > e1 gives a falling ramp: with edges 1 and 0, x = 0.25 gives
// t = 0.75 and a result of about 0.84.
float smoothstepf(float e0, float e1, float x) {
    float t = clampf((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}
// t is not clamped, so values outside 0..1 extrapolate past a or b.
float mixf(float a, float b, float t) { return a + (b - a) * t; }

RGBA mixc(const RGBA& a, const RGBA& b, float t) {
    return RGBA(mixf(a.r, b.r, t), mixf(a.g, b.g, t), mixf(a.b, b.b, t), mixf(a.a, b.a, t));
}

// ---- Image -----------------------------------------------------------------

Image::Image(int w, int h, RGBA fill) : width(w), height(h), pixels((size_t)w * h, fill) {}

RGBA Image::sampleWrap(float x, float y) const {
    // Pixel centres lie at half coordinates, so (0.5, 0.5) returns pixel (0, 0) exactly. At x = 0
    // the sample is an even mix of the last and first columns. The image must not be empty.
    x -= 0.5f; y -= 0.5f;
    int x0 = fastFloor(x), y0 = fastFloor(y);
    float fx = x - x0, fy = y - y0;
    auto w = [](int i, int n) { int m = i % n; return m < 0 ? m + n : m; };
    int xa = w(x0, width), xb = w(x0 + 1, width), ya = w(y0, height), yb = w(y0 + 1, height);
    RGBA top = mixc(at(xa, ya), at(xb, ya), fx);
    RGBA bot = mixc(at(xa, yb), at(xb, yb), fx);
    return mixc(top, bot, fy);
}

void Image::blend(int x, int y, const RGBA& c, float coverage) {
    // Pixels outside the image are skipped, so shapes may be drawn across its edges.
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    float a = clampf(c.a * coverage, 0, 1);
    RGBA& d = at(x, y);
    d.r = d.r * (1 - a) + c.r * a;
    d.g = d.g * (1 - a) + c.g * a;
    d.b = d.b * (1 - a) + c.b * a;
    // Alpha builds up towards 1: 0.5 covered by 0.5 gives 0.75. The colour mix above uses only the
    // incoming alpha, not the one already stored.
    d.a = d.a + (1 - d.a) * a;
}

// ---- Byte writing ------------------------------------------------------------

namespace {

void putU8(Bytes& b, uint32_t v) { b.push_back((uint8_t)v); }
void putU16(Bytes& b, uint32_t v) { putU8(b, v & 0xFF); putU8(b, (v >> 8) & 0xFF); }
// Least significant byte first, as BMP and TGA require whatever the host's byte order: 40 is
// written as 40, 0, 0, 0.
void putU32(Bytes& b, uint32_t v) { for (int i = 0; i < 4; i++) putU8(b, (v >> (8 * i)) & 0xFF); }

uint8_t toByte(float v) { return (uint8_t)(clampf(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

void bmpHeaders(Bytes& b, int width, int height, int bits, int paletteEntries) {
    // BMP rows are padded to a multiple of 4 bytes: 150 pixels at 8 bits give (1200 + 31) / 32 =
    // 37 whole words in integers plus the remainder rounded up, 152 bytes in all. The pixel loops
    // of the writers must emit exactly this many bytes per row.
    uint32_t rowBytes = (uint32_t)((width * bits + 31) / 32) * 4;
    uint32_t dataOffset = 14 + 40 + (uint32_t)paletteEntries * 4;
    uint32_t dataSize = rowBytes * (uint32_t)height;
    putU8(b, 'B'); putU8(b, 'M');
    putU32(b, dataOffset + dataSize);
    putU32(b, 0);
    putU32(b, dataOffset);
    putU32(b, 40);
    putU32(b, (uint32_t)width);
    // A positive height tells readers that the bottom row comes first, which is why the BMP
    // writers loop y downwards.
    putU32(b, (uint32_t)height);
    putU16(b, 1);
    putU16(b, (uint32_t)bits);
    putU32(b, 0);          // uncompressed
    putU32(b, dataSize);
    putU32(b, 2835);       // 72 dpi
    putU32(b, 2835);
    putU32(b, (uint32_t)paletteEntries);
    putU32(b, 0);
}

void tgaHeader(Bytes& b, int width, int height, int bits) {
    putU8(b, 0);   // no ID field
    putU8(b, 0);   // no colour map
    putU8(b, 2);   // uncompressed true colour
    for (int i = 0; i < 5; i++) putU8(b, 0);
    putU16(b, 0); putU16(b, 0);
    putU16(b, (uint32_t)width);
    putU16(b, (uint32_t)height);
    putU8(b, (uint32_t)bits);
    putU8(b, bits == 32 ? 8 : 0);  // alpha bits; origin bottom left
}

}  // namespace

Bytes writeBmp24(const Image& image) {
    Bytes b;
    bmpHeaders(b, image.width, image.height, 24, 0);
    // The outer % 4 turns a pad of 4 into 0 when the row is already aligned. Width 5 has 15 bytes
    // and gets 1 more.
    int pad = (4 - (image.width * 3) % 4) % 4;
    for (int y = image.height - 1; y >= 0; y--) {
        for (int x = 0; x < image.width; x++) {
            const RGBA& c = image.at(x, y);
            putU8(b, toByte(c.b)); putU8(b, toByte(c.g)); putU8(b, toByte(c.r));
        }
        for (int i = 0; i < pad; i++) putU8(b, 0);
    }
    return b;
}

Bytes writeBmp8(int width, int height, const uint8_t* indices, const uint8_t palette[][3], int paletteSize) {
    Bytes b;
    bmpHeaders(b, width, height, 8, 256);
    // The header announces 256 entries, so all of them are written and the unused ones are black.
    // Otherwise the pixel data would not start at the stated offset. An entry is blue, green, red
    // and a zero byte.
    for (int i = 0; i < 256; i++) {
        if (i < paletteSize) { putU8(b, palette[i][2]); putU8(b, palette[i][1]); putU8(b, palette[i][0]); }
        else { putU8(b, 0); putU8(b, 0); putU8(b, 0); }
        putU8(b, 0);
    }
    int pad = (4 - width % 4) % 4;
    for (int y = height - 1; y >= 0; y--) {
        for (int x = 0; x < width; x++) putU8(b, indices[(size_t)y * width + x]);
        for (int i = 0; i < pad; i++) putU8(b, 0);
    }
    return b;
}

Bytes writeBmp4(int width, int height, const uint8_t* indices, const uint8_t palette[][3]) {
    Bytes b;
    bmpHeaders(b, width, height, 4, 16);
    for (int i = 0; i < 16; i++) {
        putU8(b, palette[i][2]); putU8(b, palette[i][1]); putU8(b, palette[i][0]); putU8(b, 0);
    }
    int rowBytes = ((width * 4 + 31) / 32) * 4;
    for (int y = height - 1; y >= 0; y--) {
        Bytes row((size_t)rowBytes, 0);
        for (int x = 0; x < width; x++) {
            uint8_t v = indices[(size_t)y * width + x] & 15;
            // Two pixels share a byte, the left one in the high half. The OR relies on the row
            // starting out as zeros.
            row[(size_t)x / 2] |= (x % 2 == 0) ? (uint8_t)(v << 4) : v;
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

static void appendPngBytes(png_structp png, png_bytep data, png_size_t length) {
    // The pointer is the Bytes object handed to png_set_write_fn, so the compressed output grows
    // in memory.
    Bytes* out = (Bytes*)png_get_io_ptr(png);
    out->insert(out->end(), data, data + length);
}

Bytes writePng4(int width, int height, const uint8_t* indices, const uint8_t palette[][3]) {
    Bytes out;
    std::vector<uint8_t> row((size_t)(width + 1) / 2);  // before setjmp: nothing is made after it
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back here with a non-zero value, so a failure in any later
    // call also ends in this branch, which frees both structs and returns empty bytes.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return Bytes();
    }
    png_set_write_fn(png, &out, appendPngBytes, nullptr);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[16];
    for (int i = 0; i < 16; i++) colours[i] = png_color{palette[i][0], palette[i][1], palette[i][2]};
    png_set_PLTE(png, info, colours, 16);
    png_write_info(png, info);
    for (int y = 0; y < height; y++) {
        // The row buffer is reused and pixels are ORed in, so the previous row must be cleared
        // first. PNG stores the top row first, hence no flip here.
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < width; x++) {
            uint8_t v = indices[(size_t)y * width + x] & 15;
            row[(size_t)x / 2] |= (x % 2 == 0) ? (uint8_t)(v << 4) : v;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes writeTga24(const Image& image) {
    Bytes b;
    tgaHeader(b, image.width, image.height, 24);
    // Unlike BMP, TGA rows have no padding, so pixels follow each other directly.
    for (int y = image.height - 1; y >= 0; y--)
        for (int x = 0; x < image.width; x++) {
            const RGBA& c = image.at(x, y);
            putU8(b, toByte(c.b)); putU8(b, toByte(c.g)); putU8(b, toByte(c.r));
        }
    return b;
}

Bytes writeTga32(const Image& image) {
    Bytes b;
    tgaHeader(b, image.width, image.height, 32);
    for (int y = image.height - 1; y >= 0; y--)
        for (int x = 0; x < image.width; x++) {
            const RGBA& c = image.at(x, y);
            putU8(b, toByte(c.b)); putU8(b, toByte(c.g)); putU8(b, toByte(c.r)); putU8(b, toByte(c.a));
        }
    return b;
}

// ---- Models -------------------------------------------------------------------

MaterialDef material(const char* name, const char* texture, Color4 diffuse, float ambientShare, float specular,
                     float shininess) {
    MaterialDef m;
    m.name = name;
    m.texture = texture;
    m.diffuse = diffuse;
    m.ambient = Color4(diffuse.r * ambientShare, diffuse.g * ambientShare, diffuse.b * ambientShare, 1);
    m.specular = Color4(specular, specular, specular, 1);
    m.shininess = shininess;
    return m;
}
