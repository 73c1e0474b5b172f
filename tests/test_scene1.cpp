// Scene 1 (landing site and credits): the whole timeline played once on the
// fixed 30 Hz step with the generated content and recorded update by update.
// The stages along the flight depend on the content's paths; tests that need
// a piece of content the generator has not made yet say so and skip.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/engine.h"
#include "fx/particles.h"
#include "gfx/lights.h"
#include "math/camera.h"
#include "model/path.h"
#include "model/skeleton.h"
#include "content_required.h"
#include "support/scene_harness.h"
#include "scenes/scene_state.h"
#include "scenes/scenes.h"
#include "scenes/shared_objects.h"

namespace {

// One snapshot of the scene, taken right after an update. Values are copied out of the live
// globals because the tests compare updates long after those globals have moved on.
struct Step {
    bool finished;
    float fade;
    float creditLevel, creditStep;
    unsigned creditPage;
    float progress;  // track 0 position
    Vec3 cameraPos;
    bool targeted;   // the camera follows the look-at point
    Vec3 grubnikPos, grubnikScale;
    float squash, hopVelocityY, swingAngle, lookOffsetY;
    Vec3 hopVelocity;
    size_t storyLength;
    bool glowRespawn;
    unsigned glowLive;
    float eyeIntensity, siteIntensity;
};

// The recording that the tests share. ok stays false only when no scene could be opened, and a run
// without content still counts as ok. Tests that need content check for it themselves.
struct Scene1Run {
    bool ok = false;
    bool content = false;
    std::vector<Step> steps;  // steps[u - 1] is update u
    std::vector<Vec3> grubnikRest;  // the grubnik's vertices before the scene
    float swungFarthest = 0;        // largest vertex move at the first full swing
    // Bound vertices of bones 0 and 1 just before and just after the first
    // swing step.
    std::vector<Vec3> beforeSwing[2], afterSwing[2];
    harness::Frame credits;   // update 60: black, page 0 fully bright
    harness::Frame flight;    // update 200: the land
    // Takes an update number counted from 1 and does no range check, so update 0 wraps round to a
    // huge index. Callers first make sure that the number is at least 1 and not past steps.size().
    const Step& at(unsigned update) const { return steps[update - 1]; }
    // Returns the update number of the first match, not its index, and 0 when nothing matches, so
    // a result must be checked against 0 before it goes to at(). The parameter is a plain function
    // pointer, which accepts only lambdas without captures.
    unsigned firstWhere(bool (*pred)(const Step&)) const {
        for (size_t i = 0; i < steps.size(); i++)
            if (pred(steps[i])) return (unsigned)i + 1;
        return 0;
    }
};

// Copies the vertices object by object in a fixed order, so index i means the same vertex in two
// snapshots taken at different times.
std::vector<Vec3> grubnikVertices() {
    std::vector<Vec3> v;
    for (unsigned o = 0; o < grubnikModel.objectCount; o++)
        for (unsigned i = 0; i < grubnikModel.objects[o].vertexCount; i++) v.push_back(grubnikModel.objects[o].vertices[i]);
    return v;
}

// Copies the values behind the bone's vertex pointers, so the result keeps the old positions once
// the bone moves. Entry k belongs to weights[k] of the same bone. A missing bone gives an empty
// list, which tests take as a reason to skip.
std::vector<Vec3> boneVertices(unsigned bone) {
    std::vector<Vec3> v;
    if (bone >= grubnikSkeleton.boneCount) return v;
    const Bone& b = grubnikSkeleton.bones[bone];
    for (uint32_t k = 0; k < b.boundCount; k++) v.push_back(*b.boundVertices[k]);
    return v;
}

// Plays the scene on the first call and hands out the same recording afterwards. The flag is set
// before anything can fail, so a missing GL context is tried once and not again for each test in
// the process.
const Scene1Run& run() {
    static Scene1Run r;
    static bool played;
    if (played) return r;
    played = true;
    if (!harness::openScene()) return r;
    r.content = harness::openContent();
    scene1Load();
    scene1Start();
    r.grubnikRest = grubnikVertices();
    // The limit only stops a scene that never finishes. In that case the last step has finished ==
    // false, and the tests that look at steps.back() fail on it.
    for (unsigned u = 1; u <= 20000; u++) {
        // Set before the update, so that stage changes raised inside it are traced under the same
        // number as the step recorded below.
        harness::currentUpdate() = u;
        // Which update starts the swing is known only afterwards, so the bones are copied before
        // each update until it happens. The test for an empty afterSwing keeps the first swing
        // step: the angle passes through zero again later and could otherwise overwrite it.
        bool swinging = scene1State().swingAngle != 0.0f;
        std::vector<Vec3> before[2];
        if (!swinging && r.afterSwing[0].empty())
            for (unsigned b = 0; b < 2; b++) before[b] = boneVertices(b);
        Step s;
        s.finished = scene1Update();
        const Scene1State& st = scene1State();
        if (!swinging && st.swingAngle != 0.0f && r.afterSwing[0].empty())
            for (unsigned b = 0; b < 2; b++) {
                r.beforeSwing[b] = before[b];
                r.afterSwing[b] = boneVertices(b);
            }
        const Path& path = scene1Path();
        s.fade = st.fade;
        s.creditLevel = st.creditLevel;
        s.creditStep = st.creditStep;
        s.creditPage = st.creditPage;
        // Without a path the progress stays 0, so searches for a point along the flight find
        // nothing and return 0.
        s.progress = path.trackCount > 0 ? path.tracks[0].position : 0.0f;
        s.cameraPos = camera.position;
        s.targeted = camera.target != nullptr;
        s.grubnikPos = grubnikModel.position;
        s.grubnikScale = grubnikModel.scale;
        s.squash = st.squash;
        s.hopVelocityY = st.hopVelocity.y;
        s.hopVelocity = st.hopVelocity;
        s.swingAngle = st.swingAngle;
        s.lookOffsetY = st.lookAtOffset.y;
        s.storyLength = strlen(st.storyBuffer);
        s.glowRespawn = (scene1Glow().flags & PARTICLE_RESPAWN) != 0;
        s.glowLive = scene1Glow().liveCount();
        s.eyeIntensity = lights[0].intensity;
        s.siteIntensity = lights[1].intensity;
        // Stored before the loop can break, so the finishing update is recorded too and
        // steps.size() is its number.
        r.steps.push_back(s);
        // The swing moves in steps of pi/40, so -0.6 is first passed at -8 pi/40 = -0.628, one
        // step before the far end at -9 pi/40 = -0.707. Once a nonzero distance is found it is not
        // measured again.
        if (r.swungFarthest == 0 && st.swingAngle < -0.6f) {
            std::vector<Vec3> now = grubnikVertices();
            for (size_t i = 0; i < now.size(); i++)
                r.swungFarthest = std::max(r.swungFarthest, (now[i] - r.grubnikRest[i]).length());
        }
        if (s.finished) break;
        if (u == 60) {
            scene1Render();
            r.credits = harness::grabbed();
            harness::dumpFrame("scene1_0060");
        }
        if (u == 200) {
            scene1Render();
            r.flight = harness::grabbed();
            harness::dumpFrame("scene1_0200");
        }
        // Optional extra pictures for looking at by eye, one per hundred updates. Update 200 is
        // left out because it has just been dumped under the same name.
        if (getenv("OMBRIXAL_SCENE_FRAMES") && u % 100 == 0 && u != 200) {
            char name[32];
            snprintf(name, sizeof name, "scene1_%04u", u);
            scene1Render();
            harness::dumpFrame(name);
        }
    }
    r.ok = true;
    return r;
}

class Scene1 : public ::testing::Test {
protected:
    // The first test to get here plays the whole scene. A fatal failure in SetUp keeps the test
    // body from running, so the bodies can rely on a recording being there.
    void SetUp() override {
        ASSERT_TRUE(run().ok) << "the scene did not run: no GL context";
    }
    // More than 745 points puts the last index at 745 or higher, so the camera passes point 744,
    // where the grubnik stage starts, before the track ends. The track count is tested first so
    // that tracks[0] is not read when there is none.
    static bool hasFlightPath() {
        const Path& p = scene1Path();
        return p.trackCount >= 2 && p.tracks[0].pointCount > 745;
    }
};

// Gives the update of the first matching event, or 0 if the stage was never entered, which cannot
// be mistaken for a real update as those count from 1.
unsigned traceUpdate(unsigned phase) {
    for (const harness::TraceEvent& e : harness::traceEvents())
        if (e.scene == 1 && e.phase == phase) return e.update;
    return 0;
}

TEST_F(Scene1, CreditsPulsePageByPageAndStopOnUpdate1009) {
    const Scene1Run& r = run();
    if (r.steps.size() < 1010) SKIP_WITHOUT_CONTENT("the scene ends before the credits (no flight path)");
    // Page 0 lasts 201 updates, every later page 202.
    const unsigned pageStarts[] = {1, 201, 403, 605, 807};
    // Each start is checked from both sides, so a page that turns one update early or late fails.
    // The later starts lie 202 apart, and 807 + 202 = 1009 is where the pulsing stops.
    for (unsigned page = 0; page < 5; page++) {
        unsigned first = pageStarts[page];
        EXPECT_EQ(r.at(first).creditPage, page);
        if (first > 1) {
            EXPECT_EQ(r.at(first - 1).creditPage, page - 1);
        }
    }
    for (const Step& s : r.steps) ASSERT_LE(s.creditPage, 4u);
    EXPECT_GT(r.at(100).creditLevel, 2.5f);  // page 0 peaks on its 100th update
    EXPECT_LE(r.at(99).creditLevel, 2.5f);
    EXPECT_NE(r.at(1008).creditStep, 0.0f);
    EXPECT_EQ(r.at(1009).creditStep, 0.0f);
    EXPECT_EQ(r.at(1009).creditPage, 4u);
    EXPECT_LT(r.at(1009).creditLevel, 0.0f);  // nothing more is printed
    EXPECT_GT(r.at(1009).creditLevel, -0.025f);
    // Exact equality holds because a zero step leaves the level frozen just below zero for the
    // rest of the scene.
    EXPECT_EQ(r.steps.back().creditLevel, r.at(1009).creditLevel);
}

TEST_F(Scene1, BlackForTheFirst79UpdatesThenTheFadeIn) {
    const Scene1Run& r = run();
    ASSERT_GT(r.steps.size(), 130u);
    for (unsigned u = 1; u <= 79; u++) {
        const Step& s = r.at(u);
        ASSERT_FALSE(s.finished);
        ASSERT_GE(s.fade, 1.0f) << u;
        // The early return leaves the camera, the path and the lights alone.
        ASSERT_EQ(s.progress, 0.0f) << u;
        ASSERT_EQ(s.cameraPos.x, 0.0f) << u;
        ASSERT_EQ(s.cameraPos.z, 0.0f) << u;
        ASSERT_EQ(s.eyeIntensity, 1.0f) << u;
    }
    EXPECT_LT(r.at(80).fade, 1.0f);
    EXPECT_EQ(traceUpdate(SCENE1_FADE_IN), 80u);
    EXPECT_GT(r.at(119).fade, 0.0f);
    EXPECT_EQ(r.at(120).fade, 0.0f);
    EXPECT_EQ(traceUpdate(SCENE1_FLIGHT), 120u);
    // A plain return and not a skip: the fade checks above hold without any content, and only the
    // camera checks below need a path.
    if (!hasFlightPath()) return;
    // During the fade-in the camera moves (1 - fade) * 0.5 points per update,
    // then 0.5.
    EXPECT_NEAR(r.at(80).progress, (1.0f - r.at(80).fade) * 0.5f, 1e-6f);
    for (unsigned u = 121; u < 300; u++) ASSERT_NEAR(r.at(u).progress - r.at(u - 1).progress, 0.5f, 1e-3f) << u;
    // The camera sits on track 0 at its position.
    const PathTrack& t = scene1Path().tracks[0];
    float pos = r.at(150).progress;
    int i = (int)pos;
    // Linear interpolation between neighbouring points: position 12.25 lies a quarter of the way
    // from point 12 to point 13. The results are compared exactly, so writing the formula in
    // another order could fail through rounding alone.
    Vec3 expected = t.points[i] + (t.points[i + 1] - t.points[i]) * (pos - (float)i);
    EXPECT_EQ(r.at(150).cameraPos.x, expected.x);
    EXPECT_EQ(r.at(150).cameraPos.y, expected.y);
    EXPECT_EQ(r.at(150).cameraPos.z, expected.z);
}

TEST_F(Scene1, StagesFollowTheCameraTrack) {
    const Scene1Run& r = run();
    if (!hasFlightPath()) SKIP_WITHOUT_CONTENT("no flight path of more than 745 points in the content");
    const Path& path = scene1Path();
    float last = (float)path.tracks[0].pointCount - 1.0f;

    unsigned glowDies = r.firstWhere([](const Step& s) { return s.progress >= 576.0f; });
    unsigned grubnik = r.firstWhere([](const Step& s) { return s.progress >= 744.0f; });
    unsigned hopping = 0;
    // Searched by hand because the condition needs the local value last, which a lambda without
    // captures cannot see.
    for (size_t i = 0; i < r.steps.size() && !hopping; i++)
        if (!(last > r.steps[i].progress)) hopping = (unsigned)i + 1;
    unsigned story = r.firstWhere([](const Step& s) { return s.grubnikPos.z > 90.0f; });
    unsigned ending = r.firstWhere([](const Step& s) { return s.grubnikPos.z > 260.0f; });
    ASSERT_NE(glowDies, 0u);
    ASSERT_NE(grubnik, 0u);
    ASSERT_NE(hopping, 0u);
    ASSERT_NE(story, 0u);
    ASSERT_NE(ending, 0u);

    // Positions are recorded after the update. The story starts in the same update that carries
    // the grubnik past 90, while the ending is entered by the update after the one that passes
    // 260, hence the + 1.
    const struct { unsigned phase, update; } table[] = {
        {SCENE1_GLOW_DIES, glowDies}, {SCENE1_GRUBNIK, grubnik}, {SCENE1_HOPPING, hopping},
        {SCENE1_STORY, story},        {SCENE1_ENDING, ending + 1},
    };
    for (auto& row : table) EXPECT_EQ(traceUpdate(row.phase), row.update) << "stage " << row.phase;

    // The glow stops respawning at point 576 and dies out; light 1 follows it.
    EXPECT_TRUE(r.at(glowDies - 1).glowRespawn);
    EXPECT_FALSE(r.at(glowDies).glowRespawn);
    EXPECT_EQ(r.at(glowDies - 1).glowLive, 100u);
    EXPECT_EQ(r.steps.back().glowLive, 0u);
    EXPECT_EQ(r.steps.back().siteIntensity, 0.0f);

    // The ending: fade rises by 0.025; the 82nd update of the ending returns true.
    unsigned endingStart = ending + 1;  // the first update that sees z > 260
    // The ending's first update is endingStart, so its 82nd is endingStart + 81. Fade reaches 80 x
    // 0.025 = 2.0 on the 80th and 2.025 on the 81st, and the 82nd finds it above 2 and finishes.
    // If z passes 260 in update 1500, the scene has 1582 updates.
    EXPECT_EQ(r.steps.size(), endingStart + 81);
    EXPECT_TRUE(r.steps.back().finished);
    EXPECT_GT(r.at(endingStart + 80).fade, 2.0f);
    EXPECT_LE(r.at(endingStart + 79).fade, 2.0f);
}

TEST_F(Scene1, GrubnikGazeLowersAndItsBonesSwing) {
    const Scene1Run& r = run();
    if (!hasFlightPath()) SKIP_WITHOUT_CONTENT("no flight path of more than 745 points in the content");
    unsigned grubnik = r.firstWhere([](const Step& s) { return s.progress >= 744.0f; });
    ASSERT_NE(grubnik, 0u);
    EXPECT_EQ(r.at(grubnik - 1).lookOffsetY, 10.0f);
    // The offset drops from 10 by 0.5 per update, starting with update grubnik itself: the 15th
    // drop gives 2.5 and the 16th gives 2.0, where it stays.
    EXPECT_EQ(r.at(grubnik + 14).lookOffsetY, 2.5f);
    EXPECT_EQ(r.at(grubnik + 15).lookOffsetY, 2.0f);
    EXPECT_EQ(r.steps.back().lookOffsetY, 2.0f);

    // Whole steps of pi/40 between pi/40 and -9 pi/40, twenty updates a swing.
    const float step = 3.141592f / 40.0f;
    EXPECT_EQ(r.at(grubnik - 1).swingAngle, 0.0f);
    EXPECT_NEAR(r.at(grubnik).swingAngle, step, 1e-6f);
    float lo = 0, hi = 0;
    // Index grubnik - 1 holds update grubnik, and the finishing update is left out of the range.
    for (size_t i = grubnik - 1; i < r.steps.size() - 1; i++) {
        lo = std::min(lo, r.steps[i].swingAngle);
        hi = std::max(hi, r.steps[i].swingAngle);
    }
    EXPECT_NEAR(hi, step, 1e-5f);
    EXPECT_NEAR(lo, -9 * step, 1e-5f);
    // From +1 to -9 steps and back takes twenty updates, so angles twenty apart must agree. The
    // stride of 37 shares no factor with 20, so the samples move through different phases of the
    // swing.
    for (unsigned u = grubnik; u + 20 < r.steps.size(); u += 37)
        EXPECT_NEAR(r.at(u).swingAngle, r.at(u + 20).swingAngle, 1e-4f) << u;
}

TEST_F(Scene1, BonesSwingAboutTheirPivots) {
    // Bone 0 turns by +pi/40 about its last point, bone 1 by -pi/40 about
    // its first, each vertex by the angle times its weight.
    const Scene1Run& r = run();
    if (grubnikSkeleton.boneCount < 2 || r.afterSwing[0].empty() || r.afterSwing[1].empty())
        SKIP_WITHOUT_CONTENT("no swinging grubnik skeleton in the content");
    const float step = 3.141592f / 40.0f;
    for (unsigned b = 0; b < 2; b++) {
        SCOPED_TRACE(b);
        const Bone& bone = grubnikSkeleton.bones[b];
        // The pivot is read after the whole run, whereas the vertices are snapshots, so this check
        // relies on the bone's points being unchanged since the first swing step.
        Vec3 pivot = b == 0 ? bone.points[bone.pointCount - 1] : bone.points[0];
        float angle = b == 0 ? step : -step;
        ASSERT_EQ(r.beforeSwing[b].size(), r.afterSwing[b].size());
        float moved = 0;
        for (size_t k = 0; k < r.afterSwing[b].size(); k++) {
            // A vertex of weight 0.5 turns by half the angle, pi/80. The snapshots lie before and
            // after the complete update, so a vertex turned by both bones would not match this
            // single rotation.
            double t = (double)angle * bone.weights[k];
            double x = r.beforeSwing[b][k].x - pivot.x, y = r.beforeSwing[b][k].y - pivot.y;
            double ex = pivot.x + std::cos(t) * x - std::sin(t) * y;
            double ey = pivot.y + std::sin(t) * x + std::cos(t) * y;
            ASSERT_NEAR(r.afterSwing[b][k].x, ex, 1e-3) << k;
            ASSERT_NEAR(r.afterSwing[b][k].y, ey, 1e-3) << k;
            ASSERT_EQ(r.afterSwing[b][k].z, r.beforeSwing[b][k].z) << k;
            moved = std::max(moved, (r.afterSwing[b][k] - r.beforeSwing[b][k]).length());
        }
        // Needed because with all weights zero the expected and actual positions would agree
        // without anything moving.
        EXPECT_GT(moved, 0.01f) << "the bone moves its skin";
    }
}

TEST_F(Scene1, GrubnikHopsWithSquashAndStretch) {
    const Scene1Run& r = run();
    unsigned story = r.firstWhere([](const Step& s) { return s.grubnikPos.z > 90.0f; });
    ASSERT_NE(story, 0u);
    bool sawJump = false;
    // Starts at the second step because each one is compared with its predecessor. Index i is
    // update i + 1, the number printed on failure.
    for (size_t i = 1; i < r.steps.size(); i++) {
        const Step& s = r.steps[i];
        const Step& prev = r.steps[i - 1];
        ASSERT_LE(s.squash, 0.4f);
        ASSERT_GE(s.squash, -0.4f);
        // The scale stays zero (unscaled) until the first hop.
        if (s.grubnikScale.y == 0.0f || prev.grubnikScale.y == 0.0f) continue;
        // Height and width change in opposite directions: a squash of 0.4 gives the scale (0.6,
        // 1.4, 0.6), and -0.4 gives (1.4, 0.6, 1.4).
        ASSERT_EQ(s.grubnikScale.x, 1.0f - s.squash);
        ASSERT_EQ(s.grubnikScale.y, 1.0f + s.squash);
        ASSERT_EQ(s.grubnikScale.z, 1.0f - s.squash);
        // Squashed and rising (and no new jump this update): no headway.
        bool gravityOnly = s.hopVelocityY < prev.hopVelocityY;
        if (gravityOnly && !(s.squash > 0.0f) && !(s.hopVelocityY < 0.0f)) {
            ASSERT_EQ(s.grubnikPos.z, prev.grubnikPos.z) << i + 1;
        }
        if (gravityOnly && s.hopVelocityY < 0.0f) {
            ASSERT_GT(s.grubnikPos.z, prev.grubnikPos.z) << i + 1;
        }
        // A new jump is 17.5 to 25 units per second.
        if (s.hopVelocityY > prev.hopVelocityY) {
            sawJump = true;
            // In units per update at 30 Hz the range runs from about 0.583 up to, but not
            // including, 0.833.
            ASSERT_GE(s.hopVelocityY, 17.5f / UPDATES_PER_SECOND - 1e-6f);
            ASSERT_LT(s.hopVelocityY, 25.0f / UPDATES_PER_SECOND);
        }
    }
    EXPECT_TRUE(sawJump);
}

TEST_F(Scene1, HopHeadingGravityAndGroundLine) {
    const Scene1Run& r = run();
    const float perUpdate = 1.0f / UPDATES_PER_SECOND;
    // 15 units per second, 5 degrees from +z towards +x.
    const double heading = 5.0 * 3.14159265358979 / 180.0;
    // The sideways and forward speeds are constant over the whole scene, even before the first
    // hop: about 0.044 and 0.498 units per update.
    for (const Step& s : r.steps) {
        ASSERT_NEAR(s.hopVelocity.x, std::sin(heading) * 15.0 * perUpdate, 1e-6);
        ASSERT_NEAR(s.hopVelocity.z, std::cos(heading) * 15.0 * perUpdate, 1e-6);
    }
    unsigned story = r.firstWhere([](const Step& s) { return s.grubnikPos.z > 90.0f; });
    ASSERT_NE(story, 0u);
    // While hopping: gravity takes 0.92 units per second from the rise every
    // update; a new jump starts whenever the grubnik (lifted by its squash)
    // is below the ground line y = 4.5 - z / 50.
    unsigned jumps = 0, falls = 0;
    for (size_t i = 1; i < r.steps.size(); i++) {
        const Step& s = r.steps[i];
        const Step& prev = r.steps[i - 1];
        if (s.grubnikScale.y == 0.0f || prev.grubnikScale.y == 0.0f || s.grubnikPos.z > 260.0f) continue;
        // At z = 100 the ground line is 4.5 - 2 = 2.5, and a squash of 0.4 raises the limit to
        // 2.9. Heights within 1e-4 of the limit count as neither below nor above, since rounding
        // could decide them either way.
        bool below = s.squash + (4.5 - s.grubnikPos.z / 50.0) > s.grubnikPos.y + 1e-4;
        bool above = s.squash + (4.5 - s.grubnikPos.z / 50.0) < s.grubnikPos.y - 1e-4;
        float fallen = prev.hopVelocityY - 0.92f * perUpdate;
        if (below) {
            jumps++;
            ASSERT_GE(s.hopVelocityY, 17.5f * perUpdate - 1e-6f) << i + 1;
        } else if (above) {
            falls++;
            ASSERT_NEAR(s.hopVelocityY, fallen, 1e-6f) << i + 1;
        }
    }
    // Minimum counts, so the test cannot pass merely because nearly all steps were skipped.
    EXPECT_GT(jumps, 3u);
    EXPECT_GT(falls, 50u);
}

TEST_F(Scene1, LightIntensitiesFlickerWithinTheirRanges) {
    // Eye light 1.5 + 0.5 x random, site light (2 + random) x live / 30, the
    // random number in [0, 1): over the run both fill their ranges.
    const Scene1Run& r = run();
    float eyeLo = 9, eyeHi = 0, siteLo = 9, siteHi = 0;
    // The eye light still holds 1.0 through update 79, so its flicker range is checked only once
    // the fade-in has begun.
    for (unsigned u = 81; u <= r.steps.size(); u++) {
        const Step& s = r.at(u);
        ASSERT_GE(s.eyeIntensity, 1.5f) << u;
        ASSERT_LT(s.eyeIntensity, 2.0f) << u;
        eyeLo = std::min(eyeLo, s.eyeIntensity);
        eyeHi = std::max(eyeHi, s.eyeIntensity);
        if (s.glowLive == 0) {
            ASSERT_EQ(s.siteIntensity, 0.0f) << u;
            continue;
        }
        // Undoes the live / 30 factor to recover 2 + random: with 100 live particles an intensity
        // of 8.33 gives 2.5. The case of no live particles is handled above, as it would divide by
        // zero.
        float perParticle = s.siteIntensity * 30.0f / (float)s.glowLive;
        ASSERT_GE(perParticle, 2.0f - 1e-4f) << u;
        ASSERT_LT(perParticle, 3.0f + 1e-4f) << u;
        siteLo = std::min(siteLo, perParticle);
        siteHi = std::max(siteHi, perParticle);
    }
    EXPECT_LT(eyeLo, 1.52f);
    EXPECT_GT(eyeHi, 1.98f);
    EXPECT_LT(siteLo, 2.05f);
    EXPECT_GT(siteHi, 2.95f);
}

TEST_F(Scene1, StoryTypesOneCharacterPerUpdateWithPausesAfterLines) {
    const Scene1Run& r = run();
    const char* story = scene1State().storySource;
    ASSERT_EQ(strlen(story), 157u);
    unsigned u0 = r.firstWhere([](const Step& s) { return s.grubnikPos.z > 90.0f; });
    ASSERT_NE(u0, 0u);
    EXPECT_EQ(r.at(u0 - 1).storyLength, 0u);
    EXPECT_TRUE(r.at(u0 - 1).targeted);
    EXPECT_FALSE(r.at(u0).targeted);
    // The first character after 75 ms (on the fourth update), then one per
    // update, with five updates' pause after each of the six line breaks.
    unsigned u = u0 + 3;
    // u is the update on which character n should appear. Checking the update before it as well
    // proves that nothing was typed early, including during the pause after a line break.
    for (size_t n = 1; n <= 157 && u <= r.steps.size(); n++) {
        ASSERT_EQ(r.at(u).storyLength, n) << "character " << n;
        ASSERT_EQ(r.at(u - 1).storyLength, n - 1) << "character " << n;
        u += story[n - 1] == '\n' ? 6 : 1;
    }
    // The last character falls on u0 + 3 + 156 + 6 x 5 = u0 + 189. The scene may end before that,
    // and then only the part typed so far is checked.
    if (r.steps.size() >= u0 + 189) {
        EXPECT_EQ(r.at(u0 + 189).storyLength, 157u);
    }
}

TEST_F(Scene1, SwingIsUndoneOnTheLastUpdate) {
    const Scene1Run& r = run();
    if (grubnikModel.objectCount == 0 || grubnikSkeleton.boneCount < 2 || !hasFlightPath())
        SKIP_WITHOUT_CONTENT("no grubnik model and skeleton in the content");
    ASSERT_TRUE(r.steps.back().finished);
    EXPECT_GT(r.swungFarthest, 0.1f);  // the bones did move the skin
    // The angle itself is not reset at the end; only the vertices are turned back. They are
    // compared within a tolerance because the many small rotations leave rounding errors.
    EXPECT_NE(r.steps.back().swingAngle, 0.0f);
    std::vector<Vec3> now = grubnikVertices();
    ASSERT_EQ(now.size(), r.grubnikRest.size());
    for (size_t i = 0; i < now.size(); i++) {
        ASSERT_NEAR(now[i].x, r.grubnikRest[i].x, 1e-3f) << i;
        ASSERT_NEAR(now[i].y, r.grubnikRest[i].y, 1e-3f) << i;
    }
}

TEST_F(Scene1, BlackStageShowsOnlyTheGlowingCredits) {
    const harness::Frame& f = run().credits;
    ASSERT_EQ(f.width, 800);
    // Above the credits (centred at y = 20 of 100) nothing but black.
    int nonBlack = 0;
    // Row 0 is the bottom of the picture, so rows from 35 percent upwards lie above the credits.
    for (int y = f.height * 35 / 100; y < f.height; y++)
        for (int x = 0; x < f.width; x++) {
            const unsigned char* p = f.at(x, y);
            nonBlack += p[0] || p[1] || p[2];
        }
    EXPECT_EQ(nonBlack, 0);
    // The credits: yellowish core, green halo.
    int core = 0, halo = 0;
    for (int y = f.height * 10 / 100; y < f.height * 30 / 100; y++)
        for (int x = 0; x < f.width; x++) {
            const unsigned char* p = f.at(x, y);
            core += p[0] > 200 && p[1] > 200;
            // Green must be more than twice red, so a pixel cannot count as both core and halo: a
            // red value above 200 would need green above 400.
            halo += p[1] > 20 && p[0] < p[1] / 2;
        }
    EXPECT_GT(core, 100);
    EXPECT_GT(halo, 100);
}

TEST_F(Scene1, FlightShowsTheLand) {
    const Scene1Run& r = run();
    if (!r.content || landModel.objectCount == 0) SKIP_WITHOUT_CONTENT("no land in the content");
    const harness::Frame& f = r.flight;
    int lit = 0;
    for (int y = 0; y < f.height; y += 4)
        for (int x = 0; x < f.width; x += 4) lit += f.at(x, y)[1] > 30;
    // Every fourth pixel is sampled in both directions, and more than a quarter of the samples
    // must be lit. An 800 by 600 frame would give 30000 samples and need over 7500.
    EXPECT_GT(lit, (f.width / 4) * (f.height / 4) / 4);
}

}  // namespace
