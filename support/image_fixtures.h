// Builders of small BMP and TGA files, byte by byte, with the little-endian
// writers they use: for the image and texture tests and the fuzz seed maker
// (which links this file alone, without the test framework).
#pragma once

#include <cstdint>
#include <vector>

// Appends v as 2 or 4 little-endian bytes.
void put16(std::vector<uint8_t>& b, unsigned v);
void put32(std::vector<uint8_t>& b, uint32_t v);

// A BMP: the 14-byte file header and the 40-byte info header, then the
// palette (if any) and the pixel bytes exactly as given. The file size and
// pixel offset fields follow from the sizes; compression, the two-byte file
// type ("BM") and the header's image size field (0 is allowed for
// uncompressed files) can be set for files a reader must refuse.
std::vector<uint8_t> bmpFile(int32_t width, int32_t height, unsigned bits, const std::vector<uint8_t>& pixels,
                             const std::vector<uint8_t>& palette = std::vector<uint8_t>(), uint32_t compression = 0,
                             unsigned type = 0x4D42, uint32_t imageSize = 0);

// A TGA without image id or colour map: the 18-byte header of this image
// type, size and depth, then the pixel bytes exactly as given. The
// descriptor byte is the given one, or else 8 alpha bits at 32 bits per
// pixel and 0 otherwise.
std::vector<uint8_t> tgaFile(unsigned type, unsigned width, unsigned height, unsigned depth,
                             const std::vector<uint8_t>& pixels, unsigned descriptor);
std::vector<uint8_t> tgaFile(unsigned type, unsigned width, unsigned height, unsigned depth,
                             const std::vector<uint8_t>& pixels);
