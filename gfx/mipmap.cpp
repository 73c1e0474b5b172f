/*
 * Turns one 8-bit image into a full mipmap chain held in memory. buildMipmaps fits the image to
 * power-of-two sides, by a plain copy or by scaleImage, then feeds the last level to halveLevel
 * until both sides are 1. Each level owns tightly packed texels, so the source's row padding
 * matters only while level 0 is made.
 */
#include "gfx/mipmap.h"

#include <algorithm>

// The two leading bits decide the result: 5 shifts to 2, then 1, and gives 4; 7 shifts to 3 with
// power at 2 and gives 8. A side below 1 gives 0.
int nearestPowerOfTwo(int side) {
    if (side < 1) return 0;
    // Walk down the bits; a remaining 3 rounds up (3 -> 4, 6 -> 8, 12 -> 16).
    unsigned value = (unsigned)side;
    int power = 1;
    for (;;) {
        if (value == 1) return power;
        if (value == 3) return power * 4;
        value >>= 1;
        power *= 2;
    }
}

// At least one side must exceed 1, as a 1x1 level has no pair to average. An odd side above 1
// loses its last row or column, which power-of-two sides avoid.
MipLevel halveLevel(const MipLevel& level, int components) {
    MipLevel next;
    const int w = level.width, h = level.height;
    next.width = std::max(1, w / 2);
    next.height = std::max(1, h / 2);
    next.texels.resize((size_t)next.width * next.height * components);
    const uint8_t* src = level.texels.data();
    uint8_t* dst = next.texels.data();
    const size_t row = (size_t)w * components;
    if (w == 1 || h == 1) {
        // A line of texels: pairs along it, rounded down.
        const size_t step = (w == 1) ? row : (size_t)components;
        const int n = std::max(next.width, next.height);
        for (int i = 0; i < n; i++) {
            const uint8_t* a = src + (size_t)(2 * i) * step;
            for (int c = 0; c < components; c++) *dst++ = (uint8_t)((a[c] + a[step + c]) / 2);
        }
        return next;
    }
    for (int y = 0; y < next.height; y++) {
        const uint8_t* r0 = src + (size_t)(2 * y) * row;
        const uint8_t* r1 = r0 + row;
        for (int x = 0; x < next.width; x++) {
            const uint8_t* a = r0 + (size_t)(2 * x) * components;
            const uint8_t* b = r1 + (size_t)(2 * x) * components;
            // Adding 2 before dividing by 4 rounds to nearest: 1, 2, 2, 2 sum to 7 and give 2, not
            // 1.
            for (int c = 0; c < components; c++)
                *dst++ = (uint8_t)((a[c] + a[components + c] + b[c] + b[components + c] + 2) / 4);
        }
    }
    return next;
}

namespace {

// The image scaled to width x height: a box filter over the source texels
// each target texel covers when shrinking, the nearest texel when growing.
MipLevel scaleImage(const uint8_t* pixels, int width, int height, int components, size_t rowBytes, int toWidth,
                    int toHeight) {
    MipLevel out;
    out.width = toWidth;
    out.height = toHeight;
    out.texels.resize((size_t)toWidth * toHeight * components);
    const float sx = (float)width / (float)toWidth, sy = (float)height / (float)toHeight;
    uint8_t* dst = out.texels.data();
    for (int y = 0; y < toHeight; y++) {
        int y0 = (int)(y * sy), y1 = std::max(y0 + 1, (int)((y + 1) * sy));
        y1 = std::min(y1, height);
        for (int x = 0; x < toWidth; x++) {
            // The span is at least one texel, so count is never 0 below. Shrinking 5 to 4 (sx
            // 1.25) gives spans 0-1, 1-2, 2-3 and 3-5, end excluded; growing 3 to 4 picks texels
            // 0, 0, 1, 2.
            int x0 = (int)(x * sx), x1 = std::max(x0 + 1, (int)((x + 1) * sx));
            x1 = std::min(x1, width);
            for (int c = 0; c < components; c++) {
                unsigned sum = 0, count = 0;
                for (int yy = y0; yy < y1; yy++)
                    for (int xx = x0; xx < x1; xx++, count++) sum += pixels[yy * rowBytes + (size_t)xx * components + c];
                *dst++ = (uint8_t)((sum + count / 2) / count);
            }
        }
    }
    return out;
}

}  // namespace

std::vector<MipLevel> buildMipmaps(const uint8_t* pixels, int width, int height, int components, size_t rowBytes) {
    std::vector<MipLevel> levels;
    if (!pixels || width < 1 || height < 1 || components < 1 || components > 4) return levels;
    const int w = nearestPowerOfTwo(width), h = nearestPowerOfTwo(height);
    // Copying row by row drops any padding between source rows, since halveLevel assumes rows of
    // exactly width * components bytes.
    if (w == width && h == height) {
        MipLevel first;
        first.width = width;
        first.height = height;
        first.texels.resize((size_t)width * height * components);
        for (int y = 0; y < height; y++)
            std::copy_n(pixels + y * rowBytes, (size_t)width * components, first.texels.data() + (size_t)y * width * components);
        levels.push_back(std::move(first));
    } else {
        levels.push_back(scaleImage(pixels, width, height, components, rowBytes, w, h));
    }
    while (levels.back().width > 1 || levels.back().height > 1) levels.push_back(halveLevel(levels.back(), components));
    return levels;
}
