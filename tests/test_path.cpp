// Path loading (loose files and archive entries), advance and pointAt.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "archive/archive.h"
#include "archive/archive_writer.h"
#include "model/model_write.h"
#include "model/path.h"
#include "model/skeleton.h"
#include "support/model_fixtures.h"

namespace {

// Path::load consults the active object pack, which outlives a single test, so a test that wants
// loose files declares one of these first. It only clears the pack; the previous one is not put
// back at scope end.
struct NoArchive {
    NoArchive() { setActiveObjectPack(nullptr); }
};

// The segments are 1, 2, 4 and 4 long and each moves along one axis, so picking the wrong segment
// or the wrong fraction gives a visibly different point.
std::vector<Vec3> fivePoints() {
    return {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 2, 0), Vec3(1, 2, 4), Vec3(-3, 2, 4)};
}

// Compares within 4 ULPs, not bit for bit. Failures are non-fatal and are reported at these lines,
// which is why the loops over cases add a SCOPED_TRACE.
void expectVec(const Vec3& a, const Vec3& b) {
    EXPECT_FLOAT_EQ(a.x, b.x);
    EXPECT_FLOAT_EQ(a.y, b.y);
    EXPECT_FLOAT_EQ(a.z, b.z);
}

}  // namespace

TEST(PathLoad, ReadsTracksInOrderWithPositionZero) {
    NoArchive loose;
    std::vector<Vec3> second = {Vec3(7, 8, 9)};
    std::string file = writeFixture("two.pth", buildPointLists({fivePoints(), second}));
    Path path;
    ASSERT_EQ(path.load(file.c_str()), 0);
    ASSERT_EQ(path.trackCount, 2u);
    EXPECT_EQ(path.tracks[0].pointCount, 5u);
    EXPECT_EQ(path.tracks[1].pointCount, 1u);
    EXPECT_EQ(path.tracks[0].position, 0.0f);
    EXPECT_EQ(path.tracks[1].position, 0.0f);
    for (int i = 0; i < 5; i++) expectVec(path.tracks[0].points[i], fivePoints()[i]);
    expectVec(path.tracks[1].points[0], Vec3(7, 8, 9));
    // A fresh track gives its first point.
    expectVec(path.pointAt(0), Vec3(0, 0, 0));
    expectVec(path.pointAt(1), Vec3(7, 8, 9));
}

// A count of zero is a valid file: the result is 0, not the 1 of a malformed one, and tracks stays
// null.
TEST(PathLoad, FourZeroBytesIsAnEmptyPath) {
    NoArchive loose;
    std::string file = writeFixture("empty.pth", std::vector<uint8_t>(4, 0));
    Path path;
    EXPECT_EQ(path.load(file.c_str()), 0);
    EXPECT_EQ(path.trackCount, 0u);
    EXPECT_EQ(path.tracks, nullptr);
}

TEST(PathLoad, TrailingBytesAreIgnored) {
    NoArchive loose;
    std::vector<uint8_t> bytes = buildPointLists({fivePoints()});
    bytes.insert(bytes.end(), {1, 2, 3, 4, 5, 6, 7});
    Path path;
    EXPECT_EQ(path.load(writeFixture("trailing.pth", bytes).c_str()), 0);
    EXPECT_EQ(path.trackCount, 1u);
}

// A load returns 1 for content that does not hold together and -1 when nothing can be opened.
TEST(PathLoad, MissingFileAndBadCountsLeaveThePathEmpty) {
    NoArchive loose;
    std::vector<uint8_t> good = buildPointLists({fivePoints(), fivePoints()});

    std::vector<uint8_t> hugeTracks = good;
    // Byte 3 is the high byte of the little-endian track count, so 2 becomes 0x7f000002.
    hugeTracks[3] = 0x7f;  // 2^30-odd tracks in a 136-byte file
    std::vector<uint8_t> hugePoints = good;
    // Offset 71 is the high byte of the second track's count: 4 for the track count, 4 for the
    // first point count, 60 for its points, then 3. The count goes from 5 to 0x40000005. Times 12
    // bytes that wraps in 32 bits to 60, exactly what the file still holds, so a size check done
    // in 32 bits would accept it.
    hugePoints[4 + 4 + 5 * 12 + 3] = 0x40;  // second track claims ~2^30 points
    // One byte short: the last point has 11 of its 12 bytes.
    std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
    // Two bytes cannot hold even the four-byte track count.
    std::vector<uint8_t> noCount = {1, 0};

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"huge-tracks.pth", hugeTracks},
        {"huge-points.pth", hugePoints},
        {"truncated.pth", truncated},
        {"no-count.pth", noCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Path path;
        // Loading a good file first gives the failing load something to clear; on a fresh Path the
        // checks below would pass even if old tracks were kept.
        ASSERT_EQ(path.load(writeFixture("good.pth", good).c_str()), 0);
        EXPECT_EQ(path.load(writeFixture(c.name, c.bytes).c_str()), 1);
        EXPECT_EQ(path.trackCount, 0u);
        EXPECT_EQ(path.tracks, nullptr);
    }

    Path path;
    EXPECT_EQ(path.load((fixtureDir() + "/no-such.pth").c_str()), -1);
    EXPECT_EQ(path.trackCount, 0u);
}

// A loose file the caller opened (here, bytes in memory) loads like the same
// file by name, from its start wherever it stood; the loader closes it.
TEST(PathLoad, FromAFileTheCallerOpened) {
    NoArchive loose;
    std::vector<uint8_t> good = buildPointLists({fivePoints(), {Vec3(7, 8, 9)}});
    // The stream reads from the vector's own storage, so the vector must outlive the load.
    FILE* f = fmemopen(good.data(), good.size(), "rb");
    // Offset 9 lies inside the first point, so reading on from there would take coordinate bytes
    // for counts.
    ASSERT_EQ(std::fseek(f, 9, SEEK_SET), 0);
    Path path;
    ASSERT_EQ(path.loadFromFile(f, "memory.pth"), 0);
    ASSERT_EQ(path.trackCount, 2u);
    EXPECT_EQ(path.tracks[0].pointCount, 5u);
    for (int i = 0; i < 5; i++) expectVec(path.tracks[0].points[i], fivePoints()[i]);
    expectVec(path.tracks[1].points[0], Vec3(7, 8, 9));

    std::vector<uint8_t> cut(good.begin(), good.end() - 1);
    EXPECT_EQ(path.loadFromFile(fmemopen(cut.data(), cut.size(), "rb"), "cut.pth"), 1);
    EXPECT_EQ(path.trackCount, 0u);
    // Fills the path again so that the null stream below is seen to drop existing tracks.
    ASSERT_EQ(path.loadFromFile(fmemopen(good.data(), good.size(), "rb"), "memory.pth"), 0);
    EXPECT_EQ(path.loadFromFile(nullptr, "none.pth"), -1);
    EXPECT_EQ(path.trackCount, 0u);
    EXPECT_EQ(path.tracks, nullptr);
}

// The point-list writer (paths and skeletons share it) read back by both.
TEST(PointListWrite, ReadsBackAsPathAndSkeleton) {
    NoArchive loose;
    // No lists at all, one list without points, and an empty list between full ones, where a
    // reader that mishandled a zero count would lose its place for the third.
    const TrackList cases[] = {
        {},
        {{}},
        {fivePoints(), {}, {Vec3(7, 8, 9)}},
    };
    for (const TrackList& lists : cases) {
        SCOPED_TRACE(lists.size());
        Bytes bytes = writePointLists(lists);
        Path path;
        // Each loader closes the stream it is given, so the same bytes are opened once per loader.
        ASSERT_EQ(path.loadFromFile(fmemopen(bytes.data(), bytes.size(), "rb"), "written.pth"), 0);
        Skeleton skeleton;
        ASSERT_EQ(skeleton.loadFromFile(fmemopen(bytes.data(), bytes.size(), "rb"), "written.bone"), 0);
        ASSERT_EQ(path.trackCount, lists.size());
        ASSERT_EQ(skeleton.boneCount, lists.size());
        for (size_t t = 0; t < lists.size(); t++) {
            ASSERT_EQ(path.tracks[t].pointCount, lists[t].size());
            ASSERT_EQ(skeleton.bones[t].pointCount, lists[t].size());
            for (size_t i = 0; i < lists[t].size(); i++) {
                // Compares bits, so even a changed sign of zero would show.
                EXPECT_EQ(std::memcmp(&path.tracks[t].points[i], &lists[t][i], sizeof(Vec3)), 0);
                EXPECT_EQ(std::memcmp(&skeleton.bones[t].points[i], &lists[t][i], sizeof(Vec3)), 0);
            }
        }
    }
}

// The whole part of a position picks a point and the fraction blends towards the next. Position
// 2.25 starts at (1,2,0) and goes a quarter of the way to (1,2,4), giving (1,2,1).
TEST(PathFollow, InterpolatesBetweenNeighbours) {
    NoArchive loose;
    Path path;
    ASSERT_EQ(path.load(writeFixture("five.pth", buildPointLists({fivePoints()})).c_str()), 0);
    std::vector<Vec3> p = fivePoints();

    struct Case {
        float position;
        Vec3 expected;
    } cases[] = {
        {0.0f, p[0]},
        {2.25f, p[2] + (p[3] - p[2]) * 0.25f},
        {3.5f, p[3] + (p[4] - p[3]) * 0.5f},
        {4.0f, p[4]},  // last index: exactly the last point
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        path.tracks[0].position = c.position;
        expectVec(path.pointAt(0), c.expected);
    }
}

// Positions count points, not distance, and advance keeps them from 0 to pointCount - 1: with five
// points, 3.9 + 100 stops at 4 and 0.5 - 1 stops at 0.
TEST(PathFollow, AdvanceClampsToTheTrack) {
    NoArchive loose;
    Path path;
    ASSERT_EQ(path.load(writeFixture("five.pth", buildPointLists({fivePoints()})).c_str()), 0);
    PathTrack& t = path.tracks[0];

    struct Case {
        float start, delta, expected;
    } cases[] = {
        {0.0f, 2.25f, 2.25f},
        {4.0f, 0.5f, 4.0f},
        {3.9f, 100.0f, 4.0f},
        {0.5f, -1.0f, 0.0f},
        {2.0f, -0.5f, 1.5f},
    };
    for (const Case& c : cases) {
        t.position = c.start;
        path.advance(0, c.delta);
        EXPECT_FLOAT_EQ(t.position, c.expected) << c.start << " + " << c.delta;
    }
    t.position = 4.0f;
    path.advance(0, 1.0f);
    expectVec(path.pointAt(0), fivePoints()[4]);
}

// With no points there is no last index: pointCount - 1 would wrap, being unsigned, so the empty
// track needs its own answer.
TEST(PathFollow, EmptyTrackGivesZeroAndOutOfRangePositionsStayOnTheEnds) {
    NoArchive loose;
    Path path;
    std::vector<Vec3> none;
    ASSERT_EQ(path.load(writeFixture("holes.pth", buildPointLists({none, fivePoints()})).c_str()), 0);
    ASSERT_EQ(path.tracks[0].pointCount, 0u);
    expectVec(path.pointAt(0), Vec3(0, 0, 0));
    path.advance(0, 3.0f);
    EXPECT_EQ(path.tracks[0].position, 0.0f);
    expectVec(path.pointAt(0), Vec3(0, 0, 0));

    // Positions written directly past the ends.
    path.tracks[1].position = 17.0f;
    // pointAt limits the position itself and does not rely on advance having done so.
    expectVec(path.pointAt(1), fivePoints()[4]);
    path.tracks[1].position = -5.0f;
    expectVec(path.pointAt(1), fivePoints()[0]);
}

TEST(PathLoad, ReleaseAndReloadReplaceTheTracks) {
    NoArchive loose;
    Path path;
    ASSERT_EQ(path.load(writeFixture("five.pth", buildPointLists({fivePoints()})).c_str()), 0);
    // Moves the old track off zero, so a position carried over by the reload would be caught.
    path.advance(0, 2.0f);
    ASSERT_EQ(path.load(writeFixture("one.pth", buildPointLists({{Vec3(1, 1, 1)}, {Vec3(2, 2, 2)}})).c_str()), 0);
    EXPECT_EQ(path.trackCount, 2u);
    EXPECT_EQ(path.tracks[0].position, 0.0f);
    path.release();
    EXPECT_EQ(path.trackCount, 0u);
    EXPECT_EQ(path.tracks, nullptr);
}

TEST(PathArchive, LoadsEntriesThroughTheActiveObjectPack) {
    std::vector<uint8_t> five = buildPointLists({fivePoints()});
    std::vector<uint8_t> bad = five;
    // Byte 4 is the low byte of the first point count: 200 points need 2400 bytes, but only 60
    // follow.
    bad[4] = 200;  // 200 points in a 64-byte entry
    ArchiveInput inputs[] = {
        {"land.pth", five.data(), (uint32_t)five.size()},
        {"bad.pth", bad.data(), (uint32_t)bad.size()},
    };
    std::string mdf = fixtureDir() + "/paths.mdf";
    ASSERT_EQ(writeArchive(mdf.c_str(), inputs, 2), 0);
    Archive archive;
    ASSERT_EQ(archive.open(mdf.c_str(), false, nullptr, nullptr), 0);

    setActiveObjectPack(&archive);
    Path path;
    // The entry was stored as land.pth, so the lookup ignores case.
    EXPECT_EQ(path.load("LAND.PTH"), 0);
    ASSERT_EQ(path.trackCount, 1u);
    path.tracks[0].position = 2.25f;
    std::vector<Vec3> p = fivePoints();
    expectVec(path.pointAt(0), p[2] + (p[3] - p[2]) * 0.25f);
    // An index of -1 means no entry is open. The loader must leave it so after success, bad
    // content and a missing name alike.
    EXPECT_EQ(archive.openEntryIndex, -1);

    EXPECT_EQ(path.load("bad.pth"), 1);
    EXPECT_EQ(path.trackCount, 0u);
    EXPECT_EQ(archive.openEntryIndex, -1);

    EXPECT_EQ(path.load("absent.pth"), -1);
    EXPECT_EQ(archive.openEntryIndex, -1);
    // The pack is held by pointer and the archive is local to this test, so it is cleared before
    // the archive goes out of scope.
    setActiveObjectPack(nullptr);

    // Takes the archive as an argument, so it works with no active pack set.
    EXPECT_EQ(path.loadFromArchive("land.pth", archive), 0);
    EXPECT_EQ(path.trackCount, 1u);
}
