// BMP and TGA fixture builders: see image_fixtures.h.
#include "support/image_fixtures.h"

// Only the low 16 bits of v survive; the default type 0x4D42 comes out as 0x42, 0x4D, the letters
// "BM".
void put16(std::vector<uint8_t>& b, unsigned v) {
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}

void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back((uint8_t)(v >> (8 * i)));
}

std::vector<uint8_t> bmpFile(int32_t width, int32_t height, unsigned bits, const std::vector<uint8_t>& pixels,
                             const std::vector<uint8_t>& palette, uint32_t compression, unsigned type,
                             uint32_t imageSize) {
    std::vector<uint8_t> b;
    put16(b, type);
    // Both headers take 14 + 40 = 54 bytes, so 16 pixel bytes without a palette give a file size
    // of 70 and a pixel offset of 54.
    put32(b, (uint32_t)(54 + palette.size() + pixels.size()));
    put32(b, 0);
    put32(b, (uint32_t)(54 + palette.size()));
    put32(b, 40);
    // The casts keep the two's-complement bits, so a negative height reaches the file unchanged:
    // -2 becomes FE FF FF FF.
    put32(b, (uint32_t)width);
    put32(b, (uint32_t)height);
    put16(b, 1);
    put16(b, bits);
    put32(b, compression);
    put32(b, imageSize);
    for (int i = 0; i < 4; i++) put32(b, 0);
    b.insert(b.end(), palette.begin(), palette.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

std::vector<uint8_t> tgaFile(unsigned type, unsigned width, unsigned height, unsigned depth,
                             const std::vector<uint8_t>& pixels, unsigned descriptor) {
    // These 12 bytes, two 16-bit sizes, the depth and the descriptor make up the 18-byte header.
    // Nothing compares the pixel count with the sizes, so the two may disagree on purpose.
    std::vector<uint8_t> b = {0, 0, (uint8_t)type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put16(b, width);
    put16(b, height);
    b.push_back((uint8_t)depth);
    b.push_back((uint8_t)descriptor);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

std::vector<uint8_t> tgaFile(unsigned type, unsigned width, unsigned height, unsigned depth,
                             const std::vector<uint8_t>& pixels) {
    return tgaFile(type, width, height, depth, pixels, depth == 32 ? 8 : 0);
}
