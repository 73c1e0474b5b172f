// Path loading on any bytes (a .pth file), from an archive entry through
// activeObjectPack and from a loose file; then following every track.
// Oracles: both roads agree; a failed load leaves the path empty; positions
// stay clamped to the track and pointAt lands on the track's points.
#include <cmath>
#include <cstring>
#include <vector>

#include "archive/archive.h"
#include "fuzz_common.h"
#include "model/path.h"

namespace {

void checkSame(const Path& a, const Path& b) {
    FUZZ_CHECK(a.trackCount == b.trackCount);
    for (uint32_t i = 0; i < a.trackCount; i++) {
        FUZZ_CHECK(a.tracks[i].pointCount == b.tracks[i].pointCount);
        FUZZ_CHECK(a.tracks[i].position == 0.0f && b.tracks[i].position == 0.0f);
        size_t bytes = sizeof(Vec3) * a.tracks[i].pointCount;
        FUZZ_CHECK(bytes == 0 || std::memcmp(a.tracks[i].points, b.tracks[i].points, bytes) == 0);
    }
}

bool finite(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The first point, and the step to the second, are finite numbers.
bool finiteStart(const PathTrack& track) {
    if (track.pointCount == 0 || !finite(track.points[0])) return false;
    return track.pointCount == 1 || finite(track.points[1] - track.points[0]);
}

void follow(Path& path) {
    const float steps[] = {0.25f, 1.0f, 3.5f, -2.0f, 1e9f, -1e9f, 0.5f};
    for (uint32_t t = 0; t < path.trackCount; t++) {
        PathTrack& track = path.tracks[t];
        // A fresh track stands on its first point; the interpolation towards
        // the second multiplies its difference by 0, which keeps a NaN or an
        // infinity there (two finite points far apart on either side of zero
        // give an infinite difference), so the check holds for finite ones only.
        Vec3 first = path.pointAt(t);
        if (finiteStart(track)) {
            const Vec3& p0 = track.points[0];
            FUZZ_CHECK(first.x == p0.x && first.y == p0.y && first.z == p0.z);  // -0 and +0 alike
        }
        for (float step : steps) {
            path.advance(t, step);
            FUZZ_CHECK(track.position >= 0.0f);
            if (track.pointCount > 0) FUZZ_CHECK(track.position <= (float)track.pointCount - 1.0f);
            (void)path.pointAt(t);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<uint8_t> packBytes;
    oneEntryArchive(packBytes, "fuzz.pth", data, size);

    Archive objects;
    FUZZ_CHECK(objects.open(openMemory(packBytes.data(), packBytes.size()), "path.mdf", false, nullptr, nullptr) == 0);
    setActiveObjectPack(&objects);
    Path fromPack;
    int r1 = fromPack.load("fuzz.pth");
    FUZZ_CHECK(objects.openEntryIndex == -1);
    setActiveObjectPack(nullptr);
    Path fromFile;
    FUZZ_CHECK(fromFile.load("") == -1);  // the by-name road: no such file
    int r2 = fromFile.loadFromFile(openMemory(data, size), "fuzz.pth");

    FUZZ_CHECK(r1 == 0 || r1 == 1);
    FUZZ_CHECK(r1 == r2);
    if (r1 == 0) {
        checkSame(fromPack, fromFile);
        follow(fromPack);
    } else {
        FUZZ_CHECK(fromPack.trackCount == 0 && fromPack.tracks == nullptr);
        FUZZ_CHECK(fromFile.trackCount == 0 && fromFile.tracks == nullptr);
    }
    FUZZ_CHECK(fromPack.loadFromArchive("missing.pth", objects) == -1);
    FUZZ_CHECK(fromPack.trackCount == 0 && fromPack.tracks == nullptr);
    objects.close();
    return 0;
}
