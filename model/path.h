// Paths: point tracks that carry the camera and figures.
//
// File (.pth, little-endian, no header): u32 track count T, then T times
// { u32 point count N, N points of 3 floats }; anything after the last track
// is not read. The same layout as a .bone file (model/skeleton.h).
//
// Each track has a fractional position along its points (0 .. pointCount - 1,
// 0 after loading): advance() moves and clamps it, pointAt() interpolates
// linearly between the two neighbouring points. A track with no points gives
// the zero vector; a position written directly past the last point gives the
// last point, one at or below -1 the first.
//
// Result codes of load / loadFromArchive:
//    0  loaded (4 zero bytes: a path with no tracks)
//   -1  the file or archive entry cannot be opened
//    1  counts that do not fit in the file's (or entry's) bytes
// On failure the path is empty and one line "path: <what failed>: <name>"
// goes to stderr.
//
// advance and pointAt take a track index below trackCount; they do not check it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "math/vec.h"
#include "model/loader.h"

class Archive;

struct PathTrack {
    uint32_t pointCount;
    float position;  // fractional point index
    Vec3* points;    // owned
};

class Path : public Loader<Path> {
public:
    Path();
    ~Path();
    Path(const Path&) = delete;
    Path& operator=(const Path&) = delete;

    // load, loadFromArchive and loadFromFile: model/loader.h.
    void release();
    void advance(unsigned track, float delta);
    Vec3 pointAt(unsigned track) const;

    uint32_t trackCount;
    PathTrack* tracks;  // owned

private:
    friend class Loader<Path>;
    static constexpr const char* loaderKind = "path";
    void empty() { release(); }
    int readFrom(ByteSource& source, const char* fileName);
};
