// The BMP and TGA targets share one body: the input is an image file. It is
// read from an LZSS stream capped at the image's size, as an archive entry
// hands it to the texture archive (the stream reader), and from a memory
// file (the file reader); both must agree on the result, byte for byte, and
// a refused image leaves zero sizes and nothing allocated.
#pragma once

#include <cstring>
#include <vector>

#include "archive/lzss.h"
#include "fuzz_common.h"
#include "gfx/image.h"

typedef uint8_t* (*StreamReader)(LzssStream*, int&, int&, int&);
typedef uint8_t* (*FileReader)(FILE*, int&, int&, int&);

inline void fuzzImage(const uint8_t* data, size_t size, StreamReader fromStream, FileReader fromFile) {
    static std::vector<uint8_t> code;
    static LzssStream stream;
    code.clear();
    literalStream(code, data, size);
    FILE* entry = openMemory(code.data(), code.size());
    FUZZ_CHECK(stream.attach(entry, 'r') == 0);
    stream.setReadLimit((uint32_t)size);
    int w1 = -1, h1 = -1, b1 = -1;
    uint8_t* a = fromStream(&stream, w1, h1, b1);
    stream.close();
    std::fclose(entry);

    static MemoryFile loose("image");
    loose.set(data, size);
    int w2 = -1, h2 = -1, b2 = -1;
    uint8_t* b = fromFile(loose.rewound(), w2, h2, b2);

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
