// Scene 4, the arena showdown: its load-time changes to the arena, the lamps
// and the figure light, and its whole timeline under a fake clock (one update
// per call, 30 per second) with small content built here; then, when the
// demo content has been generated, the scene with the real arena and paths.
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
#include "scenes/dialogue.h"
#include "scenes/scene4_arena.h"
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
    EXPECT_EQ(scene, 4u);
    changes.push_back({phase, currentUpdate});
}

int phaseStart(unsigned phase) {
    for (const PhaseChange& c : changes)
        if (c.phase == phase) return c.update;
    return -1;
}

GloObject triangleObject(const char* name, Vec3 position, int material = 0) {
    GloObject o;
    o.name = name;
    o.position = position;
    o.material = material;
    o.vertices = {Vec3(-0.5f, 0.0f, 0.0f), Vec3(0.5f, 0.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f)};
    o.faces = {gloFace(0, 1, 2), gloFace(0, 2, 1)};
    return o;
}

// Object 3 is a bent sheet: two faces meeting at a right angle along the
// edge v0-v2, and one face without area.
GloObject bentSheet() {
    GloObject o;
    o.name = "bent";
    o.vertices = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)};
    o.faces = {gloFace(0, 1, 2), gloFace(0, 2, 3), gloFace(0, 1, 1)};
    return o;
}

GloMaterial glassMaterial() {
    GloMaterial m;
    m.name = "glass";
    m.ambient = Color4(0.1f, 0.2f, 0.3f, 1.0f);
    m.diffuse = Color4(0.4f, 0.5f, 0.6f, 1.0f);
    m.specular = Color4(0.7f, 0.8f, 0.9f, 1.0f);
    return m;
}

std::vector<Vec3> line(Vec3 from, Vec3 to, int points) {
    std::vector<Vec3> out;
    for (int i = 0; i < points; i++) out.push_back(from + (to - from) * ((float)i / (points - 1)));
    return out;
}

// The small arena, path, hero and grubnik, written where the scene's
// loose-file loads look for them (the working directory).
void writeSceneContent() {
    std::vector<GloObject> arena;
    for (int i = 0; i < 6; i++) {
        if (i == 3)
            arena.push_back(bentSheet());
        else
            arena.push_back(triangleObject("part", Vec3(0.0f), i == 4 ? 1 : 0));
    }
    writeFixture("arena.glo", buildGlo({glassMaterial()}, arena));
    // Track 0: 201 points (400 updates at 0.5), track 1: 41 points (80).
    writeFixture("path2.pth", buildPointLists({line(Vec3(20, 6, 20), Vec3(12, 4, 8), 201),
                                               line(Vec3(12, 4, 8), Vec3(2, 5, 12), 41)}));

    std::vector<GloObject> hero;
    for (int i = 0; i < 12; i++) hero.push_back(triangleObject("hero", Vec3(0.0f, i == 0 ? 3.0f : 1.0f, 0.0f)));
    writeFixture("hero.glo", buildGlo({}, hero));

    std::vector<GloObject> grubnik = {triangleObject("head", Vec3(0.0f, 2.0f, 0.0f)),
                                      triangleObject("body", Vec3(0.0f))};
    writeFixture("grubnik.glo", buildGlo({}, grubnik));
    writeFixture("grubnik.bone", buildPointLists({{Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f)},
                                                  {Vec3(0.5f, 0.0f, 0.0f), Vec3(1.0f, 1.0f, 0.0f)}}));
}

std::vector<Vec3> grubnikVertices() {
    std::vector<Vec3> out;
    for (uint32_t i = 0; i < grubnikModel.objectCount; i++)
        for (uint32_t v = 0; v < grubnikModel.objects[i].vertexCount; v++)
            out.push_back(grubnikModel.objects[i].vertices[v]);
    return out;
}

class Scene4 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(openTestGLContext(320, 240)) << "no GL context";
        initGL();
        setFrameRate(UPDATES_PER_SECOND);
        setActiveObjectPack(nullptr);
        setActiveTexturePack(nullptr);
        resetRandom();
        scene4 = Scene4State();
        titleCards = TitleCards();
        clearDialogue();
        walkStepValue = -0.12f;  // as scene 3 leaves it
        changes.clear();
        currentUpdate = 0;
        setTracePhaseHook(recordPhase);
        ASSERT_EQ(getcwd(savedDir, sizeof savedDir), savedDir);
        writeSceneContent();
        ASSERT_EQ(chdir(fixtureDir().c_str()), 0);
    }
    void TearDown() override {
        setTracePhaseHook(nullptr);
        scene4Unload();
        heroModel.free();
        grubnikModel.free();
        grubnikSkeleton.release();
        if (savedDir[0]) {
            EXPECT_EQ(chdir(savedDir), 0);
        }
    }

    void loadFigures() {
        ASSERT_EQ(heroModel.load("hero.glo"), 0);
        ASSERT_EQ(grubnikModel.load("grubnik.glo"), 0);
        ASSERT_EQ(grubnikSkeleton.load("grubnik.bone"), 0);
        grubnikSkeleton.bind(grubnikModel, 0.25f, 2.5f, BIND_XY);
    }

    void start() {
        scene4Start();
        dialogueArt.heroPortrait = 11;  // names to tell the speakers apart
        dialogueArt.villainPortrait = 22;
    }

    char savedDir[4096] = {0};
};

}  // namespace

TEST_F(Scene4, LoadFacetsObject3AndMakesObject4Translucent) {
    scene4Load();
    ASSERT_EQ(arenaModel.objectCount, 6u);
    ModelObject& bent = arenaModel.objects[3];
    ASSERT_EQ(bent.faceCount, 3u);
    struct Case {
        int face;
        Vec3 normal;
    } cases[] = {{0, Vec3(0, 0, 1)}, {1, Vec3(1, 0, 0)}, {2, Vec3(0, 0, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        const ModelFace& f = bent.faces[c.face];
        // One normal per face, shared by its three corners.
        EXPECT_EQ(f.normal[0], &bent.normals[c.face]);
        EXPECT_EQ(f.normal[1], f.normal[0]);
        EXPECT_EQ(f.normal[2], f.normal[0]);
        EXPECT_FLOAT_EQ(f.normal[0]->x, c.normal.x);
        EXPECT_FLOAT_EQ(f.normal[0]->y, c.normal.y);
        EXPECT_FLOAT_EQ(f.normal[0]->z, c.normal.z);
    }
    // The vertices themselves are untouched; freeing the model frees the new array.
    EXPECT_EQ(bent.vertexCount, 4u);
    EXPECT_EQ(bent.faces[1].vertex[2], &bent.vertices[3]);

    const Material* glass = arenaModel.objects[4].material;
    ASSERT_NE(glass, nullptr);
    EXPECT_EQ(glass->ambient.a, 0.0f);
    EXPECT_EQ(glass->diffuse.a, 0.6f);
    EXPECT_EQ(glass->specular.a, 0.9f);
    EXPECT_EQ(glass->ambient.r, 0.1f);
    EXPECT_EQ(glass->diffuse.g, 0.5f);
    EXPECT_EQ(glass->specular.b, 0.9f);
    // The other objects keep their smooth normals.
    EXPECT_EQ(arenaModel.objects[2].faces[0].normal[0], &arenaModel.objects[2].normals[0]);

    EXPECT_EQ(arenaPath.trackCount, 2u);
    for (const ParticleSystem& glow : cornerGlows) EXPECT_EQ(glow.capacity, 250u);
}

TEST_F(Scene4, StartLightsTheLampsDarkAndAveragesThemForTheFigures) {
    scene4Load();
    start();
    Color4 ambient(0.0f), diffuse(0.0f), specular(0.0f);
    for (int i = 0; i < 4; i++) {
        const Light& lamp = lights[i];
        const Color4& L = lampColors[i];
        EXPECT_EQ(lamp.intensity, 0.0f);
        EXPECT_FLOAT_EQ(lamp.diffuse.g, L.g * 0.6f);
        EXPECT_FLOAT_EQ(lamp.specular.a, 0.9f);
        EXPECT_EQ(lamp.constantAttenuation, 0.9f);
        EXPECT_EQ(lamp.linearAttenuation, 0.1f);
        EXPECT_TRUE(gl.IsEnabled(GL_LIGHT0 + i));
        ambient += L * 0.1f;
        diffuse += L * 0.6f;
        specular += L * 0.9f;
        // The glows wait, idle, for phase 2.
        EXPECT_TRUE(cornerGlows[i].isFinished());
        EXPECT_FLOAT_EQ(cornerGlows[i].startColor.r, 1.5f * L.r);
        EXPECT_FLOAT_EQ(cornerGlows[i].startColor.a, 1.5f);
    }
    const Light& figure = lights[FIGURE_LIGHT];
    struct Case {
        const char* name;
        Color4 got, sum;
    } cases[] = {{"ambient", figure.ambient, ambient},
                 {"diffuse", figure.diffuse, diffuse},
                 {"specular", figure.specular, specular}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got.r, c.sum.r / 4.0f);
        EXPECT_EQ(c.got.g, c.sum.g / 4.0f);
        EXPECT_EQ(c.got.b, c.sum.b / 4.0f);
        EXPECT_EQ(c.got.a, c.sum.a);  // alpha is summed, not averaged
    }
    EXPECT_NEAR(figure.diffuse.r, 0.6f * (0.35f + 0.5f + 0.8f + 0.8f) / 4.0f, 1e-6f);
    EXPECT_EQ(camera.nearPlane, 1.5f);
    EXPECT_EQ(camera.farPlane, 500.0f);
    EXPECT_EQ(camera.target, &scene4.lookAt);
    EXPECT_FALSE(gl.IsEnabled(GL_FOG));
}

TEST_F(Scene4, TitlesWaitAndGlowsRunOnTheirCounts) {
    scene4Load();
    loadFigures();
    start();
    int firstVisible = 0, opaque = 0, fullAfter = 0;
    for (currentUpdate = 1; currentUpdate <= 340; currentUpdate++) {
        ASSERT_FALSE(scene4Update());
        if (!firstVisible && scene4.titleFade < 1.0f) firstVisible = currentUpdate;
        if (!opaque && scene4.titleFade <= 0.0f) opaque = currentUpdate;
        bool full = true;
        for (const ParticleSystem& g : cornerGlows) full = full && !g.isFinished() && g.emitted == 250;
        if (full && !fullAfter) fullAfter = currentUpdate;
        // Until the restart the lamps and the figure light stay dark.
        if (currentUpdate < 187) {
            for (int i = 0; i <= 4; i++) EXPECT_EQ(lights[i].intensity, 0.0f) << currentUpdate;
            EXPECT_EQ(scene4.cornerPoints[0].x, 9.25f);
        }
        // The camera waits at the first point of track 0 until phase 5.
        if (currentUpdate <= 337) {
            EXPECT_EQ(camera.position.x, 20.0f);
            EXPECT_EQ(camera.position.z, 20.0f);
        }
    }
    const int starts[] = {82, 110, 187, 229, 337};
    ASSERT_GE(changes.size(), 5u);
    for (unsigned i = 0; i < 5; i++) {
        EXPECT_EQ(changes[i].phase, i + 1);
        EXPECT_EQ(changes[i].update, starts[i]) << "phase " << i + 1;
    }
    EXPECT_EQ(firstVisible, 52);
    EXPECT_EQ(opaque, 109);
    EXPECT_GE(scene4.titleFade, 1.0f);
    // The glows restart on update 187 and are full after 150 updates.
    EXPECT_EQ(fullAfter, 336);
    // The corners turned pi/100 per update while filling: 150 turns, three
    // quarters of a circle, carry corner 0 to where corner 1 started.
    EXPECT_NEAR(scene4.cornerPoints[0].x, 9.25f, 2e-3f);
    EXPECT_NEAR(scene4.cornerPoints[0].z, -9.25f, 2e-3f);
    EXPECT_EQ(scene4.cornerPoints[0].y, 4.0f);
    // Full glows: lamps between 2 and 2.5, the figure light their mean.
    float sum = 0.0f;
    for (int i = 0; i < 4; i++) {
        EXPECT_GE(lights[i].intensity, 2.0f);
        EXPECT_LT(lights[i].intensity, 2.5f);
        sum += lights[i].intensity;
        EXPECT_EQ(lights[i].position.x, scene4.cornerPoints[i].x);
        EXPECT_EQ(cornerGlows[i].emitterPosition.z, scene4.cornerPoints[i].z);
    }
    EXPECT_EQ(lights[FIGURE_LIGHT].intensity, sum / 4.0f);
}

TEST_F(Scene4, PlaysToTheEndOfTheLastLine) {
    scene4Load();
    loadFigures();
    start();
    std::vector<Vec3> restGrubnik = grubnikVertices();
    int end = 0;
    Vec3 heroAtLine1(0.0f);
    float blendAtLine1 = 0.0f;
    float heroPeak = 0.0f;
    for (currentUpdate = 1; currentUpdate <= 3000 && !end; currentUpdate++) {
        unsigned before = scene4.phase;
        Vec3 cameraBefore = camera.position;
        float figureBefore = lights[FIGURE_LIGHT].intensity;
        Vec3 particleBefore = cornerGlows[0].particles[0].position;
        Vec3 heroBefore = heroModel.position;
        float blendBefore = scene4.lookBlend;
        if (scene4Update()) {
            end = currentUpdate;
            // The final update runs no tail: lights, glows and camera stay.
            EXPECT_EQ(camera.position.x, cameraBefore.x);
            EXPECT_EQ(camera.position.z, cameraBefore.z);
            EXPECT_EQ(lights[FIGURE_LIGHT].intensity, figureBefore);
            EXPECT_EQ(cornerGlows[0].particles[0].position.x, particleBefore.x);
            break;
        }
        unsigned now = scene4.phase;
        // The figure light: the lamps' mean intensity, where the camera
        // stood before this update moved it.
        const Light& figure = lights[FIGURE_LIGHT];
        float lampSum = lights[0].intensity + lights[1].intensity + lights[2].intensity + lights[3].intensity;
        ASSERT_NEAR(figure.intensity, lampSum / 4.0f, 1e-6f) << currentUpdate;
        ASSERT_EQ(figure.position.x, cameraBefore.x) << currentUpdate;
        ASSERT_EQ(figure.position.y, cameraBefore.y) << currentUpdate;
        ASSERT_EQ(figure.position.z, cameraBefore.z) << currentUpdate;
        // The kick: (-1, 0.33, 0) / 5 per update.
        if (before == SCENE4_KICK) {
            ASSERT_NEAR(heroModel.position.x - heroBefore.x, -0.2f, 1e-5f) << currentUpdate;
            ASSERT_NEAR(heroModel.position.y - heroBefore.y, 0.066f, 1e-5f) << currentUpdate;
            ASSERT_EQ(heroModel.position.z, heroBefore.z) << currentUpdate;
        }
        // The gaze: 0.025 an update towards the hero's head once it stands,
        // 0.005 towards the grubnik's head, up to 1.
        float blendStep = scene4.lookBlend - blendBefore;
        if (before == SCENE4_APPROACH && now == SCENE4_APPROACH) {
            ASSERT_TRUE(blendStep == 0.0f || std::fabs(blendStep - 0.025f) < 1e-6f) << currentUpdate;
            ASSERT_LE(scene4.lookBlend, 1.025f + 1e-5f);  // the last step may pass 1
        }
        if (before == SCENE4_TURN && blendBefore < 1.0f) {
            ASSERT_NEAR(blendStep, 0.005f, 1e-6f) << currentUpdate;
        }
        if (before == SCENE4_TURN) {
            Vec3 head = grubnikModel.position + grubnikModel.objects[0].position;
            double b = scene4.lookBlend;
            ASSERT_NEAR(scene4.lookAt.x, scene4.lookStart.x * (1 - b) + head.x * b, 1e-4) << currentUpdate;
            ASSERT_NEAR(scene4.lookAt.y, scene4.lookStart.y * (1 - b) + head.y * b, 1e-4) << currentUpdate;
            ASSERT_NEAR(scene4.lookAt.z, scene4.lookStart.z * (1 - b) + head.z * b, 1e-4) << currentUpdate;
        }
        if (now != before && now == SCENE4_LINE1) {
            heroAtLine1 = heroModel.position;
            blendAtLine1 = blendBefore;
            EXPECT_EQ(dialogue.source, dialogueLine1);
            EXPECT_EQ(dialogue.portrait, 11u);
            EXPECT_EQ(dialogue.position.y, 25.0f);
            EXPECT_EQ(scene4.pathTrack, 1u);
            // The gaze starts at the hero's head.
            EXPECT_NEAR(scene4.lookAt.x, heroModel.position.x, 1e-5f);
            EXPECT_NEAR(scene4.lookAt.y, heroModel.position.y + 3.0f, 1e-5f);
        }
        if (now != before && now == SCENE4_LINE2) {
            EXPECT_EQ(dialogue.source, dialogueLine2);
            EXPECT_EQ(dialogue.portrait, 22u);
            EXPECT_EQ(dialogue.position.y, 75.0f);
        }
        if (now != before && now == SCENE4_LINE3) {
            EXPECT_EQ(dialogue.source, dialogueLine3);
            EXPECT_EQ(dialogue.portrait, 11u);
            // The chomp is undone.
            std::vector<Vec3> v = grubnikVertices();
            for (size_t i = 0; i < v.size(); i++) {
                EXPECT_NEAR(v[i].x, restGrubnik[i].x, 1e-4f);
                EXPECT_NEAR(v[i].y, restGrubnik[i].y, 1e-4f);
            }
        }
        if (now == SCENE4_LINE2 && before == SCENE4_LINE2) {
            // The grubnik chomps: its bone swing stays within -pi/5 - pi/60 .. pi/60.
            EXPECT_LE(scene4.grubnikBoneAngle, 0.0524f);
            EXPECT_GE(scene4.grubnikBoneAngle, -0.6284f - 0.0524f);
        }
        if (now != before && now == SCENE4_KICK) {
            EXPECT_EQ(heroModel.objects[1].rotation.z, 80.0f);
            EXPECT_EQ(heroModel.objects[2].rotation.z, -80.0f);
        }
        if (now != before && now == SCENE4_LINE4) {
            EXPECT_EQ(dialogue.source, dialogueLine4);
            EXPECT_EQ(dialogue.hold, 5.0f);
            EXPECT_LT(grubnikModel.position.y, -100.0f);
        }
        heroPeak = std::fmax(heroPeak, heroModel.position.y);
        // Only phases 5 and 7 move the camera along its path.
        if (currentUpdate > 1 && before != SCENE4_APPROACH && before != SCENE4_TURN) {
            EXPECT_EQ(camera.position.x, cameraBefore.x) << currentUpdate;
            EXPECT_EQ(camera.position.z, cameraBefore.z) << currentUpdate;
        }
    }
    ASSERT_GT(end, 0);
    for (unsigned p = 1; p <= 12; p++) EXPECT_GT(phaseStart(p), 0) << "phase " << p;
    for (unsigned i = 0; i < changes.size(); i++) EXPECT_EQ(changes[i].phase, i + 1);

    // Track 0 has 201 points: 400 advances from update 338, at its end on 738.
    EXPECT_EQ(phaseStart(SCENE4_LINE1), 738);
    // The lines take as long as their typing and hold.
    EXPECT_EQ(phaseStart(SCENE4_TURN) - phaseStart(SCENE4_LINE1), 84);
    // Track 1 (41 points) was advanced once on the update that chose it.
    EXPECT_EQ(phaseStart(SCENE4_LINE2) - phaseStart(SCENE4_TURN), 80);
    EXPECT_EQ(phaseStart(SCENE4_LINE3) - phaseStart(SCENE4_LINE2), 75);
    EXPECT_EQ(phaseStart(SCENE4_KICK) - phaseStart(SCENE4_LINE3), 114);
    // The grubnik rises at 1.5 per update, less 0.042 each update, from 3.6.
    EXPECT_EQ(phaseStart(SCENE4_LINE4) - phaseStart(SCENE4_KNOCKOUT), 116);
    // Line 4 is advanced on the update that starts it: 167 calls in all.
    EXPECT_EQ(end - phaseStart(SCENE4_LINE4), 166);

    // The hero walked up along -x, stopped with its legs together before
    // x = 3.2, and the gaze had reached its head.
    EXPECT_LT(heroAtLine1.x, 3.2f);
    EXPECT_GT(heroAtLine1.x, 2.0f);
    // The gaze had reached the hero's head in whole steps of 0.025.
    EXPECT_GT(blendAtLine1, 0.99f);
    EXPECT_NEAR(heroAtLine1.z, 0.0f, 1e-3f);
    // The kick: up along (-1, 0.33) / 5 to x < -4, then down to the ground.
    EXPECT_GT(heroPeak, 1.0f);
    EXPECT_EQ(heroModel.position.y, 0.0f);
    EXPECT_LT(heroModel.position.x, -4.0f);
    EXPECT_EQ(heroModel.objects[1].rotation.z, 0.0f);
    EXPECT_EQ(heroModel.objects[2].rotation.z, 0.0f);
    EXPECT_EQ(dialogue.source, nullptr);
}

TEST_F(Scene4, RunsWithoutItsContent) {
    // No arena, no path, no figures: the arena draws nothing, the missing
    // tracks count as ended, the stand-in joints walk; the scene still ends.
    ASSERT_EQ(chdir("/"), 0);
    scene4Load();
    EXPECT_EQ(arenaModel.objectCount, 0u);
    EXPECT_EQ(arenaPath.trackCount, 0u);
    start();
    int end = 0;
    for (currentUpdate = 1; currentUpdate <= 3000 && !end; currentUpdate++) {
        if (scene4Update()) end = currentUpdate;
        if (currentUpdate % 97 == 0) scene4Render();
    }
    EXPECT_GT(end, 0);
    EXPECT_EQ(changes.size(), 12u);
    EXPECT_EQ(phaseStart(SCENE4_APPROACH), 337);
    EXPECT_EQ(phaseStart(SCENE4_LINE1), 338);
}

TEST_F(Scene4, RendersTheArenaLitByItsLamps) {
    scene4Load();
    loadFigures();
    start();
    for (currentUpdate = 1; currentUpdate <= 420; currentUpdate++) scene4Update();
    scene4Render();
    GLint dst = 0;
    gl.GetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_EQ(dst, GL_ONE);
    EXPECT_TRUE(gl.IsEnabled(GL_LIGHTING));
    EXPECT_FALSE(gl.IsEnabled(GL_BLEND));
    EXPECT_TRUE(gl.IsEnabled(GL_LIGHT0));
    EXPECT_FALSE(gl.IsEnabled(GL_LIGHT0 + FIGURE_LIGHT));
    GLboolean depthWrite = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    EXPECT_TRUE(depthWrite);
}

// The scene with the generated demo content, when it exists.
TEST(Scene4Content, RealArenaAndPathsPlayThrough) {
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
    scene4 = Scene4State();
    titleCards = TitleCards();
    clearDialogue();
    walkStepValue = -0.12f;
    changes.clear();
    setTracePhaseHook(recordPhase);

    ASSERT_EQ(heroModel.load("legogubbe.glo"), 0);
    ASSERT_EQ(grubnikModel.load("grubnik.glo"), 0);
    ASSERT_EQ(grubnikSkeleton.load("grubnik.bone"), 0);
    grubnikSkeleton.bind(grubnikModel, 0.25f, 2.5f, BIND_XY);
    scene4Load();
    EXPECT_GE(arenaModel.objectCount, 6u);
    ASSERT_GE(arenaPath.trackCount, 2u);
    EXPECT_NE(arenaModel.objects[4].material, nullptr);
    EXPECT_EQ(arenaModel.objects[3].faces[0].normal[0], &arenaModel.objects[3].normals[0]);
    uint32_t track0 = arenaPath.tracks[0].pointCount, track1 = arenaPath.tracks[1].pointCount;

    scene4Start();
    EXPECT_NE(dialogueArt.heroPortrait, 0u);
    EXPECT_NE(dialogueArt.villainPortrait, 0u);
    int end = 0;
    for (currentUpdate = 1; currentUpdate <= 6000 && !end; currentUpdate++)
        if (scene4Update()) end = currentUpdate;
    setTracePhaseHook(nullptr);
    EXPECT_GT(end, 0);
    for (unsigned p = 1; p <= 12; p++) EXPECT_GT(phaseStart(p), 0) << "phase " << p;
    // The approach lasts as long as track 0 (0.5 points per update), the
    // turn as long as the rest of track 1.
    EXPECT_EQ(phaseStart(SCENE4_LINE1) - phaseStart(SCENE4_APPROACH), (int)(track0 - 1) * 2 + 1);
    EXPECT_EQ(phaseStart(SCENE4_LINE2) - phaseStart(SCENE4_TURN), (int)(track1 - 1) * 2);
    EXPECT_EQ(phaseStart(SCENE4_TURN) - phaseStart(SCENE4_LINE1), 84);
    EXPECT_EQ(end - phaseStart(SCENE4_LINE4), 166);

    scene4Unload();
    heroModel.free();
    grubnikModel.free();
    grubnikSkeleton.release();
    setActiveObjectPack(nullptr);
    setActiveTexturePack(nullptr);
    TexturePack.close();
    ObjectPack.close();
}
