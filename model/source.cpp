/*
 * Gives the loaders one way to read bytes, whether they come from a loose file or from an archive
 * entry. Opening fills a ByteSource, and the typed readers all pass through readSource, which
 * charges each read against the shared remaining count. readPointLists builds on them and tests
 * each count against remaining before allocating for it. It does not close the source, so its
 * caller must call closeSource on success and on failure.
 */
#include "model/source.h"

#include <cstring>
#include <new>

#include "archive/archive.h"
#include "archive/lzss.h"
#include "math/vec.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "point lists are read as little-endian floats");
// Points are read straight from the file into Vec3 arrays at 12 bytes each; padding would shift
// every point after the first.
static_assert(sizeof(Vec3) == 12, "packed Vec3");

// Clearing the source first means a failed open leaves one that closeSource can take without
// effect.
int openSource(ByteSource& source, const char* name, Archive* archive) {
    std::memset(&source, 0, sizeof source);
    if (archive) {
        LzssStream* stream = archive->openEntryByName(name);
        if (!stream) return -1;
        source.archive = archive;
        source.stream = stream;
        source.remaining = archive->entries[archive->openEntryIndex].size;
        return 0;
    }
    return openSourceFile(source, std::fopen(name, "rb"));
}

int openSourceFile(ByteSource& source, FILE* file) {
    std::memset(&source, 0, sizeof source);
    if (!file) return -1;
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
    if (length < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return -1;
    }
    source.file = file;
    source.remaining = (uint64_t)length;
    return 0;
}

// archive decides the route; when it is set, file is neither read nor closed.
int openLoadSource(ByteSource& source, const char* kind, const char* name, Archive* archive, FILE* file) {
    int opened = archive ? openSource(source, name, archive) : openSourceFile(source, file);
    if (opened != 0) std::fprintf(stderr, "%s: cannot open %s: %s\n", kind, archive ? "archive entry" : "file", name);
    return opened;
}

bool sourceFits(const ByteSource& source, uint64_t n) { return n <= source.remaining; }

// A refused read changes neither the buffer nor remaining. An accepted one takes off the full n
// even if the data ended early, so later size checks follow the declared length.
bool readSource(ByteSource& source, void* buffer, uint64_t n) {
    if (n > source.remaining) return false;
    uint8_t* out = (uint8_t*)buffer;
    uint64_t done = 0;
    while (done < n) {
        uint64_t chunk = n - done;
        // Keeps each request within the int that the stream's read returns; 2.5 GiB goes as 1, 1
        // and 0.5.
        if (chunk > (1u << 30)) chunk = 1u << 30;
        uint64_t got;
        if (source.stream) {
            int r = source.stream->read(out + done, (unsigned)chunk);
            got = r > 0 ? (uint64_t)r : 0;
        } else {
            got = std::fread(out + done, 1, (size_t)chunk, source.file);
        }
        done += got;
        // A short chunk means the end or an error. Without this exit, a stream that keeps
        // returning 0 would loop forever.
        if (got < chunk) break;
    }
    // A stream that ends early leaves zeros, never unset bytes.
    if (done < n) std::memset(out + done, 0, (size_t)(n - done));
    source.remaining -= n;
    return true;
}

// The bytes 2C 01 00 00 give 300. On failure value is left as it was.
bool readSourceU32(ByteSource& source, uint32_t& value) {
    uint8_t b[4];
    if (!readSource(source, b, 4)) return false;
    value = (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
    return true;
}

bool readSourceI32(ByteSource& source, int32_t& value) {
    uint32_t u;
    if (!readSourceU32(source, u)) return false;
    std::memcpy(&value, &u, 4);
    return true;
}

bool readSourceF32(ByteSource& source, float& value) {
    uint32_t u;
    if (!readSourceU32(source, u)) return false;
    std::memcpy(&value, &u, 4);
    return true;
}

// The stream is borrowed, so only the archive entry is closed. Clearing the fields makes a second
// call do nothing.
void closeSource(ByteSource& source) {
    if (source.archive) source.archive->closeEntry();
    if (source.file) std::fclose(source.file);
    std::memset(&source, 0, sizeof source);
}

// The outputs are set to empty first and filled only at the end, so a failure never exposes a
// partial result.
int readPointLists(ByteSource& source, PointList*& lists, uint32_t& listCount) {
    lists = nullptr;
    listCount = 0;
    uint32_t count = 0;
    if (!readSourceU32(source, count)) return 1;
    // Each list needs at least its own 4-byte count, so 100 remaining bytes allow at most 25
    // lists.
    if (!sourceFits(source, (uint64_t)count * 4)) return 1;
    if (count == 0) return 0;
    PointList* result = new (std::nothrow) PointList[count];
    if (!result) return 1;
    std::memset(result, 0, sizeof(PointList) * count);
    for (uint32_t i = 0; i < count; i++) {
        uint32_t n = 0;
        // The fit is tested after the count itself has been read. The product needs 64 bits:
        // 400,000,000 points are 4,800,000,000 bytes, which would wrap to 505,032,704 in 32.
        bool ok = readSourceU32(source, n) && sourceFits(source, (uint64_t)n * 12);
        Vec3* points = nullptr;
        if (ok && n > 0) {
            points = new (std::nothrow) Vec3[n];
            ok = points != nullptr;
        }
        if (!ok) {
            // Only lists before i own points; the current pointer is null whenever ok is false.
            for (uint32_t j = 0; j < i; j++) delete[] result[j].points;
            delete[] result;
            return 1;
        }
        // The size was checked above, so the result needs no test. For n = 0 nothing is read and
        // the null pointer is not touched.
        readSource(source, points, (uint64_t)n * 12);
        result[i].count = n;
        result[i].points = points;
    }
    lists = result;
    listCount = count;
    return 0;
}
