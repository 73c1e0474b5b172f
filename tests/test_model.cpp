// Models: loading (normals, bounds, colours, pointers, bad files, archives,
// textures) and drawing (ranges, transform order, view culling, materials,
// colours, vertex formats, texturing). Drawing is observed through GL
// feedback with identity matrices, so window coordinates map straight back
// to eye space, and through pixels for texturing.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "archive/archive.h"
#include "gfx/texture_archive.h"
#include "archive/archive_writer.h"
#include "gfx/glstate.h"
#include "gfx/texture.h"
#include "math/camera.h"
#include "model/model.h"
#include "model/model_write.h"
#include "support/gl_context.h"
#include "support/model_fixtures.h"

namespace {

// Local guard for tests that load loose files. The active packs are global, and a name passed to
// Model::load is looked up in the active object pack when there is one, so a pack left by another
// test would change where the data comes from. There is no destructor: the packs stay cleared
// afterwards and are not restored.
struct NoArchives {
    NoArchives() {
        setActiveObjectPack(nullptr);
        setActiveTexturePack(nullptr);
    }
};

// Compares component by component, so a failure names the axis. The default tolerance suits values
// computed directly; positions read back through the feedback buffer pass a wider one, because
// they have been through the viewport mapping and back.
void expectVec(const Vec3& a, const Vec3& b, float tolerance = 1e-6f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

bool hasNaN(const Vec3& v) { return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z); }

// Makes the smallest valid object: three vertices, one face, and no texture coordinates, colours
// or material chosen here. The face runs a, b, c, so the normal is (b - a) x (c - a) and the order
// of the arguments decides which way it faces.
GloObject triangle(const char* name, Vec3 a, Vec3 b, Vec3 c) {
    GloObject o;
    o.name = name;
    o.vertices = {a, b, c};
    o.faces = {gloFace(0, 1, 2)};
    return o;
}

// Goes through a real file, so the loader sees the bytes it would read in use. Returns what load
// returns: 0 for a model, 1 for a file that is not a valid model, -1 for one that cannot be
// opened. Models loaded in the same test may share the default file name, since each load follows
// its own write.
int loadModel(Model& model, const std::vector<GloMaterial>& materials, const std::vector<GloObject>& objects,
              const char* file = "model.glo") {
    return model.load(writeFixture(file, buildGlo(materials, objects)).c_str());
}

// ---- Loading ----------------------------------------------------------------

TEST(ModelNormals, AreTheNormalisedSumOfUnitFaceNormals) {
    NoArchives loose;
    const float r2 = 1.0f / std::sqrt(2.0f);

    // The edges are (2, 0, 0) and (0, 0, -3); their cross product is (0, 6, 0), which normalises
    // to +y at all three corners. The uneven edge lengths show that the size of the cross product
    // does not reach the result.
    GloObject single = triangle("single", Vec3(0, 0, 0), Vec3(2, 0, 0), Vec3(0, 0, -3));
    // 3 x 3 grid in the plane y = 1, eight triangles, all facing +y.
    GloObject grid;
    grid.name = "grid";
    // Vertex number is j * 3 + i, with z = -0.5 * j, so rows step away along -z. The face indices
    // below depend on this row order.
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++) grid.vertices.push_back(Vec3((float)i, 1.0f, (float)-j * 0.5f));
    for (int j = 0; j < 2; j++) {
        for (int i = 0; i < 2; i++) {
            // The corners of one cell: a and b on row j, c and d on row j + 1. Both triangles
            // share the diagonal a-d and turn the same way; for a, b, d the edges (1, 0, 0) and
            // (1, 0, -0.5) give (0, 0.5, 0), so +y. The centre vertex 4 ends up in six triangles,
            // the corner vertex 8 in two, and both must still come out with unit length.
            int a = j * 3 + i, b = a + 1, c = a + 3, d = a + 4;
            grid.faces.push_back(gloFace(a, b, d));
            grid.faces.push_back(gloFace(a, d, c));
        }
    }
    // A large triangle facing +z and a tiny one facing +x share vertex 0.
    GloObject mixed;
    mixed.name = "mixed";
    // The cross products have lengths 100 (facing +z) and 0.01 (facing +x). Weighted by area,
    // vertex 0 would get practically (0, 0, 1). With each face normal made unit length first the
    // sum is (1, 0, 1), which normalises to (r2, 0, r2).
    mixed.vertices = {Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(0, 10, 0), Vec3(0, 0.1f, 0), Vec3(0, 0, 0.1f)};
    mixed.faces = {gloFace(0, 1, 2), gloFace(0, 3, 4)};

    Model model;
    ASSERT_EQ(loadModel(model, {}, {single, grid, mixed}), 0);

    struct Case {
        unsigned object, vertex;
        Vec3 normal;
    } cases[] = {
        {0, 0, Vec3(0, 1, 0)}, {0, 1, Vec3(0, 1, 0)}, {0, 2, Vec3(0, 1, 0)},
        {1, 0, Vec3(0, 1, 0)}, {1, 4, Vec3(0, 1, 0)}, {1, 8, Vec3(0, 1, 0)}, {1, 5, Vec3(0, 1, 0)},
        {2, 0, Vec3(r2, 0, r2)},  // the same weight, whatever the areas
        {2, 1, Vec3(0, 0, 1)},    {2, 3, Vec3(1, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "object " << c.object << " vertex " << c.vertex);
        expectVec(model.objects[c.object].normals[c.vertex], c.normal);
    }
}

// A zero cross product or a zero sum cannot be normalised: dividing by its length would be 0 / 0,
// which is NaN and would spread into lighting. The rule checked here is that such faces add
// nothing and such vertices keep a zero normal.
TEST(ModelNormals, DegenerateFacesAndUnusedVerticesGiveZeroNotNaN) {
    NoArchives loose;
    GloObject o;
    o.name = "odd";
    // 0, 1, 2: a proper triangle; 3, 4, 5: collinear; 6: used by nobody;
    // 0 also belongs to a degenerate face with a repeated corner.
    o.vertices = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 5),
                  Vec3(1, 1, 5), Vec3(2, 2, 5), Vec3(7, 7, 7)};
    // Face 1 has edges (1, 1, 0) and (2, 2, 0), whose cross product is zero. Face 2 repeats corner
    // 0, so one edge is zero. Vertex 0 therefore still gets exactly the (0, 0, 1) of face 0, while
    // 3, 4 and 5 get nothing.
    o.faces = {gloFace(0, 1, 2), gloFace(3, 4, 5), gloFace(0, 0, 1)};
    Model model;
    ASSERT_EQ(loadModel(model, {}, {o}), 0);
    const ModelObject& m = model.objects[0];
    for (unsigned i = 0; i < m.vertexCount; i++) EXPECT_FALSE(hasNaN(m.normals[i])) << i;
    expectVec(m.normals[0], Vec3(0, 0, 1));
    expectVec(m.normals[3], Vec3(0, 0, 0));
    expectVec(m.normals[5], Vec3(0, 0, 0));
    expectVec(m.normals[6], Vec3(0, 0, 0));
}

// The centre is the middle of the axis-aligned box and the radius is half the box's diagonal. That
// sphere can be larger than the tightest one, but it encloses the vertices. View culling relies on
// these two values, so a sphere that was too small would make visible objects disappear.
TEST(ModelBounds, SphereAroundTheBoundingBox) {
    NoArchives loose;
    GloObject one;
    one.name = "one";
    one.vertices = {Vec3(3, -2, 5)};
    GloObject box;
    box.name = "box";
    // The box runs from (-1, 0, -2) to (3, 2, 0): centre (1, 1, -1), half sizes (2, 1, 1), radius
    // sqrt(4 + 1 + 1) = sqrt(6).
    box.vertices = {Vec3(1, 1, -1), Vec3(-1, 0, 0), Vec3(3, 2, -2), Vec3(0, 0.5f, -1.5f)};
    GloObject none;  // no vertices at all
    none.name = "none";
    // No vertex reaches a corner of its box: the radius is still the
    // corner's distance, sqrt(1 + 4 + 9), not the farthest vertex's (3).
    GloObject diamond;
    diamond.name = "diamond";
    diamond.vertices = {Vec3(1, 0, 0), Vec3(-1, 0, 0), Vec3(0, 2, 0), Vec3(0, -2, 0), Vec3(0, 0, 3), Vec3(0, 0, -3)};
    Model model;
    ASSERT_EQ(loadModel(model, {}, {one, box, none, diamond}), 0);

    expectVec(model.objects[0].center, Vec3(3, -2, 5));
    EXPECT_EQ(model.objects[0].radius, 0.0f);
    expectVec(model.objects[1].center, Vec3(1, 1, -1));
    EXPECT_FLOAT_EQ(model.objects[1].radius, std::sqrt(6.0f));
    // Without vertices there is no minimum or maximum to take, so the loader must give a zero
    // sphere rather than whatever starting values its search uses.
    expectVec(model.objects[2].center, Vec3(0, 0, 0));
    EXPECT_EQ(model.objects[2].radius, 0.0f);
    expectVec(model.objects[3].center, Vec3(0, 0, 0));
    EXPECT_FLOAT_EQ(model.objects[3].radius, std::sqrt(14.0f));
}

// The file gives each face corner an index into a colour list, while the loaded model holds one
// colour per vertex. Loading therefore copies a corner's colour to its vertex, in face order, and
// a vertex shared by faces that disagree keeps the colour written last.
TEST(ModelColors, CornerColoursBecomeVertexColoursLaterCornerWins) {
    NoArchives loose;
    GloObject o;
    o.name = "coloured";
    o.vertices = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(1, 1, 0)};
    o.colors = {Color4(1, 0, 0, 1), Color4(0, 1, 0, 1), Color4(0, 0, 1, 1), Color4(1, 1, 1, 0.5f)};
    GloFace f0 = gloFace(0, 1, 2);
    f0.c[0] = 0; f0.c[1] = 0; f0.c[2] = 0;     // vertex 0, 1, 2 red
    GloFace f1 = gloFace(1, 3, 2);
    f1.c[0] = 1; f1.c[1] = 3; f1.c[2] = 2;     // vertex 1 green, 3 white, 2 blue
    o.faces = {f0, f1};
    Model model;
    ASSERT_EQ(loadModel(model, {}, {o}), 0);
    const ModelObject& m = model.objects[0];
    ASSERT_NE(m.colors, nullptr);
    struct Case {
        int vertex;
        Color4 color;
    } cases[] = {{0, Color4(1, 0, 0, 1)}, {1, Color4(0, 1, 0, 1)}, {2, Color4(0, 0, 1, 1)}, {3, Color4(1, 1, 1, 0.5f)}};
    for (const Case& c : cases) {
        // Face 0 first paints vertices 0, 1 and 2 red; face 1 then repaints vertex 1 green and
        // vertex 2 blue and sets vertex 3 white. Vertex 0 belongs to face 0 alone and stays red.
        // Comparing bytes demands an exact copy, including the alpha of 0.5.
        EXPECT_EQ(std::memcmp(&m.colors[c.vertex], &c.color, sizeof(Color4)), 0) << c.vertex;
    }
    // Corners point at their vertex's entry.
    EXPECT_EQ(m.faces[0].color[1], &m.colors[1]);
    EXPECT_EQ(m.faces[1].color[1], &m.colors[3]);
}

TEST(ModelLoad, FillsRecordsPointersAndMaterials) {
    NoArchives loose;
    GloMaterial red;
    red.name = "red";
    red.diffuse = Color4(1, 0, 0, 1);
    red.shininess = 12;
    GloMaterial blue;
    blue.name = "blue";
    blue.diffuse = Color4(0, 0, 1, 1);

    GloObject plain = triangle("plain", Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0));
    plain.position = Vec3(1, 2, 3);
    // Material numbers in the file start at 1, and 0 means no material. So 0 here loads as a null
    // pointer, and the 2 of the textured object below means materials[1].
    plain.material = 0;
    plain.faces[0].t[0] = 99;  // ignored: no texture coordinates
    plain.faces[0].c[2] = -4;  // ignored: no colours
    GloObject textured = triangle("textured", Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0));
    textured.material = 2;
    textured.texCoords = {Vec2(0, 0), Vec2(0.5f, 0.25f), Vec2(1, 1), Vec2(0.75f, 0)};
    // The texture indices differ from the vertex indices on purpose: a loader that reused the
    // vertex index for texture coordinates would be caught by the pointer checks at the end.
    textured.faces[0].t[0] = 3;
    textured.faces[0].t[1] = 1;
    textured.faces[0].t[2] = 2;

    Model model;
    ASSERT_EQ(model.load(writeFixture("records.glo", buildGlo({red, blue}, {plain, textured}, "GLO#", "records")).c_str()), 0);
    EXPECT_STREQ(model.name, "records");
    // View culling is on after loading. Tests that need an object drawn wherever its sphere lies
    // have to clear the flags themselves.
    EXPECT_EQ(model.flags, (uint32_t)MODEL_CULL);
    EXPECT_EQ(model.materialCount, 2u);
    EXPECT_EQ(model.objectCount, 2u);
    expectVec(model.position, Vec3(0, 0, 0));
    expectVec(model.rotation, Vec3(0, 0, 0));
    // Scale starts at zero, which the drawing code takes as no scaling when all three components
    // are zero; the "identity" case of the transform test covers that side.
    expectVec(model.scale, Vec3(0, 0, 0));
    EXPECT_STREQ(model.materials[0].name, "red");
    EXPECT_EQ(model.materials[0].diffuse.r, 1.0f);
    EXPECT_EQ(model.materials[0].shininess, 12.0f);
    // A material without a texture name gets texture 0, the value that means untextured when
    // drawing.
    EXPECT_EQ(model.materials[0].texture, 0u);

    ModelObject* p = model.getObject(0);
    EXPECT_STREQ(p->name, "plain");
    expectVec(p->position, Vec3(1, 2, 3));
    EXPECT_EQ(p->material, nullptr);
    EXPECT_EQ(p->texCoords, nullptr);
    EXPECT_EQ(p->colors, nullptr);
    EXPECT_EQ(p->texCoordCount, 0u);
    // Absent data is marked by null pointers in the face itself, not just by the null arrays.
    // Vertex and normal share one index, so each corner's two pointers advance together.
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(p->faces[0].texCoord[k], nullptr);
        EXPECT_EQ(p->faces[0].color[k], nullptr);
        EXPECT_EQ(p->faces[0].vertex[k], &p->vertices[k]);
        EXPECT_EQ(p->faces[0].normal[k], &p->normals[k]);
    }

    ModelObject* t = model.getObject(1);
    EXPECT_EQ(t->material, &model.materials[1]);
    EXPECT_EQ(t->texCoordCount, 4u);
    EXPECT_EQ(t->faces[0].texCoord[0], &t->texCoords[3]);
    EXPECT_EQ(t->faces[0].texCoord[1], &t->texCoords[1]);
    EXPECT_EQ(t->faces[0].texCoord[2], &t->texCoords[2]);
    EXPECT_EQ(t->texCoords[1].y, 0.25f);
}

// Each case spoils one thing in a file that otherwise loads. The loader has to answer 1 and leave
// the model empty, because a half-filled model would hold counts and pointers that drawing would
// follow.
TEST(ModelLoad, BadFilesAreNotModels) {
    NoArchives loose;
    GloMaterial mat;
    mat.name = "m";
    GloObject good = triangle("good", Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0));
    good.material = 1;
    good.texCoords = {Vec2(0, 0), Vec2(1, 0), Vec2(0, 1)};
    // Two colours for three vertices: the colour limit differs from the vertex limit, so checking
    // a colour index against the wrong count would show. The third corner is given index 1 to stay
    // within the list.
    good.colors = {Color4(1.0f), Color4(0.5f)};
    good.faces[0].c[2] = 1;
    const std::vector<uint8_t> goodBytes = buildGlo({mat}, {good});
    // The header takes 44 bytes, with the material count at 36 and the object count at 40, and the
    // single material record takes 132. The offsets passed to patched below count from here:
    // vertices at +48, texture coordinates at +52, colours at +56 and faces at +60. Adding a
    // material to the good file would shift them.
    const size_t objectAt = 44 + 132;  // the first object record

    // Applies one change to a copy of the good object and builds the file anew. This suits bad
    // indices, which leave the layout intact; bad counts have to be patched into finished bytes,
    // since the builder works from the real arrays.
    auto withObject = [&](std::function<void(GloObject&)> change) {
        GloObject o = good;
        change(o);
        return buildGlo({mat}, {o});
    };
    auto patched = [&](size_t offset, uint32_t value) {
        std::vector<uint8_t> b = goodBytes;
        // Writes the value low byte first, so the result does not depend on the byte order of the
        // machine running the test.
        for (int i = 0; i < 4; i++) b[offset + i] = (uint8_t)(value >> (8 * i));
        return b;
    };

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"wrong magic", buildGlo({mat}, {good}, "GLOX")},
        {"no objects", buildGlo({mat}, {})},
        {"material index past the end", withObject([](GloObject& o) { o.material = 2; })},
        {"negative material index", withObject([](GloObject& o) { o.material = -1; })},
        {"vertex index past the end", withObject([](GloObject& o) { o.faces[0].v[1] = 3; })},
        {"negative vertex index", withObject([](GloObject& o) { o.faces[0].v[2] = -1; })},
        {"texture index past the end", withObject([](GloObject& o) { o.faces[0].t[0] = 3; })},
        {"colour index past the end", withObject([](GloObject& o) { o.faces[0].c[0] = 2; })},
        {"negative colour index", withObject([](GloObject& o) { o.faces[0].c[1] = -7; })},
        {"huge material count", patched(36, 0x01000000)},
        {"huge object count", patched(40, 1000)},
        {"huge vertex count", patched(objectAt + 48, 0x10000000)},
        {"huge texture-coordinate count", patched(objectAt + 52, 0xFFFFFFFF)},
        {"huge colour count", patched(objectAt + 56, 0x20000000)},
        {"huge face count", patched(objectAt + 60, 0x0FFFFFFF)},
        {"one byte short", std::vector<uint8_t>(goodBytes.begin(), goodBytes.end() - 1)},
        {"header only", std::vector<uint8_t>(goodBytes.begin(), goodBytes.begin() + 44)},
        {"empty file", {}},
    };
    // The same model first loads a good file, so it holds arrays, counts and flags when the bad
    // one arrives. The checks then prove that a failed load drops the old contents instead of
    // leaving them in place, which a fresh model could not show.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Model model;
        ASSERT_EQ(model.load(writeFixture("good.glo", goodBytes).c_str()), 0);
        // The counts in the table are chosen to strain size arithmetic as well as plain limits.
        // For example, 0x20000000 colours of 16 bytes need 2^33 bytes, which becomes 0 if
        // multiplied in 32 bits and would then seem to fit in the file.
        EXPECT_EQ(model.load(writeFixture("bad.glo", c.bytes).c_str()), 1);
        EXPECT_EQ(model.objectCount, 0u);
        EXPECT_EQ(model.materialCount, 0u);
        EXPECT_EQ(model.objects, nullptr);
        EXPECT_EQ(model.materials, nullptr);
        EXPECT_EQ(model.flags, 0u);
    }

    Model model;
    // A file that cannot be opened gives -1, distinct from the 1 for a file that opens but is not
    // a model.
    EXPECT_EQ(model.load((fixtureDir() + "/absent.glo").c_str()), -1);
    EXPECT_EQ(model.objectCount, 0u);
    // No materials at all is fine.
    EXPECT_EQ(loadModel(model, {}, {triangle("t", Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0))}), 0);
    // With a material count of zero the pointer stays null, so code that walks the materials has
    // to go by materialCount.
    EXPECT_EQ(model.materials, nullptr);
}

// Loads the file again for each changed byte and inspects what comes out. A load may succeed or be
// refused, but when it succeeds every pointer it hands out must lie inside the array it belongs
// to.
TEST(ModelLoad, CorruptedBytesNeverEscapeTheArrays) {
    NoArchives loose;
    GloMaterial mat;
    mat.name = "m";
    GloObject o = triangle("o", Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0));
    o.material = 1;
    o.texCoords = {Vec2(0, 0), Vec2(1, 0)};
    o.colors = {Color4(1.0f), Color4(0.5f)};
    // There are just two texture coordinates and two colours, so the third corner's indices are
    // set to existing entries. The unchanged file has to be valid; otherwise all the variants
    // would be refused and the pointer checks would not run.
    o.faces[0].t[2] = 1;
    o.faces[0].c[2] = 0;
    GloObject p = o;
    // A second object with a second face puts counts and indices after variable-length data, so a
    // wrong count in the first object also shifts where the second is read.
    p.faces.push_back(gloFace(1, 0, 1));
    const std::vector<uint8_t> good = buildGlo({mat}, {o, p});
    const std::string file = fixtureDir() + "/corrupt.glo";
    int loaded = 0;
    // Every byte in turn set to a few values that break counts and indices.
    for (size_t at = 0; at < good.size(); at++) {
        for (uint8_t value : {0x00, 0x7F, 0x80, 0xFF}) {
            std::vector<uint8_t> bytes = good;
            bytes[at] = value;
            writeFixture("corrupt.glo", bytes);
            Model model;
            int result = model.load(file.c_str());
            // The file exists each time, so -1 would be as wrong as a crash.
            ASSERT_TRUE(result == 0 || result == 1) << at;
            if (result != 0) {
                ASSERT_EQ(model.objects, nullptr) << at;
                continue;
            }
            loaded++;
            for (uint32_t i = 0; i < model.objectCount; i++) {
                const ModelObject& m = model.objects[i];
                if (m.material) {
                    // One past the last material is already out of range. Objects without a
                    // material have a null pointer and skip this check.
                    ASSERT_GE(m.material, model.materials);
                    ASSERT_LT(m.material, model.materials + model.materialCount);
                }
                for (uint32_t f = 0; f < m.faceCount; f++) {
                    for (int k = 0; k < 3; k++) {
                        const ModelFace& face = m.faces[f];
                        ASSERT_GE(face.vertex[k], m.vertices) << at;
                        ASSERT_LT(face.vertex[k], m.vertices + m.vertexCount) << at;
                        if (m.texCoords) {
                            ASSERT_GE(face.texCoord[k], m.texCoords) << at;
                            ASSERT_LT(face.texCoord[k], m.texCoords + m.texCoordCount) << at;
                        }
                        if (m.colors) {
                            ASSERT_GE(face.color[k], m.colors) << at;
                            // The limit is vertexCount, not the number of colours in the file,
                            // because loading turns the colour list into one entry per vertex.
                            ASSERT_LT(face.color[k], m.colors + m.vertexCount) << at;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(loaded, 0);  // changes to names and coordinates still load
}

// Loading into a model that is already in use replaces it entirely: the placement set by the
// caller goes back to zero along with the objects, and nothing of the three old objects is kept.
// The object count going from 3 to 1 shows that new objects are not appended.
TEST(ModelLoad, ReloadReplacesTheModel) {
    NoArchives loose;
    Model model;
    GloObject t = triangle("t", Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0));
    ASSERT_EQ(loadModel(model, {}, {t, t, t}), 0);
    model.position = Vec3(5, 5, 5);
    model.objects[0].rotation = Vec3(1, 2, 3);
    ASSERT_EQ(loadModel(model, {}, {t}, "second.glo"), 0);
    EXPECT_EQ(model.objectCount, 1u);
    expectVec(model.position, Vec3(0, 0, 0));
    expectVec(model.objects[0].rotation, Vec3(0, 0, 0));
    model.free();
    EXPECT_EQ(model.objectCount, 0u);
    EXPECT_EQ(model.objects, nullptr);
}

// A loose file the caller opened (here, bytes in memory) loads like the same
// file by name, from its start wherever it stood; the loader closes it.
TEST(ModelLoad, FromAFileTheCallerOpened) {
    NoArchives loose;
    GloMaterial mat;
    mat.name = "m";
    GloObject t = triangle("t", Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0));
    t.material = 1;
    t.texCoords = {Vec2(0, 0), Vec2(1, 0), Vec2(0, 1)};
    t.colors = {Color4(1.0f), Color4(0.5f)};
    t.faces[0].c[2] = 1;
    // The memory stream reads straight from this vector, so the vector must stay alive and
    // unchanged until the loader has closed the stream.
    std::vector<uint8_t> bytes = buildGlo({mat}, {t, t}, "GLO#", "memory");
    Model byName;
    ASSERT_EQ(byName.load(writeFixture("memory.glo", bytes).c_str()), 0);
    FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
    // Offset 40 lies inside the 44-byte header. Reading on from there would miss the magic at the
    // start, so the load can succeed only if the loader goes back to the beginning.
    ASSERT_EQ(std::fseek(f, 40, SEEK_SET), 0);
    Model model;
    ASSERT_EQ(model.loadFromFile(f, "memory.glo"), 0);
    EXPECT_STREQ(model.name, "memory");
    ASSERT_EQ(model.objectCount, 2u);
    EXPECT_EQ(model.materialCount, 1u);
    EXPECT_EQ(model.objects[1].material, &model.materials[0]);
    // The second object is compared because its data is reached by reading all of the first one
    // correctly. Three colours are compared although the file lists two, since the loaded array
    // has one per vertex.
    EXPECT_EQ(std::memcmp(model.objects[1].vertices, byName.objects[1].vertices, 3 * sizeof(Vec3)), 0);
    EXPECT_EQ(std::memcmp(model.objects[1].colors, byName.objects[1].colors, 3 * sizeof(Color4)), 0);

    // Sixty bytes hold the 44-byte header and 16 bytes of the first material record, so the
    // header's counts promise more than the stream can deliver.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 60);
    EXPECT_EQ(model.loadFromFile(fmemopen(cut.data(), cut.size(), "rb"), "cut.glo"), 1);
    EXPECT_EQ(model.objectCount, 0u);
    // Fills the model again so that the null file below has something to clear. A null FILE
    // pointer is answered like a file that could not be opened, and the model is emptied all the
    // same.
    ASSERT_EQ(model.loadFromFile(fmemopen(bytes.data(), bytes.size(), "rb"), "memory.glo"), 0);
    EXPECT_EQ(model.loadFromFile(nullptr, "none.glo"), -1);
    EXPECT_EQ(model.objectCount, 0u);
    EXPECT_EQ(model.objects, nullptr);
}

// Follows one model through packs: the object pack supplies the bytes, and the texture pack turns
// the names in the materials into texture numbers. Names match without regard to case on both
// sides, as "EARTH.GLO" and "Wall.BMP" show.
TEST(ModelArchive, LoadsEntriesAndLinksTexturesByName) {
    GloMaterial a;
    a.name = "a";
    a.texture = "Wall.BMP";
    GloMaterial b;
    b.name = "b";
    b.texture = "missing.tga";
    GloObject t = triangle("t", Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0));
    t.material = 1;
    std::vector<uint8_t> glo = buildGlo({a, b}, {t});
    // The last face claims a second face: the bytes it would need belong to
    // the next entry's stream, past this entry's size.
    GloObject two = t;
    two.material = 0;
    two.faces.push_back(gloFace(0, 2, 1));
    std::vector<uint8_t> overlong = buildGlo({}, {two});
    // A face record takes 36 bytes, so this removes exactly the second face while the object still
    // announces two. The limit that counts is the size of the entry, not the end of the archive
    // file.
    std::vector<uint8_t> cut(overlong.begin(), overlong.end() - 36);

    ArchiveInput objects[] = {
        {"earth.glo", glo.data(), (uint32_t)glo.size()},
        {"cut.glo", cut.data(), (uint32_t)cut.size()},
        {"after.glo", overlong.data(), (uint32_t)overlong.size()},
    };
    std::string objectFile = fixtureDir() + "/objects.mdf";
    ASSERT_EQ(writeArchive(objectFile.c_str(), objects, 3), 0);
    // A texture pack whose entries hold bare texture names (4 bytes), read
    // with the raw callbacks: no GL needed to see the lookup by name.
    uint32_t name42 = 42;
    ArchiveInput textures[] = {{"other.tga", &name42, 4}, {"wall.bmp", &name42, 4}};
    std::string textureFile = fixtureDir() + "/textures.mdf";
    ASSERT_EQ(writeArchive(textureFile.c_str(), textures, 2), 0);

    Archive objectPack;
    ASSERT_EQ(objectPack.open(objectFile.c_str(), false, nullptr, nullptr), 0);
    TextureArchive texturePack;
    // The qualified call uses the base class's open in place of the texture pack's own. With no
    // callbacks the four stored bytes are taken as they are, so a lookup yields the number 42.
    ASSERT_EQ(texturePack.Archive::open(textureFile.c_str(), true, nullptr, nullptr), 0);
    setActiveObjectPack(&objectPack);
    setActiveTexturePack(&texturePack);

    Model model;
    EXPECT_EQ(model.load("EARTH.GLO"), 0);
    // An index of -1 means the pack has no entry open. It is checked after a successful load, a
    // refused one and a missing name, since each of these leaves the loader by a different route.
    EXPECT_EQ(objectPack.openEntryIndex, -1);
    ASSERT_EQ(model.materialCount, 2u);
    EXPECT_EQ(model.materials[0].texture, 42u);
    // A texture that is not in the pack does not make the load fail; the material is simply left
    // untextured.
    EXPECT_EQ(model.materials[1].texture, 0u);
    EXPECT_EQ(model.objects[0].material, &model.materials[0]);

    EXPECT_EQ(model.load("cut.glo"), 1);
    EXPECT_EQ(model.objectCount, 0u);
    EXPECT_EQ(objectPack.openEntryIndex, -1);
    // This is the same model as the cut one with its last 36 bytes in place. Loading it proves
    // both that the refusal came from the missing face and that the pack still works after a
    // refused load.
    ASSERT_EQ(model.load("after.glo"), 0);
    EXPECT_EQ(model.objects[0].faceCount, 2u);
    EXPECT_EQ(model.load("absent.glo"), -1);
    EXPECT_EQ(objectPack.openEntryIndex, -1);

    setActiveObjectPack(nullptr);
    // With the pack passed in, no active object pack is needed. Texture names still go through the
    // active texture pack, which is why that one is cleared only after this check.
    EXPECT_EQ(model.loadFromArchive("earth.glo", objectPack), 0);
    EXPECT_EQ(model.objectCount, 1u);
    EXPECT_EQ(model.materials[0].texture, 42u);
    // Both packs are locals of this test, so the global pointers must be cleared before they go
    // out of scope.
    setActiveTexturePack(nullptr);
}

// ---- Writing ----------------------------------------------------------------

// What the writer makes, the loader reads back as it was built: names (cut to
// 31 bytes), materials, positions, vertices, texture coordinates, faces (as
// pointers to the same indices) and the normals the generator computes for
// its previews and checks.
TEST(ModelWrite, WrittenModelsReadBackAsBuilt) {
    NoArchives loose;
    ObjectDef plain;
    plain.name = "plain";
    plain.addVertex(Vec3(0, 0, 0));
    plain.addVertex(Vec3(2, 0, 0));
    plain.addVertex(Vec3(0, 2, 1));
    plain.addVertex(Vec3(9, 9, 9));  // used by no face: a zero normal
    // Indices of 7 would be out of range for an object with coordinates. Here they must neither
    // stop the writer nor show up in the model: the corners read back with null texture pointers.
    plain.addFace(0, 1, 2, 7, 7, 7);  // texture indices ignored without coordinates

    ObjectDef textured;
    textured.name = "a name of thirty-two bytes, cut!";
    textured.position = Vec3(1.5f, -2, 3);
    textured.material = 2;
    // Vertices 0, 2 and 4 lie on one line, and vertex 4 is used by the face through them alone. It
    // therefore tests the zero normal of a vertex that does belong to a face, as opposed to the
    // unused one above.
    for (Vec3 v : {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 1, 0), Vec3(0, 1, -1), Vec3(2, 2, 0)}) textured.addVertex(v);
    // The coordinates are (0, 1), (0.25, 0.75), (0.5, 0.5) and (0.75, 0.25): all distinct, so a
    // swapped index or a swapped u and v is noticed.
    for (int i = 0; i < 4; i++) textured.addTexCoord(0.25f * i, 1 - 0.25f * i);
    textured.addFace(0, 1, 2, 0, 1, 2);
    textured.addFace(0, 2, 3, 0, 2, 3);
    textured.addFace(0, 2, 4, 3, 3, 1);  // collinear corners: no normal
    textured.addFace(3, 2, 1, 1, 0, 3);

    ModelDef two;
    two.name = "two";
    // A default material comes first so that the object's material number 2 has to be resolved to
    // the second record, and so that a material with nothing set also makes the round trip.
    two.addMaterial(MaterialDef());
    MaterialDef shiny;
    shiny.name = "shiny";
    shiny.ambient = Color4(0.1f, 0.2f, 0.3f, 0.4f);
    shiny.diffuse = Color4(0.5f, 0.6f, 0.7f, 0.8f);
    shiny.specular = Color4(1, 0.9f, 0.8f, 1);
    shiny.emission = Color4(0.01f, 0.02f, 0.03f, 1);
    shiny.shininess = 42.5f;
    two.addMaterial(shiny);
    two.objects = {plain, textured};

    // A model without materials, so the object records follow the header directly.
    ModelDef bare;
    bare.name = "bare";
    bare.objects = {plain};

    for (const ModelDef* def : {&two, &bare}) {
        SCOPED_TRACE(def->name);
        Bytes bytes = writeModel(*def);
        Model model;
        ASSERT_EQ(model.loadFromFile(fmemopen(bytes.data(), bytes.size(), "rb"), "written.glo"), 0);
        EXPECT_EQ(def->name, model.name);
        ASSERT_EQ(model.materialCount, def->materials.size());
        for (uint32_t m = 0; m < model.materialCount; m++) {
            const MaterialDef& want = def->materials[m];
            const Material& got = model.materials[m];
            EXPECT_EQ(want.name, got.name);
            EXPECT_EQ(got.texture, 0u);
            EXPECT_EQ(std::memcmp(&got.ambient, &want.ambient, sizeof(Color4)), 0);
            EXPECT_EQ(std::memcmp(&got.diffuse, &want.diffuse, sizeof(Color4)), 0);
            EXPECT_EQ(std::memcmp(&got.specular, &want.specular, sizeof(Color4)), 0);
            EXPECT_EQ(std::memcmp(&got.emission, &want.emission, sizeof(Color4)), 0);
            EXPECT_EQ(got.shininess, want.shininess);
        }
        ASSERT_EQ(model.objectCount, def->objects.size());
        for (uint32_t i = 0; i < model.objectCount; i++) {
            const ObjectDef& want = def->objects[i];
            const ModelObject& got = model.objects[i];
            EXPECT_EQ(want.name.substr(0, 31), got.name);
            EXPECT_EQ(std::memcmp(&got.position, &want.position, sizeof(Vec3)), 0);
            // The definition counts materials from 1 with 0 for none, while the loaded array
            // counts from 0; hence the - 1.
            EXPECT_EQ(got.material, want.material ? &model.materials[want.material - 1] : nullptr);
            EXPECT_EQ(got.colors, nullptr);
            ASSERT_EQ(got.vertexCount, want.vertices.size());
            ASSERT_EQ(got.texCoordCount, want.texCoords.size());
            ASSERT_EQ(got.faceCount, want.faces.size());
            EXPECT_EQ(std::memcmp(got.vertices, want.vertices.data(), want.vertices.size() * sizeof(Vec3)), 0);
            if (!want.texCoords.empty()) {
                EXPECT_EQ(std::memcmp(got.texCoords, want.texCoords.data(), want.texCoords.size() * sizeof(Vec2)), 0);
            }
            for (uint32_t f = 0; f < got.faceCount; f++) {
                for (int k = 0; k < 3; k++) {
                    // Comparing addresses checks the index and the array together: a pointer to an
                    // equal vertex elsewhere would fail.
                    EXPECT_EQ(got.faces[f].vertex[k], &got.vertices[want.faces[f].v[k]]) << "face " << f;
                    EXPECT_EQ(got.faces[f].texCoord[k], want.texCoords.empty() ? nullptr : &got.texCoords[want.faces[f].t[k]])
                        << "face " << f;
                }
            }
            std::vector<Vec3> normals = computeNormals(want);
            // Exact equality is expected here, not closeness: the loader and the generator must
            // compute normals in the same way, or the generator's checks would describe something
            // other than what is drawn.
            EXPECT_EQ(std::memcmp(got.normals, normals.data(), normals.size() * sizeof(Vec3)), 0);
        }
    }
    // The shared computation's answers, by hand: the unused vertex keeps zero,
    // the collinear face adds nothing to vertex 4.
    std::vector<Vec3> normals = computeNormals(textured);
    expectVec(normals[4], Vec3(0, 0, 0));
    expectVec(computeNormals(plain)[3], Vec3(0, 0, 0));
    const float n = 1.0f / std::sqrt(5.0f);  // (2, 0, 0) x (0, 2, 1) = (0, -2, 4)
    expectVec(computeNormals(plain)[0], Vec3(0, -n, 2 * n));
}

// ---- Drawing ----------------------------------------------------------------

struct FedVertex {
    Vec3 eye;  // back from window coordinates under identity matrices
    float color[4];
    float tex[4];
};
// One polygon as GL reports it. Clipping can change the number of corners, so the tests keep their
// triangles inside the picture when they look at single corners.
typedef std::vector<FedVertex> FedTriangle;

// Width and height of the test picture in pixels. The conversion from window to eye coordinates
// uses half of it, so the context must be opened with this same size.
const int VIEW = 64;

// Runs draw in feedback mode and returns the triangles GL received.
std::vector<FedTriangle> feedback(const std::function<void()>& draw) {
    static GLfloat buffer[1 << 16];
    // This format yields 11 values a vertex: x, y, z, then four for colour and four for the
    // texture coordinate. A triangle therefore takes 35 values, counting its token and its corner
    // count.
    glFeedbackBuffer(sizeof buffer / sizeof buffer[0], GL_3D_COLOR_TEXTURE, buffer);
    glRenderMode(GL_FEEDBACK);
    draw();
    // Leaving feedback mode returns the number of values written, and the buffer may be read only
    // after that. The number is negative if the buffer overflowed; the loop then does not run and
    // the list comes back empty.
    GLint n = glRenderMode(GL_RENDER);
    std::vector<FedTriangle> out;
    GLint i = 0;
    while (i < n) {
        GLint token = (GLint)buffer[i++];
        if (token == GL_POLYGON_TOKEN) {
            GLint count = (GLint)buffer[i++];
            FedTriangle t;
            // The step of 11 must match the format chosen above, and the offsets 3 and 7 below are
            // where colour and texture coordinate start.
            for (GLint v = 0; v < count; v++, i += 11) {
                FedVertex f;
                // Undoes the viewport and the default depth range: window x = (x + 1) * 32 and
                // depth = (z + 1) / 2. So a window position of (48, 32) at depth 0.75 comes back
                // as (0.5, 0, 0.5). This equals eye space only while the projection is the
                // identity.
                f.eye = Vec3(buffer[i] / (VIEW / 2) - 1, buffer[i + 1] / (VIEW / 2) - 1, buffer[i + 2] * 2 - 1);
                std::memcpy(f.color, buffer + i + 3, sizeof f.color);
                std::memcpy(f.tex, buffer + i + 7, sizeof f.tex);
                t.push_back(f);
            }
            out.push_back(t);
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            // A pass-through token is followed by one value, which has to be skipped so that it is
            // not read as the next token.
            i++;
        } else {
            ADD_FAILURE() << "unexpected feedback token " << token;
            // The length of an unexpected record is not known here, so reading on could take its
            // data for tokens.
            break;
        }
    }
    return out;
}

// Gives each drawing test a GL context in the same known state: identity matrices, with culling,
// lighting and texturing off. The order matters: the context must exist before initGL, and the
// state cache is synchronised after the direct GL call and before the wrappers are used.
class ModelDraw : public testing::Test {
protected:
    void SetUp() override {
        setActiveObjectPack(nullptr);
        setActiveTexturePack(nullptr);
        ASSERT_TRUE(openTestGLContext(VIEW, VIEW)) << "no GL context";
        initGL();
        // Identity projection and view: eye coordinates in -1..1 are the picture.
        gl.MatrixMode(GL_PROJECTION);
        gl.LoadIdentity();
        gl.MatrixMode(GL_MODELVIEW);
        gl.LoadIdentity();
        gl.Disable(GL_CULL_FACE);  // no wrapper turns culling off: the cache is told
        resyncGLState();
        disableLighting();
        disableTexturing();
    }
    void TearDown() override {
        // Tests may leave culling on, and the context can outlive the test, so the state is put
        // back here in the same order as in SetUp.
        gl.Disable(GL_CULL_FACE);
        resyncGLState();
        disableLighting();
        disableTexturing();
    }
};

// Five small triangles whose object positions set them apart along x.
void loadFive(Model& model) {
    std::vector<GloObject> objects;
    for (int i = 0; i < 5; i++) {
        GloObject o = triangle("t", Vec3(-0.05f, -0.05f, 0), Vec3(0.05f, -0.05f, 0), Vec3(0, 0.05f, 0));
        // Object i sits at x = -0.8, -0.4, 0, 0.4 or 0.8. The triangles are 0.1 wide, so they do
        // not overlap, and each stays inside the picture.
        o.position = Vec3(-0.8f + 0.4f * i, 0, -0.5f);
        objects.push_back(o);
    }
    ASSERT_EQ(loadModel(model, {}, objects, "five.glo"), 0);
    // Turns view culling off, so that which objects appear depends on the requested range and not
    // on the camera's planes.
    model.flags = 0;
}

// Recovers object numbers from positions. Corners 0 and 1 lie 0.05 either side of the object's x,
// so their midpoint is that x; for 0.4 this gives (0.4 + 0.8) / 0.4 = 3. Rounding absorbs small
// errors from the window coordinates, and the numbers come out in drawing order.
std::vector<int> drawnObjects(Model& model, unsigned first, unsigned count) {
    std::vector<int> ids;
    for (const FedTriangle& t : feedback([&] { model.draw(first, count); })) {
        float centreX = (t[0].eye.x + t[1].eye.x) / 2;
        ids.push_back((int)std::lround((centreX + 0.8f) / 0.4f));
    }
    return ids;
}

TEST_F(ModelDraw, RangesOfObjects) {
    Model model;
    loadFive(model);
    // The rules in the table: a count of 0 means all objects from first to the end, a count that
    // runs past the end is cut there, and a first beyond the last object draws nothing, even with
    // count 0.
    struct Case {
        unsigned first, count;
        std::vector<int> drawn;
    } cases[] = {
        {0, 0, {0, 1, 2, 3, 4}}, {2, 1, {2}}, {3, 10, {3, 4}}, {1, 2, {1, 2}},
        {4, 0, {4}}, {0, 0xFFFFFFFFu, {0, 1, 2, 3, 4}}, {5, 0, {}}, {9, 1, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(drawnObjects(model, c.first, c.count), c.drawn) << c.first << ", " << c.count;
    }
    Model empty;
    EXPECT_TRUE(drawnObjects(empty, 0, 0).empty());
    EXPECT_TRUE(drawnObjects(empty, 2, 1).empty());
    GLint depth = 0;
    gl.GetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    // The modelview stack starts at depth 1. Any other value would mean that draw left a matrix
    // pushed or popped one too many.
    EXPECT_EQ(depth, 1);
}

// GL applies the last matrix call to the vertex first, so with the calls in the order X, Z, Y a
// corner is turned about Y, then Z, then X. Each case that turns about two axes uses angles for
// which the opposite order would put corner 0 somewhere else.
TEST_F(ModelDraw, TransformOrderIsTranslateRotateXZYScale) {
    GloObject o = triangle("t", Vec3(0.25f, 0, 0), Vec3(0, 0.25f, 0), Vec3(0, 0, 0.25f));
    Model model;
    ASSERT_EQ(loadModel(model, {}, {o}), 0);
    model.flags = 0;
    const float q = 0.25f;

    struct Case {
        const char* what;
        Vec3 position, rotation, scale, objectPosition, objectRotation;
        Vec3 corner0;  // where (0.25, 0, 0) ends up
    } cases[] = {
        {"identity", Vec3(0), Vec3(0), Vec3(0), Vec3(0), Vec3(0), Vec3(q, 0, 0)},
        {"X then Z", Vec3(0), Vec3(90, 0, 90), Vec3(0), Vec3(0), Vec3(0), Vec3(0, 0, q)},
        {"Z then Y", Vec3(0), Vec3(0, 90, 90), Vec3(0), Vec3(0), Vec3(0), Vec3(0, 0, -q)},
        {"X then Y", Vec3(0), Vec3(90, 90, 0), Vec3(0), Vec3(0), Vec3(0), Vec3(0, q, 0)},
        {"object X then Z", Vec3(0), Vec3(0), Vec3(0), Vec3(0), Vec3(90, 0, 90), Vec3(0, 0, q)},
        {"scale 2", Vec3(0), Vec3(0), Vec3(2), Vec3(0), Vec3(0), Vec3(2 * q, 0, 0)},
        {"scale with a zero component", Vec3(0), Vec3(0), Vec3(3, 1, 0), Vec3(0), Vec3(0), Vec3(3 * q, 0, 0)},
        {"whole chain", Vec3(0.1f, 0, 0), Vec3(0, 0, 90), Vec3(2), Vec3(0.1f, 0, 0), Vec3(0, 0, 90),
         Vec3(0.1f - 2 * q, 0.2f, 0)},
    };
    // The "whole chain" case, from the inside out: the object's turn gives (0, 0.25, 0), its
    // position (0.1, 0.25, 0), the scale (0.2, 0.5, 0), the model's turn (-0.5, 0.2, 0) and the
    // model's position (-0.4, 0.2, 0). The object's offset is thus scaled and turned with the
    // model.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model.position = c.position;
        model.rotation = c.rotation;
        model.scale = c.scale;
        model.objects[0].position = c.objectPosition;
        model.objects[0].rotation = c.objectRotation;
        // Some of these rotations turn the triangle away from the viewer. A culled polygon does
        // not reach the feedback buffer, so culling must be off and the cache must know it.
        gl.Disable(GL_CULL_FACE);
        resyncGLState();
        std::vector<FedTriangle> t = feedback([&] { model.draw(); });
        ASSERT_EQ(t.size(), 1u);
        expectVec(t[0][0].eye, c.corner0, 2e-3f);
    }
    // A zero scale component flattens that axis: corner 2 (0, 0, 0.25) lands on 0.
    model.position = model.rotation = model.objects[0].position = model.objects[0].rotation = Vec3(0);
    // Just one component is zero, so this is a real scale and not the all-zero value that stands
    // for no scaling.
    model.scale = Vec3(3, 1, 0);
    std::vector<FedTriangle> t = feedback([&] { model.draw(); });
    ASSERT_EQ(t.size(), 1u);
    expectVec(t[0][2].eye, Vec3(0, 0, 0), 2e-3f);
}

// Moves the bounding sphere while the triangle itself stays on screen. GL would therefore show the
// triangle in all the cases, and when it is missing the cause is the sphere test in draw.
TEST_F(ModelDraw, ViewCullingAgainstTheCameraPlanes) {
    GloObject o = triangle("t", Vec3(-0.1f, -0.1f, -0.25f), Vec3(0.1f, -0.1f, -0.25f), Vec3(0, 0.1f, -0.25f));
    Model model;
    ASSERT_EQ(loadModel(model, {}, {o}), 0);
    ASSERT_TRUE(model.flags & MODEL_CULL);
    ModelObject& obj = model.objects[0];

    // Plane normals with exact components, so touching spheres are exact.
    camera.nearPlane = 0.5f;
    camera.farPlane = 200.0f;
    // With these factors the right plane's test value is 0.5 * x + 0.5 * z. At (4, 0, -2) that is
    // 2 - 1 = 1, equal to the radius, so the object is still drawn; at x = 4.5 it is 1.25 and the
    // object is dropped. Halves are exact in binary, so the touching cases do not depend on
    // rounding.
    camera.horizontalCos = camera.horizontalSin = 0.5f;
    camera.verticalCos = camera.verticalSin = 0.5f;

    struct Case {
        const char* what;
        Vec3 center;  // eye space (identity matrices)
        bool drawn;
    } cases[] = {
        {"inside", Vec3(0, 0, -10), true},
        {"a: touching the near plane", Vec3(0, 0, 0.5f), true},
        {"a: centred on the near plane", Vec3(0, 0, -0.5f), true},
        {"a: in front of the near plane", Vec3(0, 0, 0.75f), false},
        {"a: far behind the camera", Vec3(0, 0, 50), false},
        {"b: touching the far plane", Vec3(0, 0, -201), true},
        {"b: beyond the far plane", Vec3(0, 0, -201.5f), false},
        {"c: touching the right plane", Vec3(4, 0, -2), true},
        {"c: right of it", Vec3(4.5f, 0, -2), false},
        {"d: touching the left plane", Vec3(-4, 0, -2), true},
        {"d: left of it", Vec3(-4.5f, 0, -2), false},
        {"e: touching the top plane", Vec3(0, 4, -2), true},
        {"e: above it", Vec3(0, 4.5f, -2), false},
        {"f: touching the bottom plane", Vec3(0, -4, -2), true},
        {"f: below it", Vec3(0, -4.5f, -2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        obj.center = c.center;
        // Overrides the sphere computed at loading. With radius 1 and the near plane at z = -0.5,
        // a centre at z = 0.5 just touches it, and the far plane at z = -200 is touched from z =
        // -201.
        obj.radius = 1.0f;
        EXPECT_EQ(feedback([&] { model.draw(); }).size(), c.drawn ? 1u : 0u);
    }

    // The sphere follows the transforms, but its radius is not scaled.
    obj.center = Vec3(2.25f, 0, -1);
    EXPECT_EQ(feedback([&] { model.draw(); }).size(), 1u);
    // The value for the right plane rises from 1.125 - 0.5 = 0.625 to 2.25 - 1 = 1.25, which is
    // above the unscaled radius of 1. A radius scaled to 2 would have kept the object, so this
    // case pins the rule down.
    model.scale = Vec3(2, 2, 2);  // centre now (4.5, 0, -2): outside at radius 1
    EXPECT_EQ(feedback([&] { model.draw(); }).size(), 0u);
    model.flags = 0;  // the triangle itself is on screen
    EXPECT_EQ(feedback([&] { model.draw(); }).size(), 1u);
    GLint depth = 0;
    gl.GetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    // Checked after a culled draw as well as drawn ones: the early way out for an object outside
    // the view has to restore the matrix too.
    EXPECT_EQ(depth, 1);
}

// With face culling on, back faces are not seen, so just the front material is set; with it off,
// both sides are. The test reads the material state back from GL after each draw instead of
// looking at pixels.
TEST_F(ModelDraw, MaterialFacesFollowFaceCulling) {
    GloMaterial m;
    m.name = "m";
    m.ambient = Color4(0.1f, 0.2f, 0.3f, 0.4f);
    m.diffuse = Color4(0.5f, 0.6f, 0.7f, 0.8f);
    m.specular = Color4(0.9f, 0.8f, 0.7f, 0.6f);
    m.emission = Color4(0.05f, 0.1f, 0.15f, 0.2f);
    m.shininess = 33;
    GloObject withMaterial = triangle("m", Vec3(-0.1f, -0.1f, -0.5f), Vec3(0.1f, -0.1f, -0.5f), Vec3(0, 0.1f, -0.5f));
    withMaterial.material = 1;
    GloObject without = withMaterial;
    without.material = 0;
    Model model;
    ASSERT_EQ(loadModel(model, {m}, {withMaterial, without}), 0);
    model.flags = 0;
    enableLighting();

    const GLfloat sentinel[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    // Puts known values on both sides before each draw. They differ from the test material in each
    // property, so a side that still holds them was not touched, and nothing can pass on what an
    // earlier draw left behind.
    auto reset = [&] {
        for (GLenum p : {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION}) gl.Materialfv(GL_FRONT_AND_BACK, p, sentinel);
        gl.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, 1.0f);
    };
    auto expectMaterial = [&](GLenum face, const Material& want) {
        struct {
            GLenum pname;
            const Color4* value;
        } colors[] = {{GL_AMBIENT, &want.ambient}, {GL_DIFFUSE, &want.diffuse},
                      {GL_SPECULAR, &want.specular}, {GL_EMISSION, &want.emission}};
        for (auto& c : colors) {
            GLfloat got[4];
            glGetMaterialfv(face, c.pname, got);
            EXPECT_NEAR(got[0], c.value->r, 1e-6f) << c.pname;
            EXPECT_NEAR(got[1], c.value->g, 1e-6f) << c.pname;
            EXPECT_NEAR(got[2], c.value->b, 1e-6f) << c.pname;
            EXPECT_NEAR(got[3], c.value->a, 1e-6f) << c.pname;
        }
        GLfloat shininess;
        glGetMaterialfv(face, GL_SHININESS, &shininess);
        EXPECT_EQ(shininess, want.shininess);
    };
    // The sentinel values in the form of a Material, so that expectMaterial can also confirm that
    // a side was left alone.
    Material sentinelMaterial = DefaultMaterial;
    sentinelMaterial.ambient = sentinelMaterial.diffuse = sentinelMaterial.specular = sentinelMaterial.emission =
        Color4(0.25f);
    sentinelMaterial.shininess = 1.0f;

    reset();
    enableCulling();
    model.draw(0, 1);
    expectMaterial(GL_FRONT, model.materials[0]);
    expectMaterial(GL_BACK, sentinelMaterial);

    reset();
    // Goes past the wrappers, so the cache still has culling on from enableCulling until it is
    // synchronised. Without that step draw could choose the sides from stale state.
    gl.Disable(GL_CULL_FACE);
    resyncGLState();
    model.draw(0, 1);
    expectMaterial(GL_FRONT, model.materials[0]);
    expectMaterial(GL_BACK, model.materials[0]);

    reset();
    model.draw(1, 1);  // no material: the default one
    expectMaterial(GL_FRONT, DefaultMaterial);
    expectMaterial(GL_BACK, DefaultMaterial);
}

// An object can be sent with or without texture coordinates, and with either normals or colours.
// Colours go out when the object has them and lighting is off; otherwise normals do, and without
// lighting the material's diffuse colour is used for the whole object.
TEST_F(ModelDraw, ColoursAndVertexFormats) {
    GloMaterial m;
    m.name = "m";
    m.diffuse = Color4(0.5f, 0.25f, 0.75f, 1.0f);
    GloObject plain = triangle("plain", Vec3(-0.1f, -0.1f, -0.5f), Vec3(0.1f, -0.1f, -0.5f), Vec3(0, 0.1f, -0.5f));
    plain.material = 1;
    GloObject coloured = plain;
    coloured.colors = {Color4(1, 0, 0, 1), Color4(0, 1, 0, 1), Color4(0, 0, 1, 0.5f)};
    GloObject textured = plain;
    textured.texCoords = {Vec2(0.25f, 0.5f), Vec2(0.75f, 0.5f), Vec2(0.5f, 1)};
    // Has all the optional data, which makes it the object that shows lighting's effect: it is
    // drawn unlit with its colours and then lit without them.
    GloObject both = coloured;
    both.texCoords = textured.texCoords;
    Model model;
    ASSERT_EQ(loadModel(model, {m}, {plain, coloured, textured, both}), 0);
    model.flags = 0;

    struct Case {
        const char* what;
        unsigned object;
        bool lighting;
        bool vertexColors;  // feedback colours are the corners' colours
        bool texCoords;     // feedback texture coordinates are the corners'
    } cases[] = {
        {"normal", 0, false, false, false},          {"colour", 1, false, true, false},
        {"normal + texture", 2, false, false, true}, {"colour + texture", 3, false, true, true},
        {"lit colours are not sent", 3, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.lighting) enableLighting(); else disableLighting();
        // Marker values for the current colour, texture coordinate and normal. GL keeps using a
        // current value until a new one is sent, so a marker that comes back shows that draw did
        // not send that attribute.
        gl.Color4f(0.125f, 0.125f, 0.125f, 0.125f);
        gl.TexCoord2f(0.875f, 0.125f);
        glNormal3f(1, 0, 0);
        std::vector<FedTriangle> t = feedback([&] { model.draw(c.object, 1); });
        ASSERT_EQ(t.size(), 1u);
        const ModelObject& o = model.objects[c.object];
        for (int k = 0; k < 3; k++) {
            if (c.vertexColors) {
                EXPECT_NEAR(t[0][k].color[0], o.colors[k].r, 1e-3f);
                EXPECT_NEAR(t[0][k].color[1], o.colors[k].g, 1e-3f);
                EXPECT_NEAR(t[0][k].color[3], o.colors[k].a, 1e-3f);
            } else if (!c.lighting) {
                EXPECT_NEAR(t[0][k].color[0], 0.5f, 1e-3f);  // the material's diffuse colour
                EXPECT_NEAR(t[0][k].color[2], 0.75f, 1e-3f);
            }
            if (c.texCoords) {
                EXPECT_NEAR(t[0][k].tex[0], o.texCoords[k].x, 1e-6f);
                EXPECT_NEAR(t[0][k].tex[1], o.texCoords[k].y, 1e-6f);
            } else {
                // The object has no texture coordinates, so each corner must report the marker.
                EXPECT_NEAR(t[0][k].tex[0], 0.875f, 1e-6f);
                EXPECT_NEAR(t[0][k].tex[1], 0.125f, 1e-6f);
            }
        }
        GLfloat current[4];
        gl.GetFloatv(GL_CURRENT_COLOR, current);
        if (c.lighting) {
            EXPECT_EQ(current[0], 0.125f);  // neither colours nor flat colour sent
        }
        GLfloat normal[3];
        gl.GetFloatv(GL_CURRENT_NORMAL, normal);
        if (!c.vertexColors) {
            // The last corner sent leaves its normal current, hence index 2. The triangle faces
            // +z, so (0, 0, 1) cannot be confused with the marker (1, 0, 0).
            EXPECT_NEAR(normal[0], o.normals[2].x, 1e-6f);  // normals went out instead
            EXPECT_NEAR(normal[2], o.normals[2].z, 1e-6f);
        } else {
            EXPECT_EQ(normal[0], 1.0f);  // untouched
        }
    }
}

// A one-texel texture of the given colour, made with plain GL.
GLuint solidTexture(GLubyte r, GLubyte g, GLubyte b) {
    GLuint name = 0;
    GLubyte texel[4] = {r, g, b, 255};
    gl.GenTextures(1, &name);
    gl.BindTexture(GL_TEXTURE_2D, name);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    return name;
}

TEST_F(ModelDraw, UntexturedMaterialsDrawWithTexturingOff) {
    GloMaterial white;
    white.name = "white";
    white.diffuse = Color4(1, 1, 1, 1);
    // The long side runs along x + y = 2 and passes through the corner (1, 1) of the picture, so
    // the triangle covers all of it and the centre pixel is safely inside.
    GloObject big = triangle("big", Vec3(-1, -1, -0.5f), Vec3(3, -1, -0.5f), Vec3(-1, 3, -0.5f));
    big.material = 1;
    big.texCoords = {Vec2(0, 0), Vec2(1, 0), Vec2(0, 1)};
    Model model;
    ASSERT_EQ(loadModel(model, {white}, {big}), 0);
    model.flags = 0;
    GLuint red = solidTexture(255, 0, 0);
    GLuint green = solidTexture(0, 255, 0);

    // White unlit material leaves the texture's colour unchanged, so the pixel tells what was
    // applied: white for no texture, red for the material's own, and green if the texture bound
    // beforehand leaked into an untextured object.
    struct Case {
        const char* what;
        bool texturing;
        GLuint materialTexture;
        GLuint boundBefore;
        unsigned char pixel[3];
    } cases[] = {
        {"untextured while texturing is on", true, 0, green, {255, 255, 255}},
        {"textured while texturing is on", true, red, green, {255, 0, 0}},
        {"textured while texturing is off", false, red, green, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model.materials[0].texture = c.materialTexture;
        bindTexture(c.boundBefore);
        if (c.texturing) enableTexturing(); else disableTexturing();
        gl.ClearColor(0, 0, 0, 0);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        model.draw();
        unsigned char rgba[4];
        readTestPixels(VIEW / 2, VIEW / 2, 1, 1, rgba);
        EXPECT_EQ(rgba[0], c.pixel[0]);
        EXPECT_EQ(rgba[1], c.pixel[1]);
        EXPECT_EQ(rgba[2], c.pixel[2]);
        EXPECT_EQ(isTexturingEnabled(), c.texturing);  // switched back on afterwards
        GLint bound = 0;
        gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        // A textured material binds its texture even while texturing is off. An untextured one
        // leaves the previous binding alone and does not bind 0.
        EXPECT_EQ((GLuint)bound, c.materialTexture ? c.materialTexture : c.boundBefore);
    }
    disableTexturing();
    gl.DeleteTextures(1, &red);
    gl.DeleteTextures(1, &green);
}

// The renderer switches the alpha test off for objects it cannot touch; the
// picture must stay what the test gives, and the switch must come back on.
TEST_F(ModelDraw, AlphaTestStillRejectsClearFragmentsAndStaysOn) {
    GloObject big = triangle("big", Vec3(-1, -1, -0.5f), Vec3(3, -1, -0.5f), Vec3(-1, 3, -0.5f));
    big.material = 1;
    // All corners share the middle of the texture, so each fragment has the same alpha and one
    // pixel speaks for the whole triangle.
    big.texCoords = {Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f)};
    Model model;
    ASSERT_EQ(loadModel(model, {GloMaterial()}, {big}), 0);
    model.flags = 0;
    TextureFilter = 0;
    // The clear texel is red with alpha 0. If it were drawn by mistake it would show up in the red
    // channel against the black background. The faint one has the smallest non-zero alpha a byte
    // can hold, to show that just fully clear fragments are rejected.
    const uint8_t rgb[3] = {255, 0, 0}, clear[4] = {255, 0, 0, 0}, faint[4] = {255, 0, 0, 1};
    uint32_t opaqueTex = 0, clearTex = 0, faintTex = 0;
    createTexture(opaqueTex, rgb, 1, 1, 24);
    createTexture(clearTex, clear, 1, 1, 32);
    createTexture(faintTex, faint, 1, 1, 32);
    TextureFilter = 2;

    // The fragment's alpha is the material's alpha times the texel's, so either one being 0 must
    // hide the object. With lighting on, the alpha comes from the diffuse material colour, which
    // is why the clear cases are repeated lit.
    struct Case {
        const char* what;
        float diffuseAlpha;
        uint32_t texture;
        bool lighting;
        bool drawn;
    } cases[] = {
        {"opaque material, no texture", 1.0f, 0, false, true},
        {"clear material", 0.0f, 0, false, false},
        {"clear material, lit", 0.0f, opaqueTex, true, false},
        {"opaque material, opaque texture, lit", 1.0f, opaqueTex, true, true},
        {"opaque material, clear texel", 1.0f, clearTex, false, false},
        {"opaque material, clear texel, lit", 1.0f, clearTex, true, false},
        {"opaque material, texel of alpha 1/255", 1.0f, faintTex, false, true},
    };
    enableTexturing();
    enableAlphaTest();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model.materials[0].diffuse = Color4(1, 1, 1, c.diffuseAlpha);
        model.materials[0].ambient = Color4(1, 1, 1, c.diffuseAlpha);
        model.materials[0].texture = c.texture;
        if (c.lighting) enableLighting(); else disableLighting();
        gl.ClearColor(0, 0, 0, 0);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        model.draw();
        unsigned char rgba[4];
        readTestPixels(VIEW / 2, VIEW / 2, 1, 1, rgba);
        // The background is black and whatever is drawn has some red in it, so a non-zero red
        // channel means that the fragment passed. The exact shade is left open because lighting
        // changes it.
        EXPECT_EQ(rgba[0] != 0, c.drawn);
        EXPECT_TRUE(isAlphaTestEnabled());
    }
    disableAlphaTest();
    disableLighting();
    disableTexturing();
    deleteTexture(opaqueTex);
    deleteTexture(clearTex);
    deleteTexture(faintTex);
}

TEST_F(ModelDraw, LooseImageFilesBecomeMaterialTextures) {
    // 2 x 2 uncompressed true-colour TGA, blue.
    std::vector<uint8_t> tga(18, 0);
    // Bytes 12 and 14 are the low bytes of width and height, and byte 16 is the bits per pixel.
    // With no identification field or palette, the pixels follow the 18-byte header at once, four
    // of three bytes each.
    tga[2] = 2;
    tga[12] = 2;
    tga[14] = 2;
    tga[16] = 24;
    for (int i = 0; i < 4; i++) tga.insert(tga.end(), {255, 0, 0});  // B, G, R
    writeFixture("blue.tga", tga);

    GloMaterial a;
    a.name = "a";
    a.texture = "blue.tga";
    GloMaterial b;
    b.name = "b";
    b.texture = "nothere.bmp";
    GloObject t = triangle("t", Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0));
    std::string glo = writeFixture("textured.glo", buildGlo({a, b}, {t}));

    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The working directory belongs to the whole process. It is changed for the load alone and put
    // back before the result is checked, so that a failed load does not leave later tests in the
    // fixture directory.
    ASSERT_EQ(chdir(fixtureDir().c_str()), 0);  // texture names are relative
    Model model;
    int result = model.load("textured.glo");
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_EQ(result, 0);
    EXPECT_NE(model.materials[0].texture, 0u);
    EXPECT_EQ(glIsTexture(model.materials[0].texture), GL_TRUE);
    // The second material names an image that does not exist: the model still loads, and the
    // material counts as untextured.
    EXPECT_EQ(model.materials[1].texture, 0u);
    // The number is copied first because free drops the materials that hold it.
    uint32_t texture = model.materials[0].texture;
    model.free();
    EXPECT_EQ(glIsTexture(texture), GL_TRUE);  // textures are not the model's
    gl.DeleteTextures(1, &texture);
}

}  // namespace
