// Scene 0 (planet): the whole timeline played once on the fixed 30 Hz step,
// recorded update by update, with frames rendered at the moments a fault
// would show (the closed band, the opened band, the white wash).
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "gfx/gl.h"
#include <dlfcn.h>

#include <cstring>
#include <vector>

#include "fx/particles.h"
#include "gfx/lights.h"
#include "math/camera.h"
#include "support/scene_harness.h"
#include "scenes/scene_state.h"
#include "scenes/scenes.h"

namespace {

struct Step {
    bool finished;
    unsigned phase;
    float band;
    size_t captionLength;
    float lookBlend;
    float whiteLevel;
    float cameraZ;
    float glowZ;
    Vec3 glowAt, lookAt, home;
    bool glowIdle;
    bool glowRespawn;
    unsigned glowEmitted;
    float lightEye[4];  // light 0's position as GL holds it (eye space)
};

struct Scene0Run {
    bool ok = false;
    std::vector<Step> steps;  // steps[u - 1] is update u
    harness::Frame closed;    // rendered before the first update (p = 50)
    harness::Frame open;      // after the band has opened
    harness::Frame white;     // first frame with the white level at 1
    unsigned whiteUpdate = 0;
    // The caption's colour calls (white) in the frames after updates 148 and
    // 188: alpha 1.5 - 0.025 for each of the 30 and 70 updates of phase 2.
    std::vector<float> captionAlpha148, captionAlpha188;
    const Step& at(unsigned update) const { return steps[update - 1]; }
};

// glColor4f and glOrtho wrapped: while watching, every colour sent in the
// frame's second overlay pass (the caption's, after the bands' pass and the
// 3D picture) is kept, r, g, b, a in a row. The wrappers replace GL's entries
// for the whole program and call the real ones.
struct ColourLog : std::vector<float> {
    bool watch = false;
    int overlays = 0;  // orthographic projections loaded in the frame
} colours;

}  // namespace

extern "C" void glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    static void (*realColor)(GLfloat, GLfloat, GLfloat, GLfloat) =
        (void (*)(GLfloat, GLfloat, GLfloat, GLfloat))dlsym(RTLD_NEXT, "glColor4f");
    if (colours.watch && colours.overlays == 2) colours.insert(colours.end(), {r, g, b, a});
    realColor(r, g, b, a);
}

extern "C" void glOrtho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
    static void (*realOrtho)(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble) =
        (void (*)(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble))dlsym(RTLD_NEXT, "glOrtho");
    colours.overlays++;
    realOrtho(l, r, b, t, n, f);
}

namespace {

const Scene0Run& run() {
    static Scene0Run r;
    static bool played;
    if (played) return r;
    played = true;
    if (!harness::openScene()) return r;
    harness::openContent();
    scene0Load();
    scene0Start();
    scene0Render();
    r.closed = harness::grabbed();
    for (unsigned u = 1; u <= 2000; u++) {
        harness::currentUpdate() = u;
        Step s;
        s.finished = scene0Update();
        const Scene0State& st = scene0State();
        const ParticleSystem& glow = scene0Glow();
        s.phase = st.phase;
        s.band = st.band;
        s.captionLength = strlen(st.captionBuffer);
        s.lookBlend = st.lookBlend;
        s.whiteLevel = st.whiteLevel;
        s.cameraZ = camera.position.z;
        s.glowZ = glow.emitterPosition.z;
        s.glowAt = glow.emitterPosition;
        s.lookAt = st.lookAt;
        s.home = st.homePoint;
        s.glowIdle = glow.isFinished();
        s.glowRespawn = (glow.flags & PARTICLE_RESPAWN) != 0;
        s.glowEmitted = glow.emitted;
        glGetLightfv(GL_LIGHT0, GL_POSITION, s.lightEye);
        r.steps.push_back(s);
        if (s.finished) break;
        if (u == 24) {
            scene0Render();
            r.open = harness::grabbed();
            harness::dumpFrame("scene0_open");
        }
        if (u == 148 || u == 188) {
            colours.clear();
            colours.watch = true;
            colours.overlays = 0;
            scene0Render();
            colours.watch = false;
            std::vector<float>& alphas = u == 148 ? r.captionAlpha148 : r.captionAlpha188;
            for (const float* c = colours.data(); c < colours.data() + colours.size(); c += 4)
                if (c[0] == 1.0f && c[1] == 1.0f && c[2] == 1.0f) alphas.push_back(c[3]);
        }
        if (u == 300) {
            scene0Render();
            harness::dumpFrame("scene0_glow");
        }
        if (r.whiteUpdate == 0 && st.whiteLevel >= 1.0f) {
            r.whiteUpdate = u;
            scene0Render();
            r.white = harness::grabbed();
            harness::dumpFrame("scene0_white");
        }
    }
    r.ok = true;
    return r;
}

class Scene0 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(run().ok) << "the scene did not run: no GL context";
    }
};

TEST_F(Scene0, PhasesEndOnTheirUpdatesAndTheSceneLasts461) {
    const Scene0Run& r = run();
    ASSERT_EQ(r.steps.size(), 461u);
    for (unsigned u = 1; u < 461; u++) ASSERT_FALSE(r.at(u).finished) << u;
    EXPECT_TRUE(r.at(461).finished);

    // The update on which each phase begins: lengths 24, 94, 151, 145, 21, 25.
    const struct { unsigned phase, update; } table[] = {
        {1, 24}, {2, 118}, {3, 269}, {4, 414}, {5, 435}, {6, 460},
    };
    std::vector<harness::TraceEvent>& events = harness::traceEvents();
    ASSERT_EQ(events.size(), 6u);
    for (size_t i = 0; i < 6; i++) {
        EXPECT_EQ(events[i].scene, 0u);
        EXPECT_EQ(events[i].phase, table[i].phase);
        EXPECT_EQ(events[i].update, table[i].update) << "phase " << table[i].phase;
        EXPECT_EQ(r.at(table[i].update).phase, table[i].phase);
        EXPECT_EQ(r.at(table[i].update - 1).phase, table[i].phase - 1);
    }
}

TEST_F(Scene0, BandOpensInStepsOf142AndStopsExactlyAt166666) {
    const Scene0Run& r = run();
    float expected = 50.0f;
    for (unsigned u = 1; u <= 23; u++) {
        expected -= 1.42f;
        EXPECT_EQ(r.at(u).band, expected) << u;
        EXPECT_GT(r.at(u).band, 16.6666f) << u;
    }
    // Not the last step's 15.92 and not 50 / 3.
    EXPECT_EQ(r.at(24).band, 16.6666f);
    for (unsigned u = 24; u < 435; u++) ASSERT_EQ(r.at(u).band, 16.6666f) << u;
    // Closing: 1.42 per update from phase 5 on, p >= 50 on the 24th step.
    EXPECT_LT(r.at(458).band, 50.0f);
    EXPECT_GE(r.at(459).band, 50.0f);
}

TEST_F(Scene0, CaptionTypesEveryFourthUpdateAndHoldsAfterTheNewline) {
    const Scene0Run& r = run();
    // Update on which character n (1-based) of "Planet Earth\nYear 2034" is typed.
    std::vector<unsigned> typedAt;
    for (unsigned n = 1; n <= 13; n++) typedAt.push_back(24 + 4 * n);  // up to the newline at 76
    for (unsigned n = 14; n <= 22; n++) typedAt.push_back(82 + 4 * (n - 14));  // two updates' hold
    for (unsigned u = 1; u <= 118; u++) {
        size_t expected = 0;
        while (expected < typedAt.size() && typedAt[expected] <= u) expected++;
        ASSERT_EQ(r.at(u).captionLength, expected) << "update " << u;
    }
    EXPECT_STREQ(scene0State().captionBuffer, "Planet Earth\nYear 2034");
    // The last character on 114; phase 2 only once the timer has run out again.
    EXPECT_EQ(r.at(114).phase, 1u);
    EXPECT_EQ(r.at(118).phase, 2u);
}

TEST_F(Scene0, CameraBacksAwayThenDriftsWithTheGlowToTheBurst) {
    const Scene0Run& r = run();
    EXPECT_EQ(r.at(117).cameraZ, -20.0f);
    EXPECT_EQ(r.at(268).cameraZ, -95.0f);
    EXPECT_NEAR(r.at(268).lookBlend, 0.375f, 1e-4f);
    EXPECT_NEAR(r.at(414).lookBlend, 0.7375f, 1e-4f);
    // Then 0.25 per update away from the glow's start, 145 updates.
    Vec3 dir = scene0State().glowDirection;
    EXPECT_NEAR(r.at(414).cameraZ, -95.0f - 145 * 0.25f * dir.z, 1e-3f);

    // The glow is idle while the caption types, then emits 400 per second.
    for (unsigned u = 1; u < 118; u++) ASSERT_TRUE(r.at(u).glowIdle) << u;
    EXPECT_FALSE(r.at(118).glowIdle);
    EXPECT_EQ(r.at(118).glowEmitted, 13u);
    EXPECT_EQ(r.at(133).glowEmitted, 200u);

    // It bursts on the update its z first passes -7.5, after that update's move.
    EXPECT_EQ(r.at(269).glowZ, -75.0f);
    EXPECT_LE(r.at(413).glowZ, -7.5f);
    EXPECT_GT(r.at(414).glowZ, -7.5f);
    EXPECT_TRUE(r.at(413).glowRespawn);
    EXPECT_FALSE(r.at(414).glowRespawn);
    EXPECT_EQ(r.at(461).glowZ, r.at(414).glowZ);
}

TEST_F(Scene0, LookAtBlendsFromTheHomePointToTheGlow) {
    const Scene0Run& r = run();
    for (unsigned u = 1; u < r.steps.size(); u++) {
        const Step& s = r.at(u);
        double b = s.lookBlend;
        ASSERT_NEAR(s.lookAt.x, s.glowAt.x * b + s.home.x * (1 - b), 1e-3) << u;
        ASSERT_NEAR(s.lookAt.y, s.glowAt.y * b + s.home.y * (1 - b), 1e-3) << u;
        ASSERT_NEAR(s.lookAt.z, s.glowAt.z * b + s.home.z * (1 - b), 1e-3) << u;
    }
}

TEST_F(Scene0, CaptionFadesByAFortiethAnUpdateWhileTheCameraBacksAway) {
    const Scene0Run& r = run();
    // The caption is printed once, as the one white colour, with its alpha.
    ASSERT_EQ(r.captionAlpha148.size(), 1u);
    EXPECT_NEAR(r.captionAlpha148[0], 1.5f - 30 * 0.025f, 1e-4f);
    EXPECT_TRUE(r.captionAlpha188.empty()) << "faded out (alpha below 0): not printed";
}

TEST_F(Scene0, WhiteRisesToHalfThenWithTheClosingBand) {
    const Scene0Run& r = run();
    for (unsigned u = 1; u <= 414; u++) ASSERT_EQ(r.at(u).whiteLevel, 0.0f) << u;
    EXPECT_LT(r.at(433).whiteLevel, 0.5f);
    EXPECT_GE(r.at(434).whiteLevel, 0.5f);
    EXPECT_GE(r.at(459).whiteLevel, 1.0f);
    EXPECT_GT(r.whiteUpdate, 435u);
    EXPECT_LT(r.whiteUpdate, 460u);
}

TEST_F(Scene0, LightZeroSitsAtTheEye) {
    const Scene0Run& r = run();
    for (unsigned u : {1u, 200u, 300u, 420u}) {
        const float* p = r.at(u).lightEye;
        EXPECT_NEAR(p[0], 0.0f, 1e-3f) << u;
        EXPECT_NEAR(p[1], 0.0f, 1e-3f) << u;
        EXPECT_NEAR(p[2], 0.0f, 1e-3f) << u;
        EXPECT_EQ(p[3], 1.0f) << u;
    }
}

// Black means all three channels zero.
bool black(const unsigned char* p) { return p[0] == 0 && p[1] == 0 && p[2] == 0; }

TEST_F(Scene0, ClosedBandCoversTheWholeWindow) {
    const harness::Frame& f = run().closed;
    ASSERT_EQ(f.width, 800);
    int nonBlack = 0;
    for (int y = 0; y < f.height; y++)
        for (int x = 0; x < f.width; x++) nonBlack += !black(f.at(x, y));
    EXPECT_EQ(nonBlack, 0);
}

TEST_F(Scene0, OpenBandShowsThePictureBetweenBlackBars) {
    const harness::Frame& f = run().open;
    ASSERT_EQ(f.height, 600);
    int bar = (int)(600 * (16.6666f / 100.0f));  // 99 rows each
    // The edge glow's outermost lines (4 pixels wide at this height) lie on
    // the band's edges; their outer halves reach over the bars.
    int reach = 2;
    int nonBlackInBars = 0;
    for (int x = 0; x < f.width; x++) {
        for (int y = 0; y < bar - reach; y++) nonBlackInBars += !black(f.at(x, y));
        for (int y = f.height - bar + reach; y < f.height; y++) nonBlackInBars += !black(f.at(x, y));
    }
    EXPECT_EQ(nonBlackInBars, 0);
    // Inside the band: the dark blue clear colour, and the edge glow along
    // both edges of the band.
    int blue = 0;
    for (int x = 0; x < f.width; x++) blue += f.at(x, 300)[2] >= 40;
    EXPECT_GT(blue, f.width / 2);
    EXPECT_GT(f.at(400, bar)[2], 150);
    EXPECT_GT(f.at(400, f.height - bar - 1)[2], 150);
}

TEST_F(Scene0, WhiteWashFillsTheBandWhileTheBarsStayBlack) {
    const Scene0Run& r = run();
    const harness::Frame& f = r.white;
    ASSERT_EQ(f.height, 600);
    float p = r.at(r.whiteUpdate).band;
    int bar = (int)(600 * (p / 100.0f));
    ASSERT_LT(bar, 299);
    for (int x = 0; x < f.width; x += 7) {
        ASSERT_TRUE(black(f.at(x, bar - 1))) << x;
        ASSERT_TRUE(black(f.at(x, f.height - bar))) << x;
        for (int y = bar; y < f.height - bar; y += 5) {
            const unsigned char* px = f.at(x, y);
            ASSERT_EQ(px[0] + px[1] + px[2], 3 * 255) << x << "," << y;
        }
    }
}

}  // namespace
