// LzssStream: the encoder's worked examples, resumable reading and writing
// in pieces of any size, round trips and the decoder's end-of-file rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <cstring>
#include <random>
#include <unistd.h>
#include <vector>

#include "archive/lzss.h"

namespace {

// Checks LzssStream by comparing exact bytes. encode and decode do the work for many of the tests:
// each binds a new stream to a temporary file, moves the data through it in a repeating cycle of
// piece sizes and returns what came out. The expected streams fix the format: a 4096-byte ring
// first written at 4078, holding spaces below that and zeros from there on, and flag bits read
// lowest first, 1 for a literal, 0 for a two-byte reference. The tests of stop states, read limit,
// file ownership and reuse drive a stream directly, because they look at its fields.
typedef std::vector<uint8_t> Bytes;

Bytes fileBytes(FILE* f) {
    Bytes out;
    // The rewind is also what lets a file that was just written be read: C requires a reposition
    // between the two.
    std::rewind(f);
    // An int, not a byte, so that a 0xFF in the file is not taken for EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back((uint8_t)c);
    return out;
}

// The file is left at its start, ready for a decoder. The caller closes it, and the temporary file
// then vanishes.
FILE* fileWith(const Bytes& bytes) {
    FILE* f = std::tmpfile();
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

// Encodes in pieces: sizes[i % sizes.size()] bytes per write; a size of 0
// means one putByte.
Bytes encode(const Bytes& in, const std::vector<unsigned>& sizes = {0x7FFFFFFF}, int32_t* codeSize = nullptr,
             int32_t* textSize = nullptr) {
    FILE* f = std::tmpfile();
    LzssStream s;
    EXPECT_EQ(s.attach(f, 'w'), 0);
    size_t at = 0;
    for (size_t k = 0; at < in.size(); k++) {
        unsigned piece = sizes[k % sizes.size()];
        // A size of 0 must still consume a byte, otherwise a table such as {0} would loop forever.
        if (piece == 0) {
            s.putByte(in[at++]);
            continue;
        }
        // The clamp turns the default size 0x7FFFFFFF into one write of the whole input.
        if (piece > in.size() - at) piece = (unsigned)(in.size() - at);
        EXPECT_EQ(s.write(in.data() + at, piece), (int)piece);
        at += piece;
    }
    // Closing comes before the counters and the file are read: a match depends on the bytes that
    // follow it, so the encoder can settle its last units only once it knows the input is over.
    s.close();
    if (codeSize) *codeSize = s.codeSize;
    if (textSize) *textSize = s.textSize;
    Bytes out = fileBytes(f);
    std::fclose(f);
    return out;
}

// Decodes `total` bytes in pieces; a size of 0 means one getByte.
Bytes decode(const Bytes& code, size_t total, const std::vector<unsigned>& sizes = {0x7FFFFFFF}) {
    FILE* f = fileWith(code);
    LzssStream s;
    EXPECT_EQ(s.attach(f, 'r'), 0);
    // One spare byte behind the requested count holds a marker. It is checked before the resize
    // below cuts it off.
    Bytes out(total + 1, 0xAB);
    size_t at = 0;
    for (size_t k = 0; at < total; k++) {
        unsigned piece = sizes[k % sizes.size()];
        if (piece == 0) {
            int c = s.getByte();
            if (c < 0) break;
            out[at++] = (uint8_t)c;
            continue;
        }
        if (piece > total - at) piece = (unsigned)(total - at);
        int got = s.read(out.data() + at, piece);
        at += got;
        // A short count means the stream has ended, so the result may be shorter than `total`.
        // Tests of truncated streams rely on that.
        if (got < (int)piece) break;
    }
    EXPECT_EQ(out[total], 0xAB) << "wrote past the requested count";
    out.resize(at);
    s.close();
    std::fclose(f);
    return out;
}

// The generator is seeded, so the same n and seed give the same bytes on every run and a failure
// can be repeated.
Bytes randomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = (uint8_t)rng();
    return b;
}

// Text-like and run-heavy data that exercises long and overlapping matches.
Bytes repetitiveBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    static const char* words[] = {"model ", "texture ", "the ", "arena ", "    ", "\n", "glo", "AAAAAAAAAAAAAAAAAAAAAAA"};
    Bytes b;
    while (b.size() < n) {
        unsigned pick = rng() % 10;
        if (pick < 8) {
            const char* w = words[pick];
            b.insert(b.end(), w, w + std::strlen(w));
        } else if (pick == 8) {
            b.insert(b.end(), rng() % 300, (uint8_t)rng());
        } else if (b.size() > 20) {
            // The source may start close to the end: with from = size - 1 and len = 5 the last
            // byte is repeated five times. The index stays in range because every push_back adds
            // the byte that a later step may read.
            size_t from = rng() % b.size(), len = 3 + rng() % 40;
            for (size_t i = 0; i < len; i++) b.push_back(b[from + i]);  // may overlap itself
        }
    }
    // The last piece usually overshoots n, so the surplus is cut off.
    b.resize(n);
    return b;
}

Bytes hex(std::initializer_list<int> v) {
    Bytes b;
    for (int x : v) b.push_back((uint8_t)x);
    return b;
}

}  // namespace

TEST(Lzss, WorkedExamplesEncodeExactlyAndDecodeBack) {
    // In a reference the first byte is the low part of the position, the second byte's high nibble
    // the top four bits, and its low nibble the length minus 3. So 0xEE 0xFF is position 0xFEE =
    // 4078, length 18. Flag byte 0x05 is binary 101: literal, reference, literal, or 1 + 18 + 1 =
    // 20 bytes. The 40 spaces are three references of lengths 18, 18 and 4.
    struct Case {
        const char* what;
        Bytes input;
        Bytes code;
    } cases[] = {
        {"20 x 0x78: literal, 18-byte run reference to 4078, literal", Bytes(20, 0x78), hex({0x05, 0x78, 0xEE, 0xFF, 0x78})},
        {"40 spaces: references into the initial spaces", Bytes(40, ' '), hex({0x00, 0xDC, 0xFF, 0xFF, 0xFF, 0x11, 0x01})},
        {"abab: two-byte matches stay literals", hex({0x61, 0x62, 0x61, 0x62}), hex({0x0F, 0x61, 0x62, 0x61, 0x62})},
        {"abcXabcYabcZ: of two equally long matches the first met (4078, not 4082) is kept",
         Bytes({'a', 'b', 'c', 'X', 'a', 'b', 'c', 'Y', 'a', 'b', 'c', 'Z'}),
         hex({0xAF, 'a', 'b', 'c', 'X', 0xEE, 0xF0, 'Y', 0xEE, 0xF0, 'Z'})},
        {"empty input writes nothing", Bytes(), Bytes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t codeSize = -1, textSize = -1;
        Bytes code = encode(c.input, {0x7FFFFFFF}, &codeSize, &textSize);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(codeSize, (int32_t)c.code.size());
        EXPECT_EQ(textSize, (int32_t)c.input.size());
        // Decodes the handwritten code, not the encoder's output, so an error shared by both
        // directions cannot cancel out.
        EXPECT_EQ(decode(c.code, c.input.size()), c.input);
        // The same bytes whatever the write pieces.
        EXPECT_EQ(encode(c.input, {1}), c.code);
        EXPECT_EQ(encode(c.input, {0}), c.code);
    }
}

TEST(Lzss, EncoderGivesTheSameBytesWhateverTheWritePieces) {
    Bytes input = repetitiveBytes(60000, 7);
    Bytes whole = encode(input);
    // Shows that references were really used; with literals alone the code would be larger than
    // the input.
    ASSERT_LT(whole.size(), input.size());
    // The sizes sit around the two limits of the format, the longest match of 18 and the ring of
    // 4096, and mix write with putByte.
    std::vector<std::vector<unsigned>> pieceTables = {
        {1}, {0}, {17, 18, 19}, {4095, 1, 4097}, {0, 3, 0, 100, 7}, {18}};
    for (const auto& sizes : pieceTables) {
        SCOPED_TRACE(sizes[0]);
        EXPECT_EQ(encode(input, sizes), whole);
    }
    std::mt19937 rng(3);
    std::vector<unsigned> randomSizes;
    // The 500 sizes cover roughly 16,000 bytes, so encode goes through the table several times for
    // this input.
    for (int i = 0; i < 500; i++) randomSizes.push_back(rng() % 64);  // 0 = putByte
    EXPECT_EQ(encode(input, randomSizes), whole);
    EXPECT_EQ(encode(input), whole) << "the encoder is deterministic";
}

TEST(Lzss, DecoderGivesTheSameBytesWhateverTheReadPieces) {
    for (unsigned seed = 1; seed <= 2; seed++) {
        // The first input is rich in references, the second almost all literals, so reads stop
        // inside both kinds of unit.
        Bytes input = seed == 1 ? repetitiveBytes(50000, 11) : randomBytes(20000, 5);
        Bytes code = encode(input);
        std::vector<std::vector<unsigned>> pieceTables = {
            {0x7FFFFFFF}, {1}, {0}, {2, 3, 5, 7, 11, 13, 17, 19}, {18}, {0, 1, 0, 4, 0, 0, 9}, {4096}};
        for (const auto& sizes : pieceTables) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " first piece " << sizes[0]);
            EXPECT_EQ(decode(code, input.size(), sizes), input);
        }
        std::mt19937 rng(seed);
        std::vector<unsigned> randomSizes;
        for (int i = 0; i < 800; i++) randomSizes.push_back(rng() % 40);  // 0 = getByte
        EXPECT_EQ(decode(code, input.size(), randomSizes), input);
    }
}

TEST(Lzss, RoundTripsManySizes) {
    const size_t sizes[] = {0, 1, 2, 3, 17, 18, 19, 4095, 4096, 4097, 8191, 1 << 20};
    for (size_t n : sizes) {
        Bytes inputs[] = {randomBytes(n, (unsigned)n), repetitiveBytes(n, (unsigned)n + 1), Bytes(n, ' '),
                          Bytes(n, 0x00)};
        for (int k = 0; k < 4; k++) {
            SCOPED_TRACE(testing::Message() << "size " << n << " kind " << k);
            Bytes code = encode(inputs[k]);
            EXPECT_EQ(decode(code, n), inputs[k]);
            // An 18-byte reference costs 17 bits with its flag, a little better than 8 to 1. For
            // 4096 equal bytes that is about 228 references, 456 bytes plus 29 flag bytes, and 485
            // * 8 = 3880 is below 4096. Smaller sizes are left out because rounding weighs too
            // much there.
            if (k >= 2 && n >= 4096) { EXPECT_LT(code.size() * 8, n) << "runs compress well"; }
        }
    }
}

TEST(Lzss, SelfOverlappingReferenceProducesARunEvenWhenReadByteByByte) {
    // Literal 'q' at 4078, then a reference to 4078 of length 18: the
    // reference copies the bytes it is producing.
    Bytes code = hex({0x01, 'q', 0xEE, 0xFF});
    // One literal plus 18 copied bytes. Each copied byte must be in the ring before the next is
    // fetched; taking all 18 at once would pick up the zeros behind 4078.
    Bytes expect(19, 'q');
    EXPECT_EQ(decode(code, 19), expect);
    EXPECT_EQ(decode(code, 19, {1}), expect);
    EXPECT_EQ(decode(code, 19, {0}), expect);
    EXPECT_EQ(decode(code, 19, {2, 1}), expect);
}

TEST(Lzss, StreamsStartingWithSpacesReferToTheInitialRing) {
    // A reference to 4060 of length 18 before anything was written: spaces.
    EXPECT_EQ(decode(hex({0x00, 0xDC, 0xFF}), 18), Bytes(18, ' '));
    // Reference into the zero-filled tail of the initial ring (4080..4082).
    EXPECT_EQ(decode(hex({0x00, 0xF0, 0xF0}), 3), Bytes(3, 0));
    // More than two full turns of the ring, so the matches move from the initial spaces to ones
    // the encoder wrote itself, across the wrap. The 'x' then breaks the run.
    Bytes spaces(10000, ' ');
    spaces.push_back('x');
    spaces.insert(spaces.end(), 300, ' ');
    Bytes code = encode(spaces);
    EXPECT_EQ(decode(code, spaces.size()), spaces);
    EXPECT_EQ(decode(code, spaces.size(), {1}), spaces);
}

TEST(Lzss, ReadStopsRecordWhereTheyEnded) {
    // Group: literal 'a', reference (4078, length 3).
    Bytes code = hex({0x01, 'a', 0xEE, 0xF0});
    FILE* f = fileWith(code);
    LzssStream s;
    ASSERT_EQ(s.attach(f, 'r'), 0);
    uint8_t buf[8] = {};
    EXPECT_EQ(s.read(buf, 0), 0);
    EXPECT_EQ(s.resumeState, 0);
    EXPECT_EQ(s.read(buf, 1), 1);
    EXPECT_EQ(s.resumeState, 1) << "stopped on a literal";
    EXPECT_EQ(s.ringPos, 4078) << "the literal is stored at the start of the next call";
    // This call first stores the pending literal at 4078, then copies two of the reference's three
    // bytes from there. The third is left for getByte.
    EXPECT_EQ(s.read(buf + 1, 2), 2);
    EXPECT_EQ(s.resumeState, 2) << "stopped inside a reference";
    EXPECT_EQ(s.getByte(), 'a');
    EXPECT_EQ(std::memcmp(buf, "aaa", 3), 0);
    EXPECT_EQ(s.getByte(), -1) << "end of file";
    EXPECT_TRUE(s.atEnd);
    EXPECT_EQ(s.read(buf, 4), 0) << "nothing after the end";
    s.close();
    std::fclose(f);
}

TEST(Lzss, EndOfFileDropsAHalfUnit) {
    // 50 bytes are asked for, more than any of these streams holds, so each decode runs into the
    // end of the file. In the complete reference 0xF1 means length 1 + 3 = 4, which with the
    // literal gives five bytes.
    struct Case {
        const char* what;
        Bytes code;
        Bytes expect;
    } cases[] = {
        {"end right after a flag byte", hex({0x01, 'a', 0x01}), Bytes{'a'}},
        {"end between the two bytes of a reference", hex({0x01, 'a', 0xEE}), Bytes{'a'}},
        {"end after a full reference", hex({0x01, 'a', 0xEE, 0xF1}), Bytes(5, 'a')},
        {"empty file", Bytes(), Bytes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode(c.code, 50), c.expect);
        EXPECT_EQ(decode(c.code, 50, {1}), c.expect);
        EXPECT_EQ(decode(c.code, 50, {0}), c.expect);
    }
}

TEST(Lzss, ReadLimitCapsWhatTheDecoderHandsOut) {
    Bytes input = repetitiveBytes(3000, 2);
    Bytes code = encode(input);
    code.insert(code.end(), 100, 0x00);  // whatever follows the stream in a file
    FILE* f = fileWith(code);
    LzssStream s;
    ASSERT_EQ(s.attach(f, 'r'), 0);
    // The limit counts decoded bytes, not bytes of code, and is used up across calls: 600, then
    // the remaining 400.
    s.setReadLimit(1000);
    Bytes out(5000, 0);
    EXPECT_EQ(s.read(out.data(), 600), 600);
    // Only 4400 bytes of the buffer lie beyond this point, so the request for 5000 relies on the
    // clamp.
    EXPECT_EQ(s.read(out.data() + 600, 5000), 400) << "clamped to what is left";
    EXPECT_EQ(s.read(out.data() + 1000, 10), 0);
    EXPECT_EQ(s.getByte(), -1);
    EXPECT_TRUE(Bytes(out.begin(), out.begin() + 1000) == Bytes(input.begin(), input.begin() + 1000));
    ASSERT_EQ(s.attach(f, 'r'), 0);
    EXPECT_FALSE(s.limited) << "a new binding has no limit";
    s.close();
    std::fclose(f);
}

TEST(Lzss, OpenAttachAndClose) {
    LzssStream s;
    // The return codes differ: -1 when the file cannot be opened, 1 when the arguments are
    // unusable (an unknown mode or a null file).
    EXPECT_EQ(s.open("/nonexistent/dir/x.lz", 'r'), -1);
    EXPECT_FALSE(s.isOpen());
    EXPECT_EQ(s.open("whatever", 'x'), 1);
    EXPECT_EQ(s.mode, 0);
    EXPECT_EQ(s.attach(nullptr, 'r'), 1);
    FILE* f = std::tmpfile();
    EXPECT_EQ(s.attach(f, 'a'), 1);
    EXPECT_FALSE(s.isOpen());

    // Write through a file the stream owns, then read it back by name.
    char path[] = "/tmp/lzss_test_XXXXXX";
    // mkstemp creates the file and returns a descriptor; only the name is needed, since the stream
    // opens the path itself.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    Bytes input = repetitiveBytes(5000, 9);
    ASSERT_EQ(s.open(path, 'w'), 0);
    EXPECT_EQ(s.write(input.data(), 0), 0);
    EXPECT_EQ(s.write(input.data(), (unsigned)input.size()), (int)input.size());
    s.close();
    EXPECT_EQ(s.textSize, 5000) << "counters stay readable after close";
    EXPECT_GT(s.codeSize, 0);
    EXPECT_EQ(s.file, nullptr);
    EXPECT_EQ(s.mode, 0);
    ASSERT_EQ(s.open(path, 'r'), 0);
    // Opening again starts the counters afresh, although close had kept them.
    EXPECT_EQ(s.textSize, 0);
    Bytes out(5000);
    EXPECT_EQ(s.read(out.data(), 5000), 5000);
    EXPECT_EQ(out, input);
    s.close();
    std::remove(path);

    // Attached files stay open after close.
    ASSERT_EQ(s.attach(f, 'w'), 0);
    s.write("abc", 3);
    s.close();
    // Writing still works, so the stream did not close a file it was only lent. The test closes
    // it, exactly once.
    EXPECT_EQ(std::fputc('z', f), 'z');
    std::fclose(f);
}

// Opening a stream sets only the storage its mode reads; whatever an earlier
// use (or the memory it was made in) left in the ring and the trees must not
// change a byte of what it encodes or decodes.
TEST(Lzss, AStreamReusedOrMadeInDirtyMemoryCodesLikeAFreshOne) {
    // The order matters: inputs shorter than the ring (3000, 700 and 6 bytes) follow longer ones,
    // so they overwrite only part of what was left there.
    const Bytes inputs[] = {repetitiveBytes(9000, 21), randomBytes(3000, 22), Bytes(6000, ' '),
                            repetitiveBytes(700, 23), Bytes(5000, 0), hex({'a', 'b', 'a', 'b', 'a', 'b'})};
    alignas(LzssStream) static unsigned char storage[sizeof(LzssStream)];
    std::memset(storage, 0xA5, sizeof storage);
    // Without parentheses after the type, members that have no initialiser are not zeroed first,
    // as they could be with LzssStream().
    LzssStream* s = new (storage) LzssStream;
    for (const Bytes& in : inputs) {
        SCOPED_TRACE(in.size());
        Bytes fresh = encode(in, {1, 0, 17, 4096});
        FILE* f = std::tmpfile();
        ASSERT_EQ(s->attach(f, 'w'), 0);
        for (size_t at = 0; at < in.size(); at += 333) {
            unsigned n = (unsigned)std::min<size_t>(333, in.size() - at);
            ASSERT_EQ(s->write(in.data() + at, n), (int)n);
        }
        s->close();
        EXPECT_EQ(fileBytes(f), fresh);
        std::fclose(f);

        // The same object as a decoder, right after encoding, and after a
        // decoder that filled its ring with other bytes.
        for (int pass = 0; pass < 2; pass++) {
            FILE* r = fileWith(fresh);
            ASSERT_EQ(s->attach(r, 'r'), 0);
            // Asking for one byte more than exists makes the read reach the end of the file and
            // report the exact length.
            Bytes out(in.size() + 1);
            EXPECT_EQ(s->read(out.data(), (unsigned)out.size()), (int)in.size());
            out.resize(in.size());
            EXPECT_EQ(out, in) << "pass " << pass;
            s->close();
            std::fclose(r);
        }
        // References into the initial ring give its zeros (4078..) and its
        // spaces (0..), not the last input's bytes.
        FILE* r = fileWith(hex({0x00, 0xEE, 0xF3, 0x00, 0x0F}));
        ASSERT_EQ(s->attach(r, 'r'), 0);
        Bytes out(24);
        EXPECT_EQ(s->read(out.data(), 24), 24);
        Bytes expect(6, 0);
        expect.insert(expect.end(), 18, ' ');
        EXPECT_EQ(out, expect);
        s->close();
        std::fclose(r);
    }
    // An object built by placement new needs its destructor called by hand; the static storage
    // itself is not freed.
    s->~LzssStream();
}
