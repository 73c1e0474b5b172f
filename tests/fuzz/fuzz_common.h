// Shared helpers of the fuzz targets. Every input stays in memory: readers
// get a FILE from fmemopen (archives, and loose model, path and skeleton
// files through the loaders' FILE entry points), the image readers' file
// road (which asks the system for the file's size) a FILE over a memory file
// (memfd) of this process, and the music loader, which only opens a file by
// its name, that memory file's name. No input ever touches a file system.
//
// Raw bytes are wrapped into an archive entry the way the program meets them
// (directory, LZSS stream capped at the entry's size): the stream holds the
// bytes as literals, which decode to exactly those bytes.
//
// FUZZ_CHECK is the targets' own oracle: a failed check aborts, which
// libFuzzer reports as a crash with the input that caused it. While
// fuzzing, stderr is fully buffered (see fuzz_common.cpp); a failed check
// flushes it first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#define FUZZ_CHECK(cond)                                                                   \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::fflush(stderr);                                                           \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)

// A file in memory with a name that fopen takes (/proc/self/fd/N). Made once
// per process and rewritten for every input.
class MemoryFile {
public:
    explicit MemoryFile(const char* label);
    // The file now holds exactly these bytes.
    void set(const uint8_t* data, size_t size);
    void set(const std::vector<uint8_t>& bytes) { set(bytes.data(), bytes.size()); }
    const char* path() const { return name.c_str(); }
    // One FILE over the file, kept open, at its start: for readers that take
    // an open file and ask the system for its size. Not to be closed.
    FILE* rewound();

private:
    int fd;
    std::string name;
    FILE* file = nullptr;
};

// A read-only FILE over the bytes (an empty buffer gives a stream at its end),
// seekable, with no file descriptor; fclose it, or hand it to a reader that
// takes over the file. The bytes must stay until it is closed.
FILE* openMemory(const uint8_t* data, size_t size);

// The bytes as an LZSS stream of literals only: flag byte 0xFF, then up to
// eight bytes, group after group.
void literalStream(std::vector<uint8_t>& out, const uint8_t* data, size_t size);

// An archive of one entry called entryName holding the bytes.
void oneEntryArchive(std::vector<uint8_t>& out, const char* entryName, const uint8_t* data, size_t size);
