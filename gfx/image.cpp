// BMP and TGA readers (formats in gfx/image.h).
//
// Both readers are written once, over a small source type: the file source
// reads headers and palette with fread and pixels with getc_unlocked; the
// stream source uses LzssStream::read and LzssStream::getByte. A source also
// tells how many bytes it can still deliver at most, so a header whose pixels
// cannot be there is refused before anything is allocated: for a file, what
// lies between the position and the end; for an archive entry, what is left
// of its size (a bare stream without a limit: nine times the compressed
// bytes left, the most LZSS can expand to). Pixel data that passes that
// check but still ends early (an entry whose stream decodes to less than its
// size) is not refused: each missing byte reads as 0xFF.
#include "gfx/image.h"

#include <cstring>
#include <new>
#include <sys/stat.h>

#include "archive/lzss.h"

namespace {

struct FileSource {
    FILE* file;

    bool readBlock(void* out, unsigned n) { return std::fread(out, 1, n, file) == n; }
    int getByte() { return getc_unlocked(file); }
    uint64_t capacity() {
        struct stat info;
        long at = std::ftell(file);
        if (at < 0 || fstat(fileno(file), &info) != 0 || (uint64_t)info.st_size < (uint64_t)at) return 0;
        return (uint64_t)info.st_size - (uint64_t)at;
    }
};

struct StreamSource {
    LzssStream* stream;

    bool readBlock(void* out, unsigned n) { return stream->read(out, n) == (int)n; }
    int getByte() { return stream->getByte(); }
    uint64_t capacity() {
        if (stream->limited) return stream->readLimit;
        FileSource f = {stream->file};
        return 9 * f.capacity() + 18;
    }
};

int32_t getS32(const uint8_t* p) {
    return (int32_t)((uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24));
}

unsigned getU16(const uint8_t* p) { return (unsigned)p[0] | ((unsigned)p[1] << 8); }

uint8_t* refuse(int& width, int& height, int& bitsPerPixel) {
    width = height = bitsPerPixel = 0;
    return nullptr;
}

template <class Source>
uint8_t* readBmpFrom(Source src, int& width, int& height, int& bitsPerPixel) {
    uint8_t header[54];
    if (!src.readBlock(header, sizeof header)) return refuse(width, height, bitsPerPixel);
    unsigned type = getU16(header);
    int32_t w = getS32(header + 18);
    int32_t h = getS32(header + 22);
    unsigned bitCount = getU16(header + 28);
    int32_t compression = getS32(header + 30);
    if (type != 0x4D42 || compression != 0 || (bitCount != 8 && bitCount != 24))
        return refuse(width, height, bitsPerPixel);
    // A negative height marks a top-down image; INT32_MIN has no positive twin.
    bool topDown = h < 0;
    if (w <= 0 || h == 0 || h == INT32_MIN) return refuse(width, height, bitsPerPixel);
    if (topDown) h = -h;

    uint64_t pixels = (uint64_t)w * (uint64_t)h;
    uint64_t need = bitCount == 8 ? 1024 + pixels : 3 * pixels;
    if (need > src.capacity()) return refuse(width, height, bitsPerPixel);

    uint8_t palette[1024];
    if (bitCount == 8 && !src.readBlock(palette, sizeof palette)) return refuse(width, height, bitsPerPixel);
    uint8_t* out = new (std::nothrow) uint8_t[3 * pixels];
    if (!out) return refuse(width, height, bitsPerPixel);

    // Pixel data that ends early reads on as 0xFF bytes (the end-of-file
    // value kept as a byte): an 8-bit image's missing pixels take palette
    // entry 255, a 24-bit image's missing bytes are 0xFF.
    size_t rowBytes = 3 * (size_t)w;
    for (int32_t row = 0; row < h; row++) {
        uint8_t* p = out + rowBytes * (size_t)(topDown ? h - 1 - row : row);
        for (int32_t x = 0; x < w; x++, p += 3) {
            if (bitCount == 8) {
                uint8_t k = (uint8_t)src.getByte();
                p[0] = palette[4 * k + 2];
                p[1] = palette[4 * k + 1];
                p[2] = palette[4 * k + 0];
            } else {
                uint8_t b = (uint8_t)src.getByte(), g = (uint8_t)src.getByte(), r = (uint8_t)src.getByte();
                p[0] = r;
                p[1] = g;
                p[2] = b;
            }
        }
    }
    width = w;
    height = h;
    bitsPerPixel = 24;
    return out;
}

template <class Source>
uint8_t* readTgaFrom(Source src, int& width, int& height, int& bitsPerPixel) {
    uint8_t header[18];
    if (!src.readBlock(header, sizeof header)) return refuse(width, height, bitsPerPixel);
    unsigned w = getU16(header + 12), h = getU16(header + 14), depth = header[16];
    if (header[2] != 2 || (depth != 24 && depth != 32) || w == 0 || h == 0)
        return refuse(width, height, bitsPerPixel);
    unsigned channels = depth / 8;
    uint64_t need = (uint64_t)w * h * channels;
    if (need > src.capacity()) return refuse(width, height, bitsPerPixel);
    uint8_t* out = new (std::nothrow) uint8_t[need];
    if (!out) return refuse(width, height, bitsPerPixel);

    // Missing pixel bytes read as 0xFF, as in the BMP reader.
    uint8_t* p = out;
    uint8_t* end = out + need;
    for (; p < end; p += channels) {
        uint8_t b = (uint8_t)src.getByte(), g = (uint8_t)src.getByte(), r = (uint8_t)src.getByte();
        p[0] = r;
        p[1] = g;
        p[2] = b;
        if (channels == 4) p[3] = (uint8_t)src.getByte();
    }
    width = (int)w;
    height = (int)h;
    bitsPerPixel = (int)depth;
    return out;
}

}  // namespace

uint8_t* readBmp(FILE* file, int& width, int& height, int& bitsPerPixel) {
    if (!file) return refuse(width, height, bitsPerPixel);
    return readBmpFrom(FileSource{file}, width, height, bitsPerPixel);
}

uint8_t* readBmp(LzssStream* stream, int& width, int& height, int& bitsPerPixel) {
    if (!stream || !stream->isOpen()) return refuse(width, height, bitsPerPixel);
    return readBmpFrom(StreamSource{stream}, width, height, bitsPerPixel);
}

uint8_t* readTga(FILE* file, int& width, int& height, int& bitsPerPixel) {
    if (!file) return refuse(width, height, bitsPerPixel);
    return readTgaFrom(FileSource{file}, width, height, bitsPerPixel);
}

uint8_t* readTga(LzssStream* stream, int& width, int& height, int& bitsPerPixel) {
    if (!stream || !stream->isOpen()) return refuse(width, height, bitsPerPixel);
    return readTgaFrom(StreamSource{stream}, width, height, bitsPerPixel);
}
