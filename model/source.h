// Byte sources for the model, skeleton and path loaders: a loose file or an
// entry of an object archive, read in the amounts each file format dictates.
//
// A source knows how many bytes it holds (the file length, or the entry's
// decoded size) and never reads past that: counts read from a file can be
// checked with sourceFits() before anything is allocated for them. A short
// read (a stream that ends early) fills the rest of the buffer with zeros, so
// no loaded value is ever left unset.
//
// Ownership: a loose file is opened and closed by the source; an archive
// entry is opened with Archive::openEntryByName and always given back with
// Archive::closeEntry (closeSource), on success and on every failure.
#pragma once

#include <cstdint>
#include <cstdio>

class Archive;
class LzssStream;

struct ByteSource {
    FILE* file;           // loose file, owned; null when reading an archive
    Archive* archive;     // archive whose entry is open; null for a loose file
    LzssStream* stream;   // that archive's stream, borrowed until closeSource
    uint64_t remaining;   // bytes left in the file or entry
};

// Opens the named entry of the archive, or the loose file when archive is
// null. 0 on success, -1 when it cannot be opened.
int openSource(ByteSource& source, const char* name, Archive* archive);
// A loose file the caller opened (a disk file, or memory through fmemopen),
// read from its start; the source owns it from here on and closes it, on
// failure too. 0 on success, -1 for a null file or one that cannot seek.
int openSourceFile(ByteSource& source, FILE* file);
// One load's opening (model/loader.h): the named entry of archive when it is
// set, else the caller's loose file as openSourceFile takes it. 0, or -1 with
// the line "<kind>: cannot open archive entry: <name>" (or "cannot open
// file") on stderr.
int openLoadSource(ByteSource& source, const char* kind, const char* name, Archive* archive, FILE* file);
// True when n more bytes are left.
bool sourceFits(const ByteSource& source, uint64_t n);
// Reads n bytes when they fit (true); otherwise reads nothing (false).
bool readSource(ByteSource& source, void* buffer, uint64_t n);
bool readSourceU32(ByteSource& source, uint32_t& value);
bool readSourceI32(ByteSource& source, int32_t& value);
bool readSourceF32(ByteSource& source, float& value);
void closeSource(ByteSource& source);

// The point-list layout shared by .pth and .bone files: u32 list count L,
// then L times { u32 point count N, N points of 3 little-endian floats }.
struct Vec3;
struct PointList {
    uint32_t count;
    Vec3* points;  // new[]; null when count is 0
};
// Reads all lists. 0 on success (lists is null when L is 0); 1 when a count
// does not fit in the remaining bytes, or memory runs out (nothing is kept).
int readPointLists(ByteSource& source, PointList*& lists, uint32_t& listCount);
