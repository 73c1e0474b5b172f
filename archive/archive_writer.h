// Writing resource archives ("MDF#", layout in archive/archive.h).
//
// The running program never writes archives; the content generator and the
// mdf tool do, through this one function. Every entry becomes one fresh LZSS
// stream (archive/lzss.h, write mode), in the order given; the directory
// records point at the streams.
#pragma once

#include <cstdint>

struct ArchiveInput {
    const char* name;  // stored as given: 0..255 bytes, no terminating zero in the file
    const void* data;  // size bytes (may be null when size is 0)
    uint32_t size;
};

// Writes count (1..65535) entries to path, replacing the file. Returns 0 on
// success, -1 when the file cannot be created or written, 1 for bad input
// (count out of range, null or over-long name, null data with a size); on
// failure no partial file is left behind.
int writeArchive(const char* path, const ArchiveInput* entries, int count);
