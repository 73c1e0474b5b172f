// Shared helpers of the fuzz targets: a private scratch folder per process,
// whole-file writes, and the wrapping of raw bytes into an archive entry so a
// loader reads them exactly as the program does (directory, LZSS stream
// capped at the entry's size, closeEntry).
//
// FUZZ_CHECK is the targets' own oracle: a failed check aborts, which
// libFuzzer reports as a crash with the input that caused it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(cond)                                                                   \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)

// A folder of this process's own under $TMPDIR (else /dev/shm, else /tmp),
// made on first use and removed at exit.
const std::string& fuzzDir();
// fuzzDir()/name
std::string fuzzPath(const char* name);
// Replaces the file with the bytes; aborts when it cannot (the disk is full:
// no run would mean anything).
void writeWhole(const std::string& path, const uint8_t* data, size_t size);
// Writes an archive of one entry called entryName holding the bytes.
void writeOneEntryArchive(const std::string& path, const char* entryName, const uint8_t* data, size_t size);
