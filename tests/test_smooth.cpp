// Smooth motion: the whole production at 60 pictures a second on a virtual
// clock. Every even picture is the update's own state (fraction 1), every odd
// one falls halfway through an update period and must show the camera, the
// objects and the particles exactly midway between the pictures either side,
// except where the scene cuts: its first update (the picture snaps to the new
// scene), a camera that jumps, a picture that was black. A particle emitted
// or re-emitted in an update is drawn where it is, never sliding from its old
// place.
//
// Then the capture tool: --fps 60 against the default 30 on the same
// stretch of every scene, even pictures byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/host.h"
#include "music/music.h"
#include "app/shell.h"
#include "app/window.h"
#include "base/clock.h"
#include "base/trace.h"
#include "fx/particles.h"
#include "gfx/glstate.h"
#include "math/camera.h"
#include "scenes/scene3_hero.h"
#include "scenes/scene4_arena.h"
#include "scenes/scene_state.h"
#include "scenes/walk.h"
#include "support/command.h"
#include "support/files.h"

namespace {

constexpr unsigned SAMPLED = 40;  // particles followed per picture

// What one picture showed of the things that move.
struct Picture {
    unsigned scene;
    float fraction;
    bool cut;                    // the scene's newest record is a cut
    std::vector<Vec3> points;    // the eye, the objects' positions and joints
    std::vector<float> values;   // fades, the fov, levels
    std::vector<Vec3> particles; // drawn positions of the first SAMPLED of each system
    std::vector<uint8_t> alive;
};

struct Production {
    float virtualTime = 0.0f;
    std::vector<Picture> pictures;
    bool ok = false;
} run;

float runNow(void*) { return run.virtualTime; }
void runWait(void*, float target) {
    if (run.virtualTime < target) run.virtualTime = target;
}

void sampleParticles(Picture& p, const ParticleSystem& s, float f) {
    for (unsigned i = 0; i < SAMPLED; i++) {
        bool alive = i < s.emitted && i < s.capacity && s.particles[i].alive == 1 && !s.isFinished();
        p.alive.push_back(alive);
        p.particles.push_back(alive ? s.drawnPosition(i, f) : Vec3(0.0f));
    }
}

void addPose(Picture& p, const ModelPose& m) {
    p.points.push_back(m.position);
    p.points.push_back(m.rotation);
    p.points.push_back(m.scale);
    for (unsigned j = 0; j < m.joints; j++) p.points.push_back(m.joint[j]);
}

void onRender(unsigned scene) {
    const float f = renderBlend;
    Picture p;
    p.scene = scene;
    p.fraction = f;
    p.points.push_back(camera.position);  // the render aimed the camera at its blend
    p.points.push_back(camera.direction);
    switch (scene) {
    case 0: {
        Scene0View v = scene0Picture(f);
        p.cut = scene0View().cut;
        p.values = {v.band, v.whiteLevel, v.captionAlpha};
        p.points.push_back(v.light.position);
        sampleParticles(p, scene0Glow(), scene0View().cut ? 1.0f : f);
        break;
    }
    case 1: {
        Scene1View v = scene1Picture(f);
        p.cut = scene1View().cut;
        p.values = {v.fade, v.eyeLight.intensity, v.siteLight.intensity};
        addPose(p, v.grubnik);
        sampleParticles(p, scene1Glow(), scene1View().cut ? 1.0f : f);
        break;
    }
    case 2: {
        Scene2View v = scene2Picture(f);
        p.cut = scene2View().cut;
        p.values = {v.tubeAlpha, v.view.fov, v.bend.x, v.bend.y};
        addPose(p, v.telephone);
        sampleParticles(p, scene2Stars(), scene2View().cut ? 1.0f : f);
        break;
    }
    case 3: {
        Scene3View v = scene3Picture(f);
        p.cut = scene3View().cut;
        p.values = {v.fade, v.light.intensity};
        addPose(p, v.hero);
        addPose(p, v.telephone);
        break;
    }
    case 4: {
        Scene4View v = scene4Picture(f);
        p.cut = scene4View().cut;
        p.values = {v.titleFade, v.figure.intensity, v.titles.versus.y, v.titles.hero.x};
        addPose(p, v.hero);
        addPose(p, v.grubnik);
        for (const LightPose& l : v.lamps) p.points.push_back(l.position);
        for (const ParticleSystem& g : cornerGlows) sampleParticles(p, g, scene4View().cut ? 1.0f : f);
        break;
    }
    }
    run.pictures.push_back(std::move(p));
}

const Production& production() {
    static bool played;
    if (played) return run;
    played = true;
    if (chdir(OMBRIXAL_CONTENT_DIR) != 0) return run;
    if (openWindow("Ombrixal", 64, 48, 32, WINDOW_HIDDEN) != 0) return run;
    TimeSource clock = {runNow, runWait, nullptr};
    setTimeSource(&clock);
    musicForceSilentOutput(true);
    ShellHooks hooks = {nullptr, nullptr, onRender};
    HostSettings settings = {};
    settings.hooks = &hooks;
    settings.pictureRate = 60;
    hostInit(settings);
    hostRun();
    hostCleanup();
    setTimeSource(nullptr);
    run.ok = true;
    return run;
}

bool midway(float v, float a, float b) {
    float m = (a + b) * 0.5f;
    float scale = std::max({1.0f, std::fabs(a), std::fabs(b)});
    return std::fabs(v - m) <= 2e-6f * scale;
}

bool midway(const Vec3& v, const Vec3& a, const Vec3& b) {
    return midway(v.x, a.x, b.x) && midway(v.y, a.y, b.y) && midway(v.z, a.z, b.z);
}

// Directions blend the short way and are renormalised: midway in angle.
bool midwayDirection(const Vec3& v, const Vec3& a, const Vec3& b) {
    Vec3 m = (a + b) * 0.5f;
    float length = m.length();
    if (length < 1e-6f) return true;
    m = m / length;
    return std::fabs(v.x - m.x) < 1e-5f && std::fabs(v.y - m.y) < 1e-5f && std::fabs(v.z - m.z) < 1e-5f;
}

bool same(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

std::string text(const Vec3& v) {
    char s[96];
    snprintf(s, sizeof s, "(%.7g, %.7g, %.7g)", v.x, v.y, v.z);
    return s;
}

}  // namespace

TEST(SmoothMotion, PicturesAlternateBetweenUpdatesAndHalfways) {
    const Production& r = production();
    ASSERT_TRUE(r.ok);
    // 6400 updates in 6395 passes, two pictures each but the last update's.
    ASSERT_GT(r.pictures.size(), 12000u);
    for (size_t i = 0; i < r.pictures.size(); i++) {
        float expected = i % 2 == 0 ? 0.5f : 1.0f;
        ASSERT_EQ(r.pictures[i].fraction, expected) << "picture " << i + 1;
    }
}

TEST(SmoothMotion, OddPicturesLieMidwayExceptAtCuts) {
    const Production& r = production();
    ASSERT_TRUE(r.ok);
    unsigned checked = 0, cuts = 0, failures = 0;
    std::vector<unsigned> cutScenesSeen;
    for (size_t i = 2; i + 1 < r.pictures.size(); i += 2) {
        const Picture& a = r.pictures[i - 1];  // the update before, as it is
        const Picture& v = r.pictures[i];      // halfway through the next period
        const Picture& b = r.pictures[i + 1];  // the next update, as it is
        ASSERT_EQ(v.scene, b.scene);
        if (a.scene != v.scene) {
            // A scene's first picture snaps: nothing of the scene before.
            EXPECT_TRUE(v.cut) << "picture " << i + 1 << " starts scene " << v.scene;
            cutScenesSeen.push_back(v.scene);
        }
        if (v.cut) {
            cuts++;
            // A cut draws the newest record as it is.
            for (size_t k = 0; k < v.points.size(); k++)
                if (!same(v.points[k], b.points[k]) && failures++ < 10)
                    ADD_FAILURE() << "picture " << i + 1 << " (a cut) point " << k << ": " << text(v.points[k])
                                  << " is not " << text(b.points[k]);
            continue;
        }
        checked++;
        ASSERT_EQ(v.points.size(), a.points.size());
        for (size_t k = 0; k < v.points.size(); k++) {
            bool ok = k == 1 ? midwayDirection(v.points[k], a.points[k], b.points[k])
                             : midway(v.points[k], a.points[k], b.points[k]);
            if (!ok && failures++ < 10)
                ADD_FAILURE() << "scene " << v.scene << " picture " << i + 1 << " point " << k << ": "
                              << text(v.points[k]) << " between " << text(a.points[k]) << " and " << text(b.points[k]);
        }
        for (size_t k = 0; k < v.values.size(); k++)
            if (!midway(v.values[k], a.values[k], b.values[k]) && failures++ < 10)
                ADD_FAILURE() << "scene " << v.scene << " picture " << i + 1 << " value " << k << ": " << v.values[k]
                              << " between " << a.values[k] << " and " << b.values[k];
        // Particles: drawn only when they exist in the update shown; midway
        // when they moved as particles move, where they are when they were
        // emitted afresh (a jump), never anywhere in between.
        for (size_t k = 0; k < v.particles.size(); k++) {
            if (!b.alive[k]) continue;
            const Vec3& pa = a.particles[k];
            const Vec3& pv = v.particles[k];
            const Vec3& pb = b.particles[k];
            bool jumped = !a.alive[k] || (pb - pa).length() > 20.0f;
            bool ok = same(pv, pb) || (!jumped && midway(pv, pa, pb));
            if (!ok && failures++ < 10)
                ADD_FAILURE() << "scene " << v.scene << " picture " << i + 1 << " particle " << k << ": " << text(pv)
                              << " between " << text(pa) << " and " << text(pb);
        }
    }
    EXPECT_EQ(cutScenesSeen, (std::vector<unsigned>{1, 2, 3, 4}));
    // For the live benchmark's judder: the spread of the camera's own step
    // between pictures on this perfect clock (steps within two pictures of
    // a moving one, a cut's jump left out), the floor a live run can reach.
    for (unsigned scene = 0; scene < 5; scene++) {
        std::vector<double> steps;
        for (size_t i = 1; i < r.pictures.size(); i++)
            if (r.pictures[i].scene == scene && r.pictures[i - 1].scene == scene)
                steps.push_back((r.pictures[i].points[0] - r.pictures[i - 1].points[0]).length());
        std::vector<double> moving, nonzero;
        for (size_t k = 0; k < steps.size(); k++) {
            bool near = false;
            for (size_t j = k >= 2 ? k - 2 : 0; j <= k + 2 && j < steps.size(); j++) near = near || steps[j] > 1e-6;
            if (near) moving.push_back(steps[k]);
            if (steps[k] > 1e-6) nonzero.push_back(steps[k]);
        }
        if (nonzero.empty()) continue;
        std::sort(nonzero.begin(), nonzero.end());
        double limit = 8 * nonzero[nonzero.size() / 2], sum = 0, squares = 0;
        size_t n = 0;
        for (double d : moving)
            if (d <= limit) sum += d, squares += d * d, n++;
        double mean = sum / n;
        printf("  scene %u: the camera's own step spread at 60 pictures a second %.3f\n", scene,
               std::sqrt(std::max(0.0, squares / n - mean * mean)) / mean);
    }
    // Cuts are rare: the scenes' starts, scene 1's black opening and its
    // first picture, scene 4's camera changing track.
    EXPECT_LT(cuts, 100u);
    EXPECT_GT(checked, 6000u);
    printf("  %u halfway pictures checked, %u cuts\n", checked, cuts);
}

// A particle re-emitted in an update is not drawn sliding from its old place:
// the tunnel's stars leave through the near face and come back at the far one.
TEST(SmoothMotion, RespawnedStarsAreNotDrawnSliding) {
    const Production& r = production();
    ASSERT_TRUE(r.ok);
    unsigned respawns = 0;
    for (size_t i = 2; i + 1 < r.pictures.size(); i += 2) {
        const Picture& a = r.pictures[i - 1];
        const Picture& v = r.pictures[i];
        const Picture& b = r.pictures[i + 1];
        if (v.scene != 2 || a.scene != 2 || v.cut) continue;
        for (size_t k = 0; k < v.particles.size(); k++) {
            if (!a.alive[k] || !b.alive[k]) continue;
            if (b.particles[k].z - a.particles[k].z < 50.0f) continue;  // moved on towards the camera
            respawns++;
            EXPECT_TRUE(same(v.particles[k], b.particles[k]))
                << "picture " << i + 1 << " star " << k << " drawn at " << text(v.particles[k]) << " between "
                << text(a.particles[k]) << " and " << text(b.particles[k]);
        }
    }
    EXPECT_GT(respawns, 10u);
}

// The capture tool at 60 pictures a second: every even picture is the 30 a
// second capture's frame of the same moment, byte for byte, through both
// renderers (every 20th frame of the production against every 10th of its
// even pictures' frames).
TEST(SmoothMotion, CaptureAtSixtyKeepsTheThirtyPicturesAsItsEvenOnes) {
    const std::string tool = OMBRIXAL_BIN_DIR "/ombrixal-capture";
    const std::string content = OMBRIXAL_CONTENT_DIR;
    std::string dir = testTempDir("smooth-capture");
    for (const char* renderer : {"gl11", "es2"}) {
        std::string at30 = dir + "/" + renderer + "-30", at60 = dir + "/" + renderer + "-60";
        std::string common = tool + " --data '" + content + "' --renderer " + renderer + " --size 160x120";
        CommandRun a = runCommand(common + " --every 20 --frames '" + at30 + "' 2>/dev/null");
        CommandRun b = runCommand(common + " --fps 60 --from 2 --every 20 --frames '" + at60 + "' 2>/dev/null");
        ASSERT_EQ(a.status, 0) << renderer << " at 30";
        ASSERT_EQ(b.status, 0) << renderer << " at 60";
        unsigned compared = 0;
        for (unsigned frame = 1;; frame += 20) {
            char n30[32], n60[32];
            snprintf(n30, sizeof n30, "/frame-%06u.png", frame);
            snprintf(n60, sizeof n60, "/frame-%06u.png", 2 * frame);
            std::vector<uint8_t> p30 = readFile(at30 + n30);
            if (p30.empty()) break;
            std::vector<uint8_t> p60 = readFile(at60 + n60);
            EXPECT_TRUE(p30 == p60) << renderer << ": frame " << frame << " at 30 against picture " << 2 * frame;
            compared++;
        }
        EXPECT_GE(compared, 300u) << renderer;
        printf("  %s: %u pictures compared\n", renderer, compared);
    }
}
