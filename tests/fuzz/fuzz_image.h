// The BMP and TGA targets share one body: the input is an image file. It is
// read from an archive entry (the stream reader, as the texture archive does)
// and from a loose file (the file reader); both must agree on the result,
// byte for byte, and a refused image leaves zero sizes and nothing allocated.
#pragma once

#include <cstring>

#include "archive/archive.h"
#include "fuzz_common.h"
#include "gfx/image.h"

typedef uint8_t* (*StreamReader)(LzssStream*, int&, int&, int&);
typedef uint8_t* (*FileReader)(FILE*, int&, int&, int&);

inline void fuzzImage(const uint8_t* data, size_t size, const char* entryName, StreamReader fromStream,
                      FileReader fromFile) {
    static const std::string archivePath = fuzzPath("image.mdf");
    static const std::string loosePath = fuzzPath("image.raw");
    writeOneEntryArchive(archivePath, entryName, data, size);
    writeWhole(loosePath, data, size);

    Archive archive;
    FUZZ_CHECK(archive.open(archivePath.c_str(), false, nullptr, nullptr) == 0);
    LzssStream* s = archive.openEntryByName(entryName);
    FUZZ_CHECK(s != nullptr);
    int w1 = -1, h1 = -1, b1 = -1;
    uint8_t* a = fromStream(s, w1, h1, b1);
    FUZZ_CHECK(archive.closeEntry() == 0);
    archive.close();

    FILE* f = std::fopen(loosePath.c_str(), "rb");
    FUZZ_CHECK(f != nullptr);
    int w2 = -1, h2 = -1, b2 = -1;
    uint8_t* b = fromFile(f, w2, h2, b2);
    std::fclose(f);

    FUZZ_CHECK((a == nullptr) == (b == nullptr));
    FUZZ_CHECK(w1 == w2 && h1 == h2 && b1 == b2);
    if (a) {
        FUZZ_CHECK(w1 > 0 && h1 > 0 && (b1 == 24 || b1 == 32));
        size_t bytes = (size_t)w1 * (size_t)h1 * (size_t)(b1 / 8);
        FUZZ_CHECK(std::memcmp(a, b, bytes) == 0);
    } else {
        FUZZ_CHECK(w1 == 0 && h1 == 0 && b1 == 0);
    }
    delete[] a;
    delete[] b;
}
