// Archive writer: header, directory, names, then one LZSS stream per entry.
// The directory is written twice: first as a placeholder of the right size,
// then, once every stream's offset is known, over it.
#include "archive/archive_writer.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "archive/lzss.h"

namespace {

// Low byte first: a count of 300 (0x012C) goes out as 2C 01.
void putU16(FILE* f, uint32_t v) {
    std::fputc((int)(v & 0xFF), f);
    std::fputc((int)((v >> 8) & 0xFF), f);
}

void putU32(FILE* f, uint32_t v) {
    for (int i = 0; i < 4; i++) std::fputc((int)((v >> (8 * i)) & 0xFF), f);
}

// Writes exactly 8 bytes per entry whatever the offsets hold, so the second pass covers the first
// without touching the names behind it.
void writeDirectory(FILE* f, const std::vector<uint32_t>& offsets, const ArchiveInput* entries, int count) {
    for (int i = 0; i < count; i++) {
        putU32(f, offsets[i]);
        putU32(f, entries[i].size);
    }
}

// Closes the file before removing it. f is null when the caller's fclose has already been tried,
// as a FILE must not be closed twice.
int fail(FILE* f, const char* path, const char* what) {
    std::fprintf(stderr, "archive: %s: %s\n", what, path);
    if (f) std::fclose(f);
    std::remove(path);
    return -1;
}

}  // namespace

int writeArchive(const char* path, const ArchiveInput* entries, int count) {
    if (!path || !entries || count < 1 || count > 65535) {
        std::fprintf(stderr, "archive: bad entry count for writing: %s\n", path ? path : "(null)");
        return 1;
    }
    // All entries are checked before fopen truncates the path, so bad input leaves an existing
    // file as it was. 255 is the longest name its single length byte can describe.
    for (int i = 0; i < count; i++) {
        if (!entries[i].name || std::strlen(entries[i].name) > 255 || (!entries[i].data && entries[i].size)) {
            std::fprintf(stderr, "archive: bad entry %d for writing: %s\n", i, path);
            return 1;
        }
    }

    FILE* f = std::fopen(path, "wb");
    if (!f) {
        std::fprintf(stderr, "archive: cannot create: %s\n", path);
        return -1;
    }
    std::fwrite("MDF#", 1, 4, f);
    putU16(f, (uint32_t)count);
    std::vector<uint32_t> offsets(count, 0);
    writeDirectory(f, offsets, entries, count);
    for (int i = 0; i < count; i++) {
        size_t len = std::strlen(entries[i].name);
        std::fputc((int)len, f);
        std::fwrite(entries[i].name, 1, len, f);
    }

    LzssStream stream;
    for (int i = 0; i < count; i++) {
        long at = std::ftell(f);
        // Limits where a stream starts, so that the offset stays positive in the reader's cast to
        // long even where long has 32 bits.
        if (at < 0 || at >= 0x7FFFFFFFL) return fail(f, path, "archive too large");
        offsets[i] = (uint32_t)at;
        // Attaching resets the codec, so no entry refers back to another's bytes.
        stream.attach(f, 'w');
        // write takes an unsigned count; feed big entries in slices.
        const uint8_t* data = (const uint8_t*)entries[i].data;
        uint32_t left = entries[i].size;
        // The encoder keeps its state between slices, so they form one stream. An empty entry
        // skips the loop and adds no bytes, sharing its offset with the next entry.
        while (left > 0) {
            unsigned piece = left > (1u << 30) ? (1u << 30) : left;
            stream.write(data, piece);
            data += piece;
            left -= piece;
        }
        // Encodes the look-ahead still held and writes the last partial group, so it must come
        // before the next ftell; f stays open because it was attached.
        stream.close();
    }

    // Position 6 is just behind the 4-byte mark and the 2-byte count.
    if (std::fseek(f, 6, SEEK_SET) != 0) return fail(f, path, "cannot write");
    writeDirectory(f, offsets, entries, count);
    // The error flag is sticky, so one test covers the earlier writes, whose results are not
    // looked at. fclose can still fail while flushing its buffer.
    if (std::ferror(f)) return fail(f, path, "cannot write");
    if (std::fclose(f) != 0) return fail(nullptr, path, "cannot write");
    return 0;
}
