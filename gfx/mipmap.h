// Box-filter mipmaps of 8-bit images, level after level, as the GL utility
// library builds them for power-of-two images: each level halves both sides
// (a side already at 1 stays 1), a texel of the next level is the mean of
// the 2x2 (or, along a side of 1, the 1x2) texels it covers, rounded to the
// nearest step. An image whose sides are not powers of two is first scaled
// to the nearest powers of two (box-filtered where it shrinks, sampled where
// it grows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct MipLevel {
    int width = 0, height = 0;
    std::vector<uint8_t> texels;  // tight rows, `components` bytes a texel
};

// The nearest power of two of a side: 3 goes up to 4, 5 down to 4, 6 up to 8.
int nearestPowerOfTwo(int side);

// Every level from the image itself (level 0) down to 1x1. `rowBytes` is the
// source's distance between rows (its unpack alignment). Empty when a side
// is below 1 or components is not 1 to 4.
std::vector<MipLevel> buildMipmaps(const uint8_t* pixels, int width, int height, int components, size_t rowBytes);

// One level halved from the one before it.
MipLevel halveLevel(const MipLevel& level, int components);
