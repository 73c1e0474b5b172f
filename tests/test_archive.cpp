// Archive: the writer's layout, lookup, the streaming protocol, load and
// free callbacks, and refusal of damaged files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "gfx/texture_archive.h"
#include "archive/archive_writer.h"
#include "scenes/assets.h"
#include "support/files.h"

namespace {

typedef std::vector<uint8_t> Bytes;

std::string tempPath(const char* name) { return testTempDir("test_archive") + "/" + name; }

Bytes textBytes(const char* s) { return Bytes(s, s + std::strlen(s)); }

// About a quarter of the bytes are random and the rest follow an eight-byte repeating text, so the
// encoder meets both literals and matches. The same n and seed give the same bytes each time, so
// tests can compare decoded data with the fixture.
Bytes mixedBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (size_t i = 0; i < n; i++) b[i] = (rng() % 4 == 0) ? (uint8_t)rng() : (uint8_t)("texture "[i % 8]);
    return b;
}

struct Fixture {
    std::vector<std::string> names;
    std::vector<Bytes> data;
};

// The archive most tests use: duplicate names in different case, an empty
// entry, an empty name, and entries long enough to span many groups.
Fixture standardFixture() {
    Fixture f;
    // Tests address these entries by position, so the order matters: 1 and 3 are equal when case
    // is ignored, 2 has no data and 4 has no name. Append new entries at the end, and adjust the
    // counts in the tests that load them all.
    f.names = {"font2.tga", "earth.glo", "empty.pth", "Earth.GLO", "", "land.pth"};
    f.data = {mixedBytes(5000, 1), mixedBytes(20000, 2), Bytes(), textBytes("second earth"), textBytes("nameless"),
              mixedBytes(300, 3)};
    return f;
}

std::string writeFixture(const Fixture& fx, const char* fileName) {
    std::string path = tempPath(fileName);
    // The inputs only point into the fixture's strings and byte vectors, so the fixture must stay
    // alive and unchanged until writeArchive returns.
    std::vector<ArchiveInput> in;
    for (size_t i = 0; i < fx.names.size(); i++)
        in.push_back({fx.names[i].c_str(), fx.data[i].data(), (uint32_t)fx.data[i].size()});
    EXPECT_EQ(writeArchive(path.c_str(), in.data(), (int)in.size()), 0);
    return path;
}

// Decodes one entry in reads of `piece` bytes. The piece must be 1 to 4096: more would overrun the
// buffer, and 0 would never satisfy the end test below. A refused open and an empty entry both
// give an empty result.
Bytes readEntry(Archive& a, int index, unsigned piece) {
    LzssStream* s = a.openEntry(index);
    Bytes out;
    if (!s) return out;
    uint8_t buf[4096];
    for (;;) {
        int got = s->read(buf, piece);
        out.insert(out.end(), buf, buf + got);
        // A read shorter than asked marks the end. For 5000 bytes in pieces of 4096 the reads give
        // 4096 and 904; when the size is a multiple of the piece, one more read returning 0 ends
        // the loop.
        if (got < (int)piece) break;
    }
    // Without this the archive would refuse to open a different entry on the next call.
    a.closeEntry();
    return out;
}

// The load and free callbacks receive no user pointer, so they count in globals. A test that
// checks the counts has to reset them first.
int loadCalls = 0, freeCalls = 0;
void countingLoad(ArchiveEntry* entry, LzssStream* stream) {
    loadCalls++;
    loadRawEntry(entry, stream);
}
void countingFree(ArchiveEntry* entry) {
    freeCalls++;
    freeRawEntry(entry);
}

}  // namespace

TEST(Archive, WriterLaysOutHeaderDirectoryNamesAndStreams) {
    std::string path = tempPath("layout.mdf");
    // The first stream starts after the header, three 8-byte records and the length-prefixed
    // names: 6 + 24 + (7 + 1 + 2) = 40. "abab" takes five bytes, which puts the other two at 45;
    // the empty entry takes no room, so both share that offset. The twenty x's become a literal, a
    // match of 18 and a literal.
    ArchiveInput in[] = {{"ab.txt", "abab", 4}, {"", nullptr, 0}, {"x", "xxxxxxxxxxxxxxxxxxxx", 20}};
    ASSERT_EQ(writeArchive(path.c_str(), in, 3), 0);
    // Streams: "abab" -> 0F 61 62 61 62; empty -> nothing; 20 x 'x' -> 05 78 EE FF 78.
    const uint8_t expect[] = {
        'M', 'D', 'F', '#', 3, 0,                                  // header
        40, 0, 0, 0, 4, 0, 0, 0,                                   // ab.txt at 40, 4 bytes
        45, 0, 0, 0, 0, 0, 0, 0,                                   // empty at 45
        45, 0, 0, 0, 20, 0, 0, 0,                                  // x at 45, 20 bytes
        6, 'a', 'b', '.', 't', 'x', 't', 0, 1, 'x',               // names
        0x0F, 'a', 'b', 'a', 'b', 0x05, 'x', 0xEE, 0xFF, 'x'};  // streams
    EXPECT_EQ(readFile(path), Bytes(expect, expect + sizeof expect));
}

TEST(Archive, WriterRefusesBadInput) {
    std::string path = tempPath("bad.mdf");
    // A name's length is stored in one byte, so 255 is the longest that fits and 256 is one too
    // many.
    std::string longName(256, 'n');
    ArchiveInput tooLong[] = {{longName.c_str(), "a", 1}};
    ArchiveInput noName[] = {{nullptr, "a", 1}};
    // Null data is refused here because the size is 5; the layout test passes null with size 0 and
    // that is accepted.
    ArchiveInput noData[] = {{"a", nullptr, 5}};
    EXPECT_EQ(writeArchive(path.c_str(), tooLong, 1), 1);
    EXPECT_EQ(writeArchive(path.c_str(), noName, 1), 1);
    EXPECT_EQ(writeArchive(path.c_str(), noData, 1), 1);
    // With a count of 0 the call is refused for having no entries, whatever the array holds.
    EXPECT_EQ(writeArchive(path.c_str(), noData, 0), 1);
    ArchiveInput fine[] = {{"a", "a", 1}};
    // The result tells the causes apart: 1 for input that cannot be written, -1 for a file that
    // cannot be created.
    EXPECT_EQ(writeArchive("/nonexistent/dir/x.mdf", fine, 1), -1);
    // The refused calls must not leave a partly written archive at the path.
    EXPECT_TRUE(readFile(path).empty());
}

TEST(Archive, OpensTheDirectoryAndReadsEveryEntryInAnyPieces) {
    Fixture fx = standardFixture();
    std::string path = writeFixture(fx, "standard.mdf");
    Archive a;
    ASSERT_EQ(a.open(path.c_str(), false, nullptr, nullptr), 0);
    ASSERT_EQ(a.count, (int)fx.names.size());
    EXPECT_EQ(a.openEntryIndex, -1);
    // Null callbacks select the raw load and free functions.
    EXPECT_EQ(a.loadFn, &loadRawEntry);
    EXPECT_EQ(a.freeFn, &freeRawEntry);
    for (int i = 0; i < a.count; i++) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(a.entries[i].name, fx.names[i].c_str());
        EXPECT_EQ(a.entries[i].size, fx.data[i].size());
        EXPECT_EQ(a.entries[i].data, nullptr);
        // 4096 fills the helper's buffer, 1 stops after each byte, 7 cuts across flag groups and
        // matches, and 18 is the length of the match in the layout test. A decoder that loses its
        // place between calls would differ in one of them.
        for (unsigned piece : {4096u, 1u, 7u, 18u})
            EXPECT_EQ(readEntry(a, i, piece), fx.data[i]) << "pieces of " << piece;
    }
}

// An archive the caller opened itself (here, bytes in memory) reads like the
// same archive opened by name; the archive takes the file over, also when it
// refuses it; a stream that cannot seek cannot be an archive.
TEST(Archive, OpensAFileTheCallerOpened) {
    Fixture fx = standardFixture();
    // The memory stream reads straight from this vector, so it must outlive the open archive and
    // must not be resized.
    Bytes bytes = readFile(writeFixture(fx, "memory.mdf"));
    Archive a;
    ASSERT_EQ(a.open(fmemopen(bytes.data(), bytes.size(), "rb"), "memory.mdf", false, nullptr, nullptr), 0);
    ASSERT_EQ(a.count, (int)fx.names.size());
    for (int i = 0; i < a.count; i++) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(a.entries[i].name, fx.names[i].c_str());
        EXPECT_EQ(readEntry(a, i, 7), fx.data[i]);
    }
    EXPECT_EQ(a.find("EARTH.glo"), 1);
    a.close();

    // The length is the stream's, not its buffer's: a directory that only
    // fits in the bytes after the stream's end is refused.
    Bytes good = {'M', 'D', 'F', '#', 1, 0, 16, 0, 0, 0, 4, 0, 0, 0, 1, 'a', 0x0F, 'a', 'b', 'a', 'b'};
    ASSERT_EQ(a.open(fmemopen(good.data(), good.size(), "rb"), "good", false, nullptr, nullptr), 0);
    EXPECT_EQ(readEntry(a, 0, 3), textBytes("abab"));
    // Sixteen bytes hold the whole directory (6 + 8 + 2), but the record's offset 16 is then the
    // end of the stream while 4 bytes remain to be decoded.
    EXPECT_EQ(a.open(fmemopen(good.data(), 16, "rb"), "cut", false, nullptr, nullptr), 1);
    EXPECT_FALSE(a.isOpen());
    // Five bytes are one short of the header.
    EXPECT_EQ(a.open(fmemopen(good.data(), 5, "rb"), "short", false, nullptr, nullptr), 1);

    // -1 means there is no usable file, as opposed to 1 for a file whose content is refused.
    EXPECT_EQ(a.open((FILE*)nullptr, "none", false, nullptr, nullptr), -1);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], good.data(), good.size()), (ssize_t)good.size());
    // With the write end closed, a reader gets the 21 bytes and then end of file instead of
    // waiting for more.
    close(ends[1]);
    EXPECT_EQ(a.open(fdopen(ends[0], "rb"), "pipe", false, nullptr, nullptr), -1);
    EXPECT_FALSE(a.isOpen());
    // The FILE made by fdopen owns the descriptor, so F_GETFD failing shows that the archive
    // closed the stream it refused.
    EXPECT_EQ(fcntl(ends[0], F_GETFD), -1) << "the refused pipe was closed";
}

TEST(Archive, FindIgnoresCaseAndTakesTheFirstOfEqualNames) {
    Fixture fx = standardFixture();
    std::string path = writeFixture(fx, "find.mdf");
    Archive a;
    EXPECT_EQ(a.find("font2.tga"), -1) << "closed archive";
    ASSERT_EQ(a.open(path.c_str(), false, nullptr, nullptr), 0);
    // The empty string is an ordinary name and finds entry 4. The last three names differ from a
    // stored one by a missing or an extra character, so a comparison that stops at the shorter
    // length would wrongly match them.
    struct Case {
        const char* name;
        int index;
    } cases[] = {{"FONT2.TGA", 0}, {"font2.tga", 0}, {"Font2.Tga", 0}, {"EARTH.glo", 1}, {"earth.glo", 1},
                 {"", 4},          {"land.pth", 5},  {"land.pt", -1},  {"land.pthx", -1}, {"font2.tga ", -1}};
    for (const Case& c : cases) EXPECT_EQ(a.find(c.name), c.index) << c.name;
    EXPECT_EQ(a.openEntryByName("missing.glo"), nullptr);
    EXPECT_EQ(a.openEntryIndex, -1);
}

// Case folding covers the whole alphabet, first and last letters included,
// and nothing beyond it: '@' and '[' sit just before 'A' and after 'Z', '`'
// and '{' around 'a'..'z'.
TEST(Archive, FindFoldsEveryLetterAndNothingElse) {
    Fixture fx;
    // The letter names take indices 0 to 25 in alphabetical order, which lets the loop below use
    // the letter's number as the expected index; "@.tga" and "[.tga" follow at 26 and 27.
    for (char c = 'a'; c <= 'z'; c++) {
        fx.names.push_back(std::string("tex_") + c + ".bmp");
        fx.data.push_back(textBytes("x"));
    }
    for (const char* name : {"@.tga", "[.tga"}) {
        fx.names.push_back(name);
        fx.data.push_back(textBytes("y"));
    }
    std::string path = writeFixture(fx, "letters.mdf");
    Archive a;
    ASSERT_EQ(a.open(path.c_str(), false, nullptr, nullptr), 0);
    for (int i = 0; i < 26; i++) {
        std::string upper = std::string("TEX_") + (char)('A' + i) + ".BMP";
        EXPECT_EQ(a.find(upper.c_str()), i) << upper;
        EXPECT_EQ(a.find(fx.names[i].c_str()), i) << fx.names[i];
    }
    // In ASCII '`' is '@' with bit 0x20 set, and '{' is '[' with the same bit. Folding by setting
    // that bit on every character would find 26 and 27 here.
    EXPECT_EQ(a.find("`.tga"), -1);
    EXPECT_EQ(a.find("{.tga"), -1);
    EXPECT_EQ(a.find("@.TGA"), 26);
    EXPECT_EQ(a.find("[.TGA"), 27);
}

TEST(Archive, OneEntryAtATime) {
    Fixture fx = standardFixture();
    std::string path = writeFixture(fx, "protocol.mdf");
    Archive a;
    EXPECT_EQ(a.openEntry(0), nullptr) << "closed archive";
    ASSERT_EQ(a.open(path.c_str(), false, nullptr, nullptr), 0);
    EXPECT_EQ(a.closeEntry(), 1) << "nothing open";
    EXPECT_EQ(a.openEntryIndex, -1);
    EXPECT_EQ(a.openEntry(-1), nullptr);
    EXPECT_EQ(a.openEntry(a.count), nullptr);

    LzssStream* s = a.openEntryByName("EARTH.GLO");
    ASSERT_NE(s, nullptr);
    // Entries 1 and 3 both match the name, and the first one wins.
    EXPECT_EQ(a.openEntryIndex, 1);
    uint8_t head[10];
    ASSERT_EQ(s->read(head, 10), 10);
    EXPECT_EQ(a.openEntry(0), nullptr) << "another entry is in use";
    EXPECT_EQ(a.loadEntry(0), nullptr) << "loading needs the stream too";
    EXPECT_EQ(a.entries[0].data, nullptr);
    // Asking again for the entry in use hands back the running stream at its current position, so
    // the next read must yield bytes 10 to 19.
    EXPECT_EQ(a.openEntry(1), s) << "same entry: same stream";
    uint8_t next[10];
    ASSERT_EQ(s->read(next, 10), 10);
    EXPECT_EQ(Bytes(next, next + 10), Bytes(fx.data[1].begin() + 10, fx.data[1].begin() + 20)) << "not rewound";
    EXPECT_EQ(a.closeEntry(), 0);
    EXPECT_EQ(a.closeEntry(), 1);
    EXPECT_NE(a.openEntry(0), nullptr);
    EXPECT_EQ(a.openEntryIndex, 0);
    a.close();
    EXPECT_FALSE(a.isOpen()) << "closing with an entry in use closes the entry first";
    EXPECT_FALSE(a.stream.isOpen());
}

TEST(Archive, EntryReadsStopAtTheEntrysSize) {
    Fixture fx = standardFixture();
    std::string path = writeFixture(fx, "clamp.mdf");
    Archive a;
    ASSERT_EQ(a.open(path.c_str(), false, nullptr, nullptr), 0);
    LzssStream* s = a.openEntry(5);  // land.pth, 300 bytes, the last stream
    ASSERT_NE(s, nullptr);
    Bytes buf(1000, 0);
    // The caller asks for 1000, but the entry's size of 300 limits the read.
    EXPECT_EQ(s->read(buf.data(), 1000), 300);
    EXPECT_EQ(s->getByte(), -1);
    EXPECT_EQ(s->read(buf.data(), 1), 0);
    a.closeEntry();
    s = a.openEntry(0);  // font2.tga, followed by another entry's stream
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->read(buf.data(), 999), 999);
    Bytes rest(5000, 0);
    // 999 bytes are gone, so 4001 remain. The limit has to hold across calls; otherwise decoding
    // would run on into the stream of the next entry.
    EXPECT_EQ(s->read(rest.data(), 5000), 5000 - 999);
    EXPECT_EQ(s->getByte(), -1);
    a.closeEntry();
    // A non-null stream therefore does not promise any data.
    s = a.openEntry(2);  // empty entry: the stream opens but yields nothing
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getByte(), -1);
    a.closeEntry();
}

TEST(Archive, LoadEntryDecodesOnceAndNeverLoadsEmptyEntries) {
    Fixture fx = standardFixture();
    std::string path = writeFixture(fx, "load.mdf");
    Archive a;
    loadCalls = freeCalls = 0;
    ASSERT_EQ(a.open(path.c_str(), false, countingLoad, countingFree), 0);
    EXPECT_EQ(loadCalls, 0) << "no preload";
    void* d = a.loadEntry(1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::memcmp(d, fx.data[1].data(), fx.data[1].size()), 0);
    EXPECT_EQ(a.loadEntry(1), d);
    EXPECT_EQ(loadCalls, 1) << "loaded at most once";
    EXPECT_EQ(a.openEntryIndex, -1) << "entry closed after loading";
    EXPECT_EQ(a.loadEntry(2), nullptr) << "empty entry";
    EXPECT_EQ(a.entries[2].data, nullptr);
    EXPECT_EQ(a.loadEntry(-1), nullptr);
    EXPECT_EQ(a.loadEntry(99), nullptr);
    // The empty entry and the two indices out of range never reached the load callback.
    EXPECT_EQ(loadCalls, 1);

    // Re-opening frees everything the previous archive held.
    ASSERT_EQ(a.open(path.c_str(), true, countingLoad, countingFree), 0);
    // Only entry 1 had been loaded from the previous archive, so there is one block to free.
    EXPECT_EQ(freeCalls, 1);
    EXPECT_EQ(loadCalls, 1 + 5) << "preload: every non-empty entry";
    for (int i = 0; i < a.count; i++) EXPECT_EQ(a.entries[i].data != nullptr, !fx.data[i].empty()) << i;
    a.close();
    EXPECT_EQ(freeCalls, 1 + 5);
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.entries, nullptr);
    EXPECT_EQ(a.loadEntry(0), nullptr) << "closed";
}

TEST(Archive, OpenRefusesFilesThatAreNoArchive) {
    Archive a;
    EXPECT_EQ(a.open(tempPath("missing.mdf").c_str(), false, nullptr, nullptr), -1);
    EXPECT_FALSE(a.isOpen());
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty file", Bytes()},
        {"wrong magic", Bytes{'M', 'D', 'F', '$', 1, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"no entries", Bytes{'M', 'D', 'F', '#', 0, 0}},
        {"short header", Bytes{'M', 'D', 'F', '#', 1}},
    };
    for (const Case& c : cases) {
        std::string path = tempPath("notarchive.mdf");
        writeFile(path, c.bytes);
        EXPECT_EQ(a.open(path.c_str(), false, nullptr, nullptr), 1) << c.what;
        EXPECT_FALSE(a.isOpen()) << c.what;
        EXPECT_EQ(a.count, 0);
    }
}

TEST(Archive, OpenRefusesDamagedDirectories) {
    // One entry "a" holding "abab": 6 + 8 + 2 bytes of directory, 5 of data.
    Bytes good = {'M', 'D', 'F', '#', 1, 0, 16, 0, 0, 0, 4, 0, 0, 0, 1, 'a', 0x0F, 'a', 'b', 'a', 'b'};
    struct Case {
        const char* what;
        // In the sound file bytes 4-5 are the count, 6-9 the offset, 10-13 the size, 14 the name
        // length and 15 the name, all low byte first. Setting byte 12 to 0x10, for instance,
        // claims 0x100004 bytes from a five-byte stream.
        int at;        // byte to patch, or -1
        uint8_t value;
        size_t keep;   // bytes kept
        int result;
    } cases[] = {
        {"sound", -1, 0, good.size(), 0},
        {"count runs the records past the end", 4, 9, good.size(), 1},
        {"count of 65535", 5, 0xFF, good.size(), 1},
        {"records cut short", -1, 0, 10, 1},
        {"name length byte missing", -1, 0, 14, 1},
        {"name runs past the end", 14, 200, good.size(), 1},
        {"offset past the end", 6, 100, good.size(), 1},
        {"offset at the end with data to decode", 6, 21, good.size(), 1},
        {"huge offset", 9, 0x7F, good.size(), 1},
        {"size no stream this short can decode to", 12, 0x10, good.size(), 1},
    };
    Archive a;
    for (const Case& c : cases) {
        // The cut comes before the patch, so a patched position must lie below `keep`; the patched
        // cases keep the whole file.
        Bytes b(good.begin(), good.begin() + c.keep);
        if (c.at >= 0) b[c.at] = c.value;
        std::string path = tempPath("damaged.mdf");
        writeFile(path, b);
        EXPECT_EQ(a.open(path.c_str(), false, nullptr, nullptr), c.result) << c.what;
        EXPECT_EQ(a.isOpen(), c.result == 0) << c.what;
        if (c.result == 0) {
            // Both calls return the same pointer, since the second finds the entry already loaded,
            // so the two ends belong to one block.
            EXPECT_EQ(Bytes((uint8_t*)a.loadEntry(0), (uint8_t*)a.loadEntry(0) + 4), textBytes("abab"));
        }
    }
    // An empty entry may sit right at the end of the file.
    Bytes emptyAtEnd = {'M', 'D', 'F', '#', 1, 0, 16, 0, 0, 0, 0, 0, 0, 0, 1, 'e'};
    std::string path = tempPath("emptyatend.mdf");
    writeFile(path, emptyAtEnd);
    // Offset 16 equals the file's length, which is accepted only because the size is 0; the table
    // above has the same situation with data to decode, and it is refused.
    EXPECT_EQ(a.open(path.c_str(), false, nullptr, nullptr), 0);
}

TEST(Archive, EveryTruncationOrCorruptionIsSurvived) {
    Fixture fx = standardFixture();
    Bytes whole = readFile(writeFixture(fx, "whole.mdf"));
    std::string path = tempPath("cut.mdf");
    Archive a;
    std::mt19937 rng(17);
    // The fixture's directory ends at 6 + 48 + 50 = 104, so steps of one up to 120 try each cut
    // inside it. Beyond that the cuts fall in the streams, and steps of 97 keep the test short.
    for (size_t keep = 0; keep <= whole.size(); keep += (keep < 120 ? 1 : 97)) {
        // Variant 0 is only cut; variant 1 also has eight bytes overwritten at random places. The
        // fixed seed makes a failure repeatable, and an empty file is left alone because the
        // position is taken modulo its size.
        for (int variant = 0; variant < 2; variant++) {
            Bytes b(whole.begin(), whole.begin() + keep);
            if (variant == 1 && !b.empty()) {
                for (int k = 0; k < 8; k++) b[rng() % b.size()] = (uint8_t)rng();
            }
            writeFile(path, b);
            // Preloading runs the raw loader over the damaged streams as well, before the loop
            // below decodes them byte by byte.
            int r = a.open(path.c_str(), true, nullptr, nullptr);
            ASSERT_TRUE(r == 0 || r == 1) << keep;
            if (r == 1) {
                EXPECT_FALSE(a.isOpen());
                continue;
            }
            // Whatever opened decodes without leaving its entries.
            for (int i = 0; i < a.count; i++) {
                LzssStream* s = a.openEntry(i);
                ASSERT_NE(s, nullptr);
                uint32_t n = 0;
                while (s->getByte() >= 0) n++;
                // Damage may end a stream early, so fewer bytes than the recorded size are fine,
                // but never more.
                EXPECT_LE(n, a.entries[i].size);
                a.closeEntry();
            }
        }
    }
    a.close();
}

TEST(Archive, RawEntryOfAShortStreamIsZeroFilled) {
    // "abab" claimed to decode to 12 bytes: the stream ends after 4.
    Bytes b = {'M', 'D', 'F', '#', 1, 0, 16, 0, 0, 0, 12, 0, 0, 0, 1, 'a', 0x0F, 'a', 'b', 'a', 'b'};
    std::string path = tempPath("short.mdf");
    writeFile(path, b);
    Archive a;
    // Opening succeeds: 12 bytes from a five-byte stream is not ruled out by the size check, so
    // the shortfall only shows when the entry is decoded. Preloading fills `data` without a call
    // to loadEntry.
    ASSERT_EQ(a.open(path.c_str(), true, nullptr, nullptr), 0);
    const uint8_t* d = (const uint8_t*)a.entries[0].data;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Bytes(d, d + 12), (Bytes{'a', 'b', 'a', 'b', 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(Archive, RegistryPointersAndClosedTextureArchive) {
    // These checks rely on no earlier test in the process leaving a pointer set, which is also why
    // the test puts both back to null at its end.
    EXPECT_EQ(activeObjectPack, nullptr);
    EXPECT_EQ(activeTexturePack, nullptr);
    setActiveObjectPack(&ObjectPack);
    setActiveTexturePack(&TexturePack);
    EXPECT_EQ(activeObjectPack, &ObjectPack);
    EXPECT_EQ(activeTexturePack, &TexturePack);
    EXPECT_FALSE(TexturePack.isOpen());
    // A closed texture archive answers 0 for a name and for an index alike.
    EXPECT_EQ(TexturePack.getTexture(ASSET_FONT), 0u);
    EXPECT_EQ(TexturePack.getTexture(0), 0u);
    EXPECT_EQ(ObjectPack.openEntryByName(ASSET_EARTH), nullptr);
    setActiveObjectPack(nullptr);
    setActiveTexturePack(nullptr);
}
