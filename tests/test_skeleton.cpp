// Skeleton loading, binding (weights, modes, ties) and bone animation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "archive/archive.h"
#include "archive/archive_writer.h"
#include "model/model.h"
#include "model/skeleton.h"
#include "support/model_fixtures.h"

namespace {

struct NoArchive {
    NoArchive() { setActiveObjectPack(nullptr); }
};

// One object whose vertices lie on the x axis at the given distances from the
// origin, plus a second object (so binding has to number across objects).
// Faces are a fan over the first three vertices, so normals are (0, 0, 1) there.
std::string lineModelFile(const std::vector<float>& xs, const std::vector<Vec3>& extra) {
    GloObject a;
    a.name = "line";
    for (float x : xs) a.vertices.push_back(Vec3(x, 0.0f, 0.0f));
    GloObject b;
    b.name = "extra";
    b.vertices = extra;
    return writeFixture("line.glo", buildGlo({}, {a, b}));
}

std::string boneFile(const std::vector<std::vector<Vec3>>& bones) {
    return writeFixture("test.bone", buildPointLists(bones));
}

}  // namespace

TEST(SkeletonLoad, ReadsBonesAndFailsCleanly) {
    NoArchive loose;
    Skeleton s;
    ASSERT_EQ(s.load(boneFile({{Vec3(0, 0, 0), Vec3(0, 1, 0)}, {Vec3(5, 5, 5)}}).c_str()), 0);
    ASSERT_EQ(s.boneCount, 2u);
    EXPECT_EQ(s.bones[0].pointCount, 2u);
    EXPECT_EQ(s.bones[1].pointCount, 1u);
    EXPECT_EQ(s.bones[1].points[0].z, 5.0f);
    EXPECT_EQ(s.bones[0].boundCount, 0u);
    EXPECT_EQ(s.bones[0].boundVertices, nullptr);
    EXPECT_EQ(s.bones[0].weights, nullptr);

    EXPECT_EQ(s.load(writeFixture("zero.bone", std::vector<uint8_t>(4, 0)).c_str()), 0);
    EXPECT_EQ(s.boneCount, 0u);

    std::vector<uint8_t> bad = buildPointLists({{Vec3(1, 2, 3)}});
    bad[4] = 9;  // 9 points, 1 present
    EXPECT_EQ(s.load(writeFixture("bad.bone", bad).c_str()), 1);
    EXPECT_EQ(s.boneCount, 0u);
    EXPECT_EQ(s.bones, nullptr);

    EXPECT_EQ(s.load((fixtureDir() + "/none.bone").c_str()), -1);
    EXPECT_EQ(s.boneCount, 0u);
}

// A loose file the caller opened (here, bytes in memory) loads like the same
// file by name, from its start wherever it stood; the loader closes it.
TEST(SkeletonLoad, FromAFileTheCallerOpened) {
    NoArchive loose;
    std::vector<uint8_t> good = buildPointLists({{Vec3(0, 0, 0), Vec3(0, 1, 0)}, {Vec3(5, 5, 5)}});
    FILE* f = fmemopen(good.data(), good.size(), "rb");
    ASSERT_EQ(std::fseek(f, 0, SEEK_END), 0);
    Skeleton s;
    ASSERT_EQ(s.loadFromFile(f, "memory.bone"), 0);
    ASSERT_EQ(s.boneCount, 2u);
    EXPECT_EQ(s.bones[0].pointCount, 2u);
    EXPECT_EQ(s.bones[0].points[1].y, 1.0f);
    EXPECT_EQ(s.bones[1].points[0].z, 5.0f);

    std::vector<uint8_t> bad = good;
    bad[4] = 9;  // 9 points, 2 present
    EXPECT_EQ(s.loadFromFile(fmemopen(bad.data(), bad.size(), "rb"), "bad.bone"), 1);
    EXPECT_EQ(s.boneCount, 0u);
    ASSERT_EQ(s.loadFromFile(fmemopen(good.data(), good.size(), "rb"), "memory.bone"), 0);
    EXPECT_EQ(s.loadFromFile(nullptr, "none.bone"), -1);
    EXPECT_EQ(s.boneCount, 0u);
    EXPECT_EQ(s.bones, nullptr);
}

TEST(SkeletonBind, WeightsFallLinearlyFromFullToZeroRadius) {
    NoArchive loose;
    Model model;
    // Distances from the single bone point at the origin.
    std::vector<float> xs = {0.0f, 0.25f, 1.375f, 2.4999f, 2.5f, 3.0f};
    ASSERT_EQ(model.load(lineModelFile(xs, {Vec3(0.1f, 0, 0)}).c_str()), 0);
    ASSERT_TRUE(model.flags & MODEL_CULL);
    Skeleton s;
    ASSERT_EQ(s.load(boneFile({{Vec3(0, 0, 0)}}).c_str()), 0);
    s.bind(model, 0.25f, 2.5f, BIND_XYZ);

    EXPECT_FALSE(model.flags & MODEL_CULL);
    const Bone& b = s.bones[0];
    // Unbound: 2.5 and 3.0 away. Bound in vertex order across the two objects.
    ASSERT_EQ(b.boundCount, 5u);
    Vec3* v = model.objects[0].vertices;
    struct Expect {
        Vec3* vertex;
        float weight;
    } expect[] = {
        {&v[0], 1.0f},
        {&v[1], 1.0f},  // exactly at fullRadius
        {&v[2], 0.5f},
        {&v[3], (2.5f - 2.4999f) / 2.25f},
        {&model.objects[1].vertices[0], 1.0f},
    };
    for (int k = 0; k < 5; k++) {
        EXPECT_EQ(b.boundVertices[k], expect[k].vertex) << k;
        EXPECT_NEAR(b.weights[k], expect[k].weight, 1e-4f) << k;
    }
    EXPECT_EQ(b.boundNormals[2], &model.objects[0].normals[2]);
    EXPECT_EQ(b.boundNormals[4], &model.objects[1].normals[0]);
}

TEST(SkeletonBind, ModesIgnoreOneAxis) {
    NoArchive loose;
    // The vertex differs from the bone point only along one axis.
    struct Case {
        int mode;
        Vec3 vertex;
        unsigned bound;  // 1 when the ignored axis is the one that differs
    } cases[] = {
        {BIND_XY, Vec3(0, 0, 2), 1},  {BIND_XY, Vec3(2, 0, 0), 0},  {BIND_XZ, Vec3(0, 2, 0), 1},
        {BIND_XZ, Vec3(0, 0, 2), 0},  {BIND_YZ, Vec3(2, 0, 0), 1},  {BIND_YZ, Vec3(0, 2, 0), 0},
        {BIND_XYZ, Vec3(0, 0, 2), 0}, {BIND_XY | 4, Vec3(0, 0, 2), 1},  // only the low two bits count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Model model;
        ASSERT_EQ(model.load(lineModelFile({}, {c.vertex}).c_str()), 0);
        Skeleton s;
        ASSERT_EQ(s.load(boneFile({{Vec3(0, 0, 0)}}).c_str()), 0);
        s.bind(model, 0.25f, 1.0f, c.mode);
        ASSERT_EQ(s.bones[0].boundCount, c.bound);
        if (c.bound) {
            EXPECT_EQ(s.bones[0].weights[0], 1.0f);
        }
    }
}

TEST(SkeletonBind, NearestBoneWinsAndTiesGoToTheLowerBone) {
    NoArchive loose;
    Model model;
    // Vertex 0 is 1 away from bones 0 and 2; vertex 1 nearest to bone 1; vertex 2
    // nearest to bone 2 by its second point.
    ASSERT_EQ(model.load(lineModelFile({}, {Vec3(0, 0, 0), Vec3(0, 5, 0), Vec3(9, 9, 0)}).c_str()), 0);
    Skeleton s;
    ASSERT_EQ(s.load(boneFile({{Vec3(1, 0, 0)}, {Vec3(0, 5.5f, 0)}, {Vec3(-1, 0, 0), Vec3(9, 9.5f, 0)}}).c_str()), 0);
    s.bind(model, 0.25f, 2.5f, BIND_XYZ);
    Vec3* v = model.objects[1].vertices;
    ASSERT_EQ(s.bones[0].boundCount, 1u);
    EXPECT_EQ(s.bones[0].boundVertices[0], &v[0]);
    ASSERT_EQ(s.bones[1].boundCount, 1u);
    EXPECT_EQ(s.bones[1].boundVertices[0], &v[1]);
    ASSERT_EQ(s.bones[2].boundCount, 1u);
    EXPECT_EQ(s.bones[2].boundVertices[0], &v[2]);
}

TEST(SkeletonBind, EachBoneListsItsVerticesInModelOrderAcrossObjects) {
    NoArchive loose;
    Model model;
    // Object 0 alternates between the two bones; object 1 has one vertex for each.
    ASSERT_EQ(model.load(lineModelFile({0.0f, 10.0f, 1.0f, 11.0f}, {Vec3(0.5f, 0, 0), Vec3(10.5f, 0, 0)}).c_str()), 0);
    Skeleton s;
    ASSERT_EQ(s.load(boneFile({{Vec3(0, 0, 0)}, {Vec3(10, 0, 0)}}).c_str()), 0);
    for (int pass = 0; pass < 2; pass++) {  // binding again gives the same lists
        s.bind(model, 0.25f, 2.5f, BIND_XYZ);
        Vec3* a = model.objects[0].vertices;
        Vec3* b = model.objects[1].vertices;
        const Vec3* expected[2][3] = {{&a[0], &a[2], &b[0]}, {&a[1], &a[3], &b[1]}};
        const float weights[3] = {1.0f, 1.5f / 2.25f, 2.0f / 2.25f};
        for (int j = 0; j < 2; j++) {
            SCOPED_TRACE(j);
            ASSERT_EQ(s.bones[j].boundCount, 3u);
            for (int k = 0; k < 3; k++) {
                EXPECT_EQ(s.bones[j].boundVertices[k], expected[j][k]);
                EXPECT_EQ(s.bones[j].boundNormals[k] - model.objects[k / 2].normals,
                          s.bones[j].boundVertices[k] - model.objects[k / 2].vertices);
                EXPECT_FLOAT_EQ(s.bones[j].weights[k], weights[k]);
            }
        }
    }
}

TEST(SkeletonBind, EmptySkeletonBindsNothingAndRebindReplaces) {
    NoArchive loose;
    Model model;
    ASSERT_EQ(model.load(lineModelFile({0.0f, 1.0f}, {}).c_str()), 0);
    Skeleton empty;
    empty.bind(model, 0.25f, 2.5f, BIND_XYZ);
    EXPECT_FALSE(model.flags & MODEL_CULL);

    Skeleton s;
    ASSERT_EQ(s.load(boneFile({{Vec3(0, 0, 0)}}).c_str()), 0);
    s.bind(model, 0.25f, 2.5f, BIND_XYZ);
    EXPECT_EQ(s.bones[0].boundCount, 2u);
    s.bind(model, 0.25f, 0.5f, BIND_XYZ);
    EXPECT_EQ(s.bones[0].boundCount, 1u);
}

TEST(SkeletonAnimate, RotateTurnsVertexByWeightedAngleAndNormalByFullAngle) {
    NoArchive loose;
    GloObject o;
    o.name = "tri";
    // Vertex 0 at the bone point (weight 1); vertex 1 at distance 1.375 (weight 0.5);
    // vertex 2 far away (unbound).
    o.vertices = {Vec3(2, 0, 0), Vec3(2 + 1.375f, 0, 0), Vec3(2, 10, 0)};
    o.faces = {gloFace(0, 1, 2)};
    Model model;
    ASSERT_EQ(model.load(writeFixture("tri.glo", buildGlo({}, {o})).c_str()), 0);
    Skeleton s;
    ASSERT_EQ(s.load(boneFile({{Vec3(2, 0, 0)}}).c_str()), 0);
    s.bind(model, 0.25f, 2.5f, BIND_XY);
    ASSERT_EQ(s.bones[0].boundCount, 2u);
    ASSERT_FLOAT_EQ(s.bones[0].weights[1], 0.5f);

    ModelObject& m = model.objects[0];
    Vec3 before[3], normalsBefore[3];
    for (int i = 0; i < 3; i++) {
        before[i] = m.vertices[i];
        normalsBefore[i] = m.normals[i];
    }
    // The face normal is +z; tilt the stored normals so a Z rotation shows.
    m.normals[1] = Vec3(1, 0, 0);

    Vec3 pivot(2, 0, 0);
    s.rotateBone(0, BONE_Z, pivot, 0.1f);
    // Vertex 1 turned by 0.05 about the pivot; its normal by the full 0.1.
    EXPECT_NEAR(m.vertices[1].x, 2 + 1.375f * std::cos(0.05f), 1e-5f);
    EXPECT_NEAR(m.vertices[1].y, 1.375f * std::sin(0.05f), 1e-5f);
    EXPECT_NEAR(m.normals[1].x, std::cos(0.1f), 1e-6f);
    EXPECT_NEAR(m.normals[1].y, std::sin(0.1f), 1e-6f);
    // The vertex at the pivot does not move; the unbound vertex does not move.
    EXPECT_FLOAT_EQ(m.vertices[0].x, 2.0f);
    EXPECT_EQ(m.vertices[2].y, before[2].y);
    EXPECT_EQ(m.normals[2].z, normalsBefore[2].z);

    s.rotateBone(0, BONE_Z, pivot, -0.1f);
    EXPECT_NEAR(m.vertices[1].x, before[1].x, 1e-5f);
    EXPECT_NEAR(m.vertices[1].y, before[1].y, 1e-5f);
    EXPECT_NEAR(m.normals[1].x, 1.0f, 1e-6f);
    EXPECT_NEAR(m.normals[1].y, 0.0f, 1e-6f);
}

TEST(SkeletonAnimate, RotateXAndYAndTranslate) {
    NoArchive loose;
    Model model;
    ASSERT_EQ(model.load(lineModelFile({}, {Vec3(0, 1, 0), Vec3(1, 0, 0)}).c_str()), 0);
    Skeleton s;
    ASSERT_EQ(s.load(boneFile({{Vec3(0, 0, 0)}}).c_str()), 0);
    s.bind(model, 2.0f, 3.0f, BIND_XYZ);  // both at weight 1
    ModelObject& m = model.objects[1];
    m.normals[0] = Vec3(0, 1, 0);
    m.normals[1] = Vec3(1, 0, 0);
    const float quarter = 1.5707963f;

    s.rotateBone(0, BONE_X, Vec3(0, 0, 0), quarter);  // +y toward +z
    EXPECT_NEAR(m.vertices[0].z, 1.0f, 1e-6f);
    EXPECT_NEAR(m.normals[0].z, 1.0f, 1e-6f);
    s.rotateBone(0, BONE_Y, Vec3(0, 0, 0), quarter);  // +x toward +z
    EXPECT_NEAR(m.vertices[1].z, 1.0f, 1e-6f);
    EXPECT_NEAR(m.normals[1].z, 1.0f, 1e-6f);

    Vec3 n = m.normals[1];
    s.translateBone(0, 1.0f, 2.0f, 3.0f);
    s.translateBone(0, Vec3(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(m.vertices[1].x, 2.0f, 1e-6f);
    EXPECT_NEAR(m.vertices[1].y, 2.0f, 1e-6f);
    EXPECT_NEAR(m.vertices[1].z, 4.0f, 1e-6f);
    EXPECT_EQ(m.normals[1].z, n.z);  // translation leaves normals alone
}

TEST(SkeletonAnimate, TranslateScalesByWeight) {
    NoArchive loose;
    Model model;
    ASSERT_EQ(model.load(lineModelFile({1.375f}, {}).c_str()), 0);
    Skeleton s;
    ASSERT_EQ(s.load(boneFile({{Vec3(0, 0, 0)}}).c_str()), 0);
    s.bind(model, 0.25f, 2.5f, BIND_XYZ);
    s.translateBone(0, Vec3(0, 4, 0));
    EXPECT_FLOAT_EQ(model.objects[0].vertices[0].y, 2.0f);
}

TEST(SkeletonArchive, LoadsFromTheActiveObjectPack) {
    std::vector<uint8_t> bone = buildPointLists({{Vec3(1, 2, 3)}, {Vec3(4, 5, 6), Vec3(7, 8, 9)}});
    ArchiveInput inputs[] = {{"grubnik.bone", bone.data(), (uint32_t)bone.size()}};
    std::string mdf = fixtureDir() + "/bones.mdf";
    ASSERT_EQ(writeArchive(mdf.c_str(), inputs, 1), 0);
    Archive archive;
    ASSERT_EQ(archive.open(mdf.c_str(), false, nullptr, nullptr), 0);
    setActiveObjectPack(&archive);
    Skeleton s;
    EXPECT_EQ(s.load("Grubnik.Bone"), 0);
    ASSERT_EQ(s.boneCount, 2u);
    EXPECT_EQ(s.bones[1].points[1].z, 9.0f);
    EXPECT_EQ(archive.openEntryIndex, -1);
    EXPECT_EQ(s.load("missing.bone"), -1);
    EXPECT_EQ(s.boneCount, 0u);
    setActiveObjectPack(nullptr);
}
