// LZSS decoder and encoder on any bytes, in any read sizes.
//
// The input's first two bytes choose a piece pattern; the rest is a
// compressed stream. Oracles:
//  - decoding in pieces of varying sizes, mixed with getByte, gives exactly
//    the bytes of one whole read and stops at the same place;
//  - a read limit gives a prefix of the whole read and then nothing;
//  - encoding the rest as plain data (in pieces, through write and putByte)
//    and decoding it gives it back.
//
// Inputs stay within libFuzzer's default 4096 bytes. That is about one turn
// of the 4096-byte ring: the encoder first deletes a string it inserted
// (rather than a position never used) after 4060 bytes, so every state of
// both machines is met below it; longer inputs go round the same states
// again. An entry in an archive can be far longer; its bytes take no road
// that a 4 KB input does not.
#include <cstring>
#include <vector>

#include "archive/lzss.h"
#include "fuzz_common.h"

namespace {

// Output space reused from input to input: tail(n) gives the last n bytes of
// a buffer allocated to at least n, so a write past the n bytes still runs
// into AddressSanitizer's guard zone, without a fresh allocation (and its
// zeroing) for every decoding of every input.
class Scratch {
public:
    ~Scratch() { delete[] bytes; }
    uint8_t* tail(size_t n) {
        if (n > capacity) {
            delete[] bytes;
            bytes = new uint8_t[n];
            capacity = n;
        }
        return bytes + capacity - n;
    }

private:
    uint8_t* bytes = nullptr;
    size_t capacity = 0;
};

// Piece sizes 1..64 from a small generator seeded by the input.
struct Pieces {
    uint32_t state;
    unsigned next() {
        state = state * 1103515245u + 12345u;
        unsigned k = (state >> 16) & 63;
        return k < 48 ? 1 + (k & 15) : 1 + k;  // mostly small, some up to 64
    }
};

// Decodes everything the stream holds in one read into whole.
void decodeWhole(const uint8_t* data, size_t size, std::vector<uint8_t>& whole) {
    static Scratch space;
    size_t room = 9 * size + 32;
    uint8_t* out = space.tail(room);
    FILE* f = openMemory(data, size);
    LzssStream s;
    // Refusals and no-ops first: no file, no such mode, reading nothing.
    FUZZ_CHECK(s.attach(nullptr, 'r') == 1 && !s.isOpen());
    FUZZ_CHECK(s.attach(f, 'x') == 1 && !s.isOpen());
    FUZZ_CHECK(s.attach(f, 'r') == 0);
    FUZZ_CHECK(s.read(out, 0) == 0);
    int got = s.read(out, (unsigned)room);
    FUZZ_CHECK(got >= 0 && (size_t)got < room);  // at most 8.5 bytes per input byte
    FUZZ_CHECK(s.read(out, 1) == 0);             // at the end, and it stays there
    FUZZ_CHECK(s.atEnd);
    s.close();
    s.close();  // a closed stream closes nothing
    FUZZ_CHECK(!s.isOpen());
    std::fclose(f);
    whole.assign(out, out + got);
}

void checkPieces(const uint8_t* data, size_t size, uint32_t seed, const std::vector<uint8_t>& whole) {
    FILE* f = openMemory(data, size);
    LzssStream s;
    FUZZ_CHECK(s.attach(f, 'r') == 0);
    Pieces pieces = {seed};
    static std::vector<uint8_t> got;
    got.clear();
    uint8_t buffer[64];
    for (;;) {
        unsigned n = pieces.next();
        if (n == 2) {  // now and then single bytes through getByte
            int b = s.getByte();
            if (b < 0) break;
            FUZZ_CHECK(b <= 255);
            got.push_back((uint8_t)b);
            continue;
        }
        int r = s.read(buffer, n);
        FUZZ_CHECK(r >= 0 && (unsigned)r <= n);
        got.insert(got.end(), buffer, buffer + r);
        if ((unsigned)r < n) break;
    }
    FUZZ_CHECK(got == whole);
    FUZZ_CHECK(s.getByte() == -1);
    s.close();
    std::fclose(f);
}

void checkLimit(const uint8_t* data, size_t size, uint32_t limit, const std::vector<uint8_t>& whole) {
    FILE* f = openMemory(data, size);
    LzssStream s;
    FUZZ_CHECK(s.attach(f, 'r') == 0);
    s.setReadLimit(limit);
    static Scratch space;
    size_t room = whole.size() + 64;
    uint8_t* out = space.tail(room);
    int r = s.read(out, (unsigned)room);
    size_t expect = whole.size() < limit ? whole.size() : limit;
    FUZZ_CHECK((size_t)r == expect);
    FUZZ_CHECK(expect == 0 || std::memcmp(out, whole.data(), expect) == 0);
    FUZZ_CHECK(s.read(out, 8) == 0);
    FUZZ_CHECK(s.getByte() == -1);
    s.close();
    std::fclose(f);
}

void checkRoundTrip(const uint8_t* data, size_t size, uint32_t seed) {
    char* code = nullptr;
    size_t codeSize = 0;
    FILE* f = open_memstream(&code, &codeSize);
    FUZZ_CHECK(f != nullptr);
    LzssStream w;
    FUZZ_CHECK(w.attach(f, 'w') == 0);
    Pieces pieces = {seed ^ 0x9E3779B9u};
    size_t at = 0;
    while (at < size) {
        unsigned n = pieces.next();
        if (n == 2) {
            w.putByte(data[at++]);
            continue;
        }
        if (n > size - at) n = (unsigned)(size - at);
        FUZZ_CHECK(w.write(data + at, n) == (int)n);
        at += n;
    }
    w.close();
    FUZZ_CHECK(w.textSize == (int32_t)size);
    std::fclose(f);
    FUZZ_CHECK((size_t)w.codeSize == codeSize);
    FUZZ_CHECK(size == 0 || codeSize > 0);

    FILE* r = openMemory((const uint8_t*)code, codeSize);
    LzssStream s;
    FUZZ_CHECK(s.attach(r, 'r') == 0);
    s.setReadLimit((uint32_t)size);
    static Scratch space;
    uint8_t* back = space.tail(size + 1);
    int got = s.read(back, (unsigned)(size + 1));
    FUZZ_CHECK((size_t)got == size);
    FUZZ_CHECK(size == 0 || std::memcmp(back, data, size) == 0);
    s.close();
    std::fclose(r);
    std::free(code);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20)) return 0;
    uint32_t seed = (uint32_t)data[0] | ((uint32_t)data[1] << 8);
    const uint8_t* body = data + 2;
    size_t bodySize = size - 2;

    static std::vector<uint8_t> whole;
    decodeWhole(body, bodySize, whole);
    checkPieces(body, bodySize, seed, whole);
    checkLimit(body, bodySize, seed % (whole.size() + 2), whole);
    checkRoundTrip(body, bodySize, seed);
    return 0;
}
