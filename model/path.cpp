// Path loading and path following (format and rules in model/path.h).
#include "model/path.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "archive/archive.h"
#include "model/source.h"

Path::Path() : trackCount(0), tracks(nullptr) {}

Path::~Path() { release(); }

// Leaves the same state as the constructor, so a second call loops over nothing and deletes null.
void Path::release() {
    for (uint32_t i = 0; i < trackCount; i++) delete[] tracks[i].points;
    delete[] tracks;
    trackCount = 0;
    tracks = nullptr;
}

// Overwrites tracks without freeing it, so the path must be empty on entry. The source is closed
// before the result is examined, which covers the failure returns too.
int Path::readFrom(ByteSource& source, const char* fileName) {
    PointList* lists = nullptr;
    uint32_t count = 0;
    int result = readPointLists(source, lists, count);
    closeSource(source);
    if (result != 0) {
        std::fprintf(stderr, "path: counts do not fit in the file: %s\n", fileName);
        return 1;
    }
    if (count > 0) {
        tracks = new (std::nothrow) PathTrack[count];
        if (!tracks) {
            for (uint32_t i = 0; i < count; i++) delete[] lists[i].points;
            delete[] lists;
            std::fprintf(stderr, "path: out of memory: %s\n", fileName);
            return 1;
        }
        for (uint32_t i = 0; i < count; i++) {
            tracks[i].pointCount = lists[i].count;
            tracks[i].position = 0.0f;
            // The track takes over the point array; below, only the array of list headers is
            // deleted.
            tracks[i].points = lists[i].points;
        }
        trackCount = count;
    }
    delete[] lists;
    return 0;
}

// The order of the clamps matters for a track without points: last is -1, so the first clamp gives
// -1 and the second brings it back to 0. With 5 points, 3.5 moved by 1 stops at 4.
void Path::advance(unsigned track, float delta) {
    PathTrack& t = tracks[track];
    float last = (float)t.pointCount - 1.0f;
    t.position += delta;
    if (t.position > last) t.position = last;
    if (t.position < 0.0f) t.position = 0.0f;
}

Vec3 Path::pointAt(unsigned track) const {
    const PathTrack& t = tracks[track];
    if (t.pointCount == 0) return Vec3(0.0f);
    int64_t last = (int64_t)t.pointCount - 1;
    // The whole part picks the segment and the rest is the blend: 2.25 lies a quarter of the way
    // from point 2 to point 3. On the last point there is no next one to blend with, so it is
    // returned directly.
    int64_t i = (int64_t)t.position;  // toward zero
    // A position written past either end stays on the end point.
    if (i + 1 > last) return t.points[last];
    if (i < 0) return t.points[0];
    return t.points[i] + (t.points[i + 1] - t.points[i]) * (t.position - (float)i);
}
