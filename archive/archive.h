// Resource archives ("MDF#") and the resource registry.
//
// Layout (little-endian): "MDF#", u16 entry count n >= 1; n directory
// records {u32 data offset, u32 decoded size}; n names {u8 length, bytes};
// then the entries' LZSS streams (archive/lzss.h), each started fresh.
//
// An Archive keeps the directory in memory and hands out its one LzssStream
// positioned at an entry (openEntry .. closeEntry); at most one entry is in
// use at a time. Load callbacks turn entries into data kept until close
// (the texture archive of gfx/texture_archive.h makes a GL texture of every
// image entry).
//
// Streaming protocol for loaders: if activeObjectPack is null read the loose
// file; else openEntryByName (null: fail as for a missing file), read at most
// the entry's size through the stream, and closeEntry on every path.
#pragma once

#include <cstdint>
#include <cstdio>

#include "archive/lzss.h"

struct ArchiveEntry {
    char* name;       // NUL-terminated, owned by the archive
    uint32_t offset;  // absolute position of the compressed stream
    uint32_t size;    // decoded size in bytes
    void* data;       // what the load callback produced; null until loaded
};

typedef void (*EntryLoadFn)(ArchiveEntry* entry, LzssStream* stream);
typedef void (*EntryFreeFn)(ArchiveEntry* entry);

class Archive {
public:
    Archive();
    ~Archive();

    // 0 on success, -1 when the file cannot be opened (or cannot seek), 1
    // when it is not an archive. Null callbacks install loadRawEntry /
    // freeRawEntry.
    int open(const char* fileName, bool preload, EntryLoadFn loadFn, EntryFreeFn freeFn);
    // The same on a file the caller opened (a disk file, or memory through
    // fmemopen), read from its start; the archive owns it from here on and
    // closes it, on failure too. name is for messages. -1 also when the
    // stream cannot seek.
    int open(FILE* file, const char* name, bool preload, EntryLoadFn loadFn, EntryFreeFn freeFn);
    void close();
    bool isOpen() const { return file != nullptr; }
    int find(const char* name) const;
    LzssStream* openEntry(int index);
    LzssStream* openEntryByName(const char* name);
    int closeEntry();
    void* loadEntry(int index);
    void freeEntry(int index);

    FILE* file;
    LzssStream stream;
    ArchiveEntry* entries;
    int32_t count;
    int32_t openEntryIndex;  // the entry whose stream is in use; -1 when none
    EntryLoadFn loadFn;
    EntryFreeFn freeFn;

private:
    int openFile(FILE* file, uint64_t length, const char* fileName, bool preload, EntryLoadFn loadFn,
                 EntryFreeFn freeFn);
};

void loadRawEntry(ArchiveEntry* entry, LzssStream* stream);
void freeRawEntry(ArchiveEntry* entry);

// The registry's object half; the texture archive (gfx/texture_archive.h)
// is the other.
extern Archive ObjectPack;          // "globject.mdf"
extern Archive* activeObjectPack;   // null: read loose files

void setActiveObjectPack(Archive* pack);
