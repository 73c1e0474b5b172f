// Scene 2 (telephone tunnel): the whole timeline played once on the fixed
// 30 Hz step and recorded update by update, with frames rendered while the
// tube glows and once it has faded below zero.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "gfx/gl.h"

#include <cmath>

#include "fx/particles.h"
#include "math/camera.h"
#include "support/scene_harness.h"
#include "scenes/scene_state.h"
#include "scenes/scenes.h"
#include "scenes/shared_objects.h"

namespace {

struct Step {
    bool finished;
    float phoneZ;
    Vec3 phone, phoneRotation;
    float tubeAlpha;
    float tubeSpin, tubeScroll, tubeScrollSpeed;
    float fov;
    bool starRespawn;
    unsigned starsAlive;
    float projection0;  // GL projection matrix [0], follows the fov
};

struct Scene2Run {
    bool ok = false;
    std::vector<Step> steps;  // steps[u - 1] is update u
    harness::Frame glowing;   // after update 1140, the tube at 0.7575
    harness::Frame faded;     // after update 1274, the tube's alpha below 0
    const Step& at(unsigned update) const { return steps[update - 1]; }
};

const Scene2Run& run() {
    static Scene2Run r;
    static bool played;
    if (played) return r;
    played = true;
    if (!harness::openScene()) return r;
    harness::openContent();
    scene2Load();
    scene2Start();
    for (unsigned u = 1; u <= 3000; u++) {
        harness::currentUpdate() = u;
        Step s;
        s.finished = scene2Update();
        const Scene2State& st = scene2State();
        const ParticleSystem& stars = scene2Stars();
        s.phoneZ = telephoneModel.position.z;
        s.phone = telephoneModel.position;
        s.phoneRotation = telephoneModel.rotation;
        s.tubeAlpha = st.tubeAlpha;
        s.tubeSpin = st.tubeSpin;
        s.tubeScroll = st.tubeScroll;
        s.tubeScrollSpeed = st.tubeScrollSpeed;
        s.fov = camera.fov;
        s.starRespawn = (stars.flags & PARTICLE_RESPAWN) != 0;
        s.starsAlive = stars.liveCount();
        float m[16];
        gl.GetFloatv(GL_PROJECTION_MATRIX, m);
        s.projection0 = m[0];
        r.steps.push_back(s);
        if (s.finished) break;
        if (u == 60 || u == 600) {
            scene2Render();
            harness::dumpFrame(u == 60 ? "scene2_060" : "scene2_600");
        }
        if (u == 1140) {
            scene2Render();
            r.glowing = harness::grabbed();
            harness::dumpFrame("scene2_1140");
        }
        if (u == 1274) {
            scene2Render();
            r.faded = harness::grabbed();
            harness::dumpFrame("scene2_1274");
        }
    }
    r.ok = true;
    return r;
}

class Scene2 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(run().ok) << "the scene did not run: no GL context";
    }
};

TEST_F(Scene2, LastsExactly1275UpdatesWithItsPhasesOnTime) {
    const Scene2Run& r = run();
    ASSERT_EQ(r.steps.size(), 1275u);
    for (unsigned u = 1; u < 1275; u++) ASSERT_FALSE(r.at(u).finished) << u;
    EXPECT_TRUE(r.at(1275).finished);

    const struct { unsigned phase, update; } table[] = {
        {SCENE2_TUBE, 101},     // tube faded in
        {SCENE2_FASTER, 984},   // telephone past z 300
        {SCENE2_ENDING, 1141},  // telephone past z 400
    };
    std::vector<harness::TraceEvent>& events = harness::traceEvents();
    ASSERT_EQ(events.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(events[i].scene, 2u);
        EXPECT_EQ(events[i].phase, table[i].phase);
        EXPECT_EQ(events[i].update, table[i].update) << "phase " << table[i].phase;
    }
    EXPECT_LE(r.at(983).phoneZ, 300.0f);
    EXPECT_GT(r.at(984).phoneZ, 300.0f);
    EXPECT_LE(r.at(1140).phoneZ, 400.0f);
    EXPECT_GT(r.at(1141).phoneZ, 400.0f);
    EXPECT_NEAR(r.at(1275).phoneZ, 497.0f, 1.0f);
}

TEST_F(Scene2, TelephoneAcceleratesAlongTheTube) {
    const Scene2Run& r = run();
    // z after n updates: 10 + 0.0006 n (n - 1) / 2, summed in single precision.
    for (unsigned n : {1u, 2u, 3u, 10u, 100u, 500u, 984u, 1141u, 1275u}) {
        double expected = 10.0 + 0.0006 * n * (n - 1) / 2.0;
        EXPECT_NEAR(r.at(n).phoneZ, expected, 1e-4 * expected) << n;
    }
    EXPECT_EQ(r.at(1).phoneZ, 10.0f);
}

TEST_F(Scene2, TelephoneFollowsTheBendAndTumbles) {
    // Sideways: sin(z / 200) times the bend, the bend (25, 0) turning by
    // pi / 100 after every update; tumbling: 0.9, 1.8 and -0.9 degrees an
    // update about x, y and z, from (0, 90, 0).
    const Scene2Run& r = run();
    const double turn = 3.141592 / 100.0;
    for (unsigned u = 1; u <= r.steps.size(); u++) {
        const Step& s = r.at(u);
        double bendX = 25.0 * std::cos((u - 1) * turn), bendY = 25.0 * std::sin((u - 1) * turn);
        double side = std::sin(s.phone.z / 200.0);
        ASSERT_NEAR(s.phone.x, side * bendX, 2e-3) << u;
        ASSERT_NEAR(s.phone.y, side * bendY, 2e-3) << u;
        ASSERT_NEAR(s.phoneRotation.x, 0.9 * u, 1e-4 * u) << u;
        ASSERT_NEAR(s.phoneRotation.y, 90.0 + 1.8 * u, 1e-4 * u) << u;
        ASSERT_NEAR(s.phoneRotation.z, -0.9 * u, 1e-4 * u) << u;
    }
}

TEST_F(Scene2, TubeFadesInOver101UpdatesAndOutInTheEnding) {
    const Scene2Run& r = run();
    for (unsigned u = 1; u <= 100; u++) ASSERT_LT(r.at(u).tubeAlpha, 0.75f) << u;
    EXPECT_NEAR(r.at(101).tubeAlpha, 0.7575f, 1e-5f);
    for (unsigned u = 101; u <= 1140; u++) ASSERT_EQ(r.at(u).tubeAlpha, r.at(101).tubeAlpha) << u;
    // Below zero for the last 34 rendered frames (updates 1241..1274).
    for (unsigned u = 1141; u <= 1240; u++) ASSERT_GE(r.at(u).tubeAlpha, 0.0f) << u;
    for (unsigned u = 1241; u <= 1274; u++) ASSERT_LT(r.at(u).tubeAlpha, 0.0f) << u;
    EXPECT_GE(r.at(1274).tubeAlpha, -0.25f);
    EXPECT_LT(r.at(1275).tubeAlpha, -0.25f);
}

TEST_F(Scene2, TextureOffsetsWrapAndTheScrollSpeedsUpPast300) {
    const Scene2Run& r = run();
    for (unsigned u = 1; u < 1275; u++) {
        const Step& s = r.at(u);
        ASSERT_GT(s.tubeSpin, 0.0f) << u;
        ASSERT_LE(s.tubeSpin, 1.0f) << u;
        ASSERT_GT(s.tubeScroll, 0.0f) << u;
        ASSERT_LE(s.tubeScroll, 1.0f) << u;
    }
    EXPECT_EQ(r.at(983).tubeScrollSpeed, 0.01f);
    EXPECT_NEAR(r.at(984).tubeScrollSpeed, 0.0105f, 1e-7f);
    EXPECT_NEAR(r.at(1274).tubeScrollSpeed, 0.01f + 291 * 0.0005f, 1e-4f);
}

TEST_F(Scene2, FieldOfViewWidensTo80AndReachesTheProjection) {
    const Scene2Run& r = run();
    EXPECT_LT(r.at(749).fov, 80.0f);
    EXPECT_GE(r.at(750).fov, 80.0f);
    EXPECT_EQ(r.at(751).fov, r.at(750).fov);
    // The projection is re-applied every update: a wider view, a smaller scale.
    EXPECT_GT(r.at(1).projection0, r.at(400).projection0);
    EXPECT_GT(r.at(400).projection0, r.at(800).projection0);
}

TEST_F(Scene2, StarsStopRenewingInTheEnding) {
    const Scene2Run& r = run();
    EXPECT_TRUE(r.at(1140).starRespawn);
    EXPECT_FALSE(r.at(1141).starRespawn);
    EXPECT_EQ(r.at(600).starsAlive, 150u);
    // Stars in flight fly on until they leave the box (100 units at 50 per
    // second: within 60 updates), then the stream is empty.
    EXPECT_GT(r.at(1145).starsAlive, 0u);
    EXPECT_EQ(r.at(1274).starsAlive, 0u);
}

// Mean red over the left and right quarters of the picture, where the tube's
// near walls fill the view.
double wallRed(const harness::Frame& f) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < f.height; y += 3)
        for (int x = 0; x < f.width; x += 3) {
            if (x > f.width / 4 && x < 3 * f.width / 4) continue;
            sum += f.at(x, y)[0];
            n++;
        }
    return sum / n;
}

TEST_F(Scene2, TubeGlowsAndIsGoneOnceItsAlphaIsNegative) {
    const Scene2Run& r = run();
    ASSERT_EQ(r.glowing.width, 800);
    ASSERT_EQ(r.faded.width, 800);
    EXPECT_GT(wallRed(r.glowing), 40.0);
    EXPECT_LT(wallRed(r.faded), 2.0);
}

}  // namespace
