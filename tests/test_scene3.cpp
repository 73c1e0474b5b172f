// Scene 3, the hero steps out: its timeline under a fake clock (one update
// per call, 30 per second), the walk step's numbers, and the scene with and
// without its figure and telephone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/engine.h"
#include "base/clock.h"
#include "base/trace.h"
#include "archive/archive.h"
#include "gfx/texture_archive.h"
#include "gfx/glstate.h"
#include "gfx/lights.h"
#include "math/camera.h"
#include "scenes/scene3_hero.h"
#include "scenes/scenes.h"
#include "scenes/shared_objects.h"
#include "scenes/walk.h"
#include "content_required.h"
#include "support/gl_context.h"
#include "support/model_fixtures.h"

namespace {

struct PhaseChange {
    unsigned phase;
    int update;
};

int currentUpdate;
std::vector<PhaseChange> changes;

void recordPhase(unsigned scene, unsigned phase) {
    EXPECT_EQ(scene, 3u);
    changes.push_back({phase, currentUpdate});
}

// One small triangle per object, object i lifted by i / 4 so the figure has
// some height; the head (object 0) sits on top at y = 3.
std::vector<GloObject> figureObjects(int count) {
    std::vector<GloObject> objects;
    for (int i = 0; i < count; i++) {
        GloObject o;
        o.name = "part" + std::to_string(i);
        o.position = i == 0 ? Vec3(0.0f, 3.0f, 0.0f) : Vec3(0.0f, i * 0.25f, 0.0f);
        o.vertices = {Vec3(-0.5f, 0.0f, 0.0f), Vec3(0.5f, 0.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f)};
        o.faces = {gloFace(0, 1, 2), gloFace(0, 2, 1)};
        objects.push_back(o);
    }
    return objects;
}

void loadFigure(Model& model, const char* name, int objects) {
    std::string file = writeFixture(name, buildGlo({}, figureObjects(objects)));
    ASSERT_EQ(model.load(file.c_str()), 0);
    ASSERT_EQ(model.objectCount, (uint32_t)objects);
}

class Scene3 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(openTestGLContext(320, 240)) << "no GL context";
        initGL();
        setFrameRate(UPDATES_PER_SECOND);
        setActiveObjectPack(nullptr);
        setActiveTexturePack(nullptr);
        resetRandom();
        scene3 = Scene3State();
        walkStepValue = 0.12f;
        changes.clear();
        currentUpdate = 0;
        setTracePhaseHook(recordPhase);
    }
    void TearDown() override {
        setTracePhaseHook(nullptr);
        heroModel.free();
        telephoneModel.free();
    }

    // Starts the scene and updates it until it reports the end (at most
    // limit updates); returns the number of the update that did.
    int playScene(int limit = 2000) {
        scene3Start();
        for (currentUpdate = 1; currentUpdate <= limit; currentUpdate++)
            if (scene3Update()) return currentUpdate;
        return 0;
    }

    void expectTimeline() {
        ASSERT_EQ(changes.size(), 5u);
        const int starts[] = {82, 183, 241, 342, 713};
        for (unsigned i = 0; i < 5; i++) {
            EXPECT_EQ(changes[i].phase, i + 1);
            EXPECT_EQ(changes[i].update, starts[i]) << "phase " << i + 1;
        }
    }
};

}  // namespace

TEST_F(Scene3, PlaysItsTimelineIn795Updates) {
    loadFigure(heroModel, "hero.glo", 12);
    loadFigure(telephoneModel, "telephone.glo", 3);
    EXPECT_EQ(playScene(), 795);
    expectTimeline();

    EXPECT_NEAR(heroModel.position.z, 83.7f, 0.05f);
    EXPECT_NEAR(heroModel.position.x, 0.0f, 3e-3f);  // degToRad(-90) is not quite -pi/2
    EXPECT_EQ(heroModel.position.y, 0.0f);
    EXPECT_FLOAT_EQ(walkStepValue, -0.12f);
    EXPECT_GE(scene3.fade, 2.0f);
    // The head keeps its last turn, and the joints that follow it too.
    EXPECT_NEAR(heroModel.objects[0].rotation.y, -2.4f, 1e-4f);
    EXPECT_EQ(heroModel.objects[5].rotation.y, heroModel.objects[0].rotation.y);
    EXPECT_EQ(heroModel.objects[9].rotation.y, heroModel.objects[0].rotation.y);
    // The legs and their followers are back at rest.
    for (unsigned i : {1u, 2u}) {
        EXPECT_EQ(heroModel.objects[i].rotation.x, 0.0f);
        EXPECT_EQ(heroModel.objects[i].rotation.y, 0.0f);
        EXPECT_EQ(heroModel.objects[i].rotation.z, 0.0f);
    }
    for (unsigned i : {7u, 8u, 10u, 11u}) EXPECT_EQ(heroModel.objects[i].rotation.z, 0.0f) << i;
    // The door has closed again; the whole intro is on screen.
    EXPECT_GE(telephoneModel.objects[2].rotation.y, 0.0f);
    EXPECT_STREQ(scene3.introBuffer, "The legendary ninja master\nZanthor has come to save\nthe world.");
}

TEST_F(Scene3, PhasesMoveTheDoorTheHeadAndTheCamera) {
    loadFigure(heroModel, "hero.glo", 12);
    loadFigure(telephoneModel, "telephone.glo", 3);
    scene3Start();
    EXPECT_EQ(telephoneModel.position.y, 2.25f);
    EXPECT_EQ(telephoneModel.position.z, 30.0f);
    EXPECT_EQ(heroModel.rotation.y, -90.0f);

    float fadeAtPhase1 = 0, doorAtPhase2 = 0;
    Vec3 heroAtPhase2(0.0f), offsetAtPhase4(0.0f);
    std::string introAt416, introAt417;
    float headMax = 0, headMin = 0;
    for (currentUpdate = 1; currentUpdate <= 795; currentUpdate++) {
        unsigned before = scene3.phase;
        float zBefore = heroModel.position.z;
        ASSERT_EQ(scene3Update(), currentUpdate == 795);
        if (currentUpdate == 795) break;
        if (scene3.phase == 1 && before == 0) fadeAtPhase1 = scene3.fade;
        if (scene3.phase == 2 && before == 1) {
            doorAtPhase2 = telephoneModel.objects[2].rotation.y;
            heroAtPhase2 = heroModel.position;
        }
        if (scene3.phase == 4 && before == 3) offsetAtPhase4 = scene3.cameraOffset;
        if (currentUpdate == 416) introAt416 = scene3.introBuffer;
        if (currentUpdate == 417) introAt417 = scene3.introBuffer;
        headMax = std::fmax(headMax, heroModel.objects[0].rotation.y);
        headMin = std::fmin(headMin, heroModel.objects[0].rotation.y);
        // The figure walks in phases 2, 4 and 5 and stands still otherwise.
        bool walks = scene3.phase == 2 || scene3.phase == 4 || scene3.phase == 5;
        if (walks)
            EXPECT_GT(heroModel.position.z, zBefore) << currentUpdate;
        else
            EXPECT_EQ(heroModel.position.z, zBefore) << currentUpdate;
        // The camera follows the figure at its offset and aims 2 above it.
        EXPECT_EQ(camera.target, &scene3.lookAt);
        EXPECT_EQ(scene3.lookAt.y, heroModel.position.y + 2.0f);
        EXPECT_EQ(camera.position.z, heroModel.position.z + scene3.cameraOffset.z);
        // Light 0 rides with the camera and flickers between 1.5 and 2.
        EXPECT_EQ(lights[0].position.x, camera.position.x);
        EXPECT_GE(lights[0].intensity, 1.5f);
        EXPECT_LT(lights[0].intensity, 2.0f);
    }
    EXPECT_NEAR(fadeAtPhase1, -0.025f, 1e-5f);
    EXPECT_LE(doorAtPhase2, -90.0f);
    EXPECT_GT(doorAtPhase2, -90.1f);
    EXPECT_GT(heroAtPhase2.z, 30.0f);  // the step of the update that entered phase 2
    EXPECT_NEAR(offsetAtPhase4.x, 2.706f, 1e-3f);
    EXPECT_NEAR(offsetAtPhase4.y, 2.596f, 1e-3f);
    EXPECT_NEAR(offsetAtPhase4.z, 5.96f, 1e-3f);
    // The head turns between about +-60 degrees.
    EXPECT_GT(headMax, 60.0f);
    EXPECT_LT(headMin, -60.0f);
    EXPECT_LT(headMax, 62.5f);
    // The intro is complete on the 75th update of phase 4 (update 417).
    EXPECT_EQ(introAt417, scene3Intro);
    EXPECT_NE(introAt416, scene3Intro);
}

TEST_F(Scene3, RunsWithoutItsFigureAndTelephone) {
    // No content: the figure and the telephone are empty models, their joints
    // stand-ins; the timeline is the same and nothing is read past them.
    ASSERT_EQ(heroModel.objectCount, 0u);
    ASSERT_EQ(telephoneModel.objectCount, 0u);
    EXPECT_EQ(playScene(), 795);
    expectTimeline();
    EXPECT_NEAR(heroModel.position.z, 83.7f, 0.05f);
    scene3Render();
}

TEST_F(Scene3, RunsWithAShortFigure) {
    loadFigure(heroModel, "short_hero.glo", 3);
    loadFigure(telephoneModel, "short_telephone.glo", 1);
    EXPECT_EQ(playScene(), 795);
    expectTimeline();
    EXPECT_NEAR(heroModel.objects[0].rotation.y, -2.4f, 1e-4f);
    EXPECT_EQ(heroModel.objects[1].rotation.z, 0.0f);
    scene3Render();
}

TEST_F(Scene3, FigureShowsOnceTheFadeHasLifted) {
    loadFigure(heroModel, "hero.glo", 12);
    loadFigure(telephoneModel, "telephone.glo", 3);
    scene3Start();
    for (currentUpdate = 1; currentUpdate <= 200; currentUpdate++) scene3Update();
    scene3Render();
    // The figure stands at the look-at point's foot, in the middle of the
    // picture: lit grey over the dark blue clear colour.
    std::vector<unsigned char> rgba(320 * 240 * 4);
    readTestPixels(0, 0, 320, 240, rgba.data());
    int figure = 0;
    for (size_t i = 0; i < rgba.size(); i += 4)
        if (rgba[i] > 60 && rgba[i + 1] > 60) figure++;
    EXPECT_GT(figure, 50);
}

class WalkStep : public ::testing::Test {
protected:
    void SetUp() override {
        heroModel.free();
        for (unsigned i = 0; i < HERO_JOINTS; i++) heroJoint(i) = Vec3(0.0f);
        heroModel.position = Vec3(0.0f, 0.0f, 30.0f);
        walkStepValue = 0.12f;
    }
};

TEST_F(WalkStep, SwingsTheLegsBy7Point2DegreesAndTurnsPast45) {
    float expected[] = {7.2f, 14.4f, 21.6f, 28.8f, 36.0f, 43.2f, 50.4f, 43.2f, 36.0f};
    heroModel.rotation = Vec3(0.0f, -90.0f, 0.0f);
    for (int step = 0; step < 9; step++) {
        walkStep();
        float leg1 = heroJoint(HERO_LEG1).z;
        EXPECT_NEAR(leg1, expected[step], 1e-4f) << "step " << step + 1;
        EXPECT_EQ(heroJoint(HERO_LEG2).z, -leg1);
        EXPECT_EQ(heroJoint(7).z, -leg1 / 2.0f);
        EXPECT_EQ(heroJoint(10).z, -leg1 / 2.0f);
        EXPECT_EQ(heroJoint(8).z, leg1 / 2.0f);
        EXPECT_EQ(heroJoint(11).z, leg1 / 2.0f);
        // The body sways by leg 1's angle / 20.
        EXPECT_NEAR(heroModel.rotation.z, leg1 / 20.0f, 1e-5f);
        // The stride turns back once the swing is past 45 degrees (step 7).
        EXPECT_FLOAT_EQ(walkStepValue, step < 6 ? 0.12f : -0.12f) << "step " << step + 1;
    }
}

TEST_F(WalkStep, WalksAlongItsHeadingByTheStride) {
    struct Case {
        Vec3 rotation;
        Vec3 direction;
    } cases[] = {
        {Vec3(0.0f, -90.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f)},  // scene 3: along +z
        {Vec3(0.0f, 180.0f, 0.0f), Vec3(-1.0f, 0.0f, 0.0f)}, // scene 4: along -x
        {Vec3(0.0f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation.y);
        SetUp();
        heroModel.rotation = c.rotation;
        Vec3 start = heroModel.position;
        // The first step, legs together, moves by the full stride.
        walkStep();
        Vec3 d = heroModel.position - start;
        EXPECT_NEAR(d.x, 0.12f * c.direction.x, 1e-4f);
        EXPECT_NEAR(d.y, 0.0f, 1e-6f);
        EXPECT_NEAR(d.z, 0.12f * c.direction.z, 1e-4f);
        // The second moves by 0.12 x cos(7.2 degrees), and the sway does not
        // bend the path: it stays on the heading.
        Vec3 before = heroModel.position;
        walkStep();
        d = heroModel.position - before;
        EXPECT_NEAR(d.length(), 0.12f * std::cos(7.2 * 0.017453), 1e-5f);
        for (int i = 0; i < 40; i++) walkStep();
        d = heroModel.position - start;
        float along = d.x * c.direction.x + d.z * c.direction.z;
        EXPECT_GT(along, 3.0f);
        EXPECT_NEAR(d.y, 0.0f, 1e-5f);
        EXPECT_NEAR(d.length(), along, 1e-3f);
    }
}

TEST_F(WalkStep, NegativeStrideSwingsTheOtherWayAndStillWalksForward) {
    walkStepValue = -0.12f;  // as scene 3 leaves it for scene 4
    heroModel.rotation = Vec3(0.0f, 180.0f, 0.0f);
    heroModel.position = Vec3(8.0f, 0.0f, 0.0f);
    walkStep();
    EXPECT_NEAR(heroJoint(HERO_LEG1).z, -7.2f, 1e-5f);
    EXPECT_NEAR(heroModel.position.x, 8.0f - 0.12f, 1e-5f);
}

// The scene with the generated demo content, when it exists: the figure has
// the twelve objects the scene addresses, and the timeline is the same.
TEST(Scene3Content, RealFigureAndTelephonePlayTheSameTimeline) {
    std::string dir = OMBRIXAL_CONTENT_DIR;
    if (access((dir + "/globject.mdf").c_str(), R_OK) != 0 || access((dir + "/gltexture.mdf").c_str(), R_OK) != 0)
        SKIP_WITHOUT_CONTENT("no generated content in " << dir);
    ASSERT_TRUE(openTestGLContext(320, 240)) << "no GL context";
    initGL();
    setFrameRate(UPDATES_PER_SECOND);
    resetRandom();
    ASSERT_EQ(TexturePack.open((dir + "/gltexture.mdf").c_str()), 0);
    ASSERT_EQ(ObjectPack.open((dir + "/globject.mdf").c_str(), false, nullptr, nullptr), 0);
    setActiveTexturePack(&TexturePack);
    setActiveObjectPack(&ObjectPack);
    scene3 = Scene3State();
    walkStepValue = 0.12f;
    changes.clear();
    setTracePhaseHook(recordPhase);

    scene3Load();
    ASSERT_EQ(telephoneModel.load("telephone.glo"), 0);
    EXPECT_GE(heroModel.objectCount, 12u);
    EXPECT_GE(telephoneModel.objectCount, 3u);
    scene3Start();
    int end = 0;
    for (currentUpdate = 1; currentUpdate <= 2000 && !end; currentUpdate++) {
        if (scene3Update()) end = currentUpdate;
        if (currentUpdate % 100 == 0) scene3Render();
    }
    setTracePhaseHook(nullptr);
    EXPECT_EQ(end, 795);
    const int starts[] = {82, 183, 241, 342, 713};
    ASSERT_EQ(changes.size(), 5u);
    for (unsigned i = 0; i < 5; i++) EXPECT_EQ(changes[i].update, starts[i]) << "phase " << i + 1;
    EXPECT_NEAR(heroModel.position.z, 83.7f, 0.05f);

    scene3Unload();
    telephoneModel.free();
    setActiveObjectPack(nullptr);
    setActiveTexturePack(nullptr);
    TexturePack.close();
    ObjectPack.close();
}
