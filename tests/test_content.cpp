// The generated content (build/content): both archives hold every entry the
// program looks up, each loads through the engine's own readers and
// loaders, the models are sound (indices, numbers, faces) and have the
// numbering and pivots the scenes rely on, the paths fit the scenes, the
// land's maps are fine where the cameras come close and meet without seams,
// the generator is deterministic and an independent tool reads every image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "gfx/texture_archive.h"
#include "gfx/image.h"
#include "model/model.h"
#include "model/path.h"
#include "model/skeleton.h"
#include "content_required.h"
#include "scenes/assets.h"
#include "support/files.h"

namespace {

const std::string CONTENT = OMBRIXAL_CONTENT_DIR;
const std::string BIN = OMBRIXAL_BIN_DIR;

const char* const TEXTURE_NAMES[] = {ASSET_FONT, ASSET_FONT_BOLD, ASSET_PLASMA, ASSET_STAR,
                                     ASSET_TUNNEL, ASSET_HERO_PORTRAIT, ASSET_VILLAIN_PORTRAIT};
const char* const MODEL_NAMES[] = {ASSET_EARTH, ASSET_LAND, ASSET_GRUBNIK, ASSET_TELEPHONE, ASSET_HERO,
                                   ASSET_ARENA};

bool fileExists(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

std::vector<uint8_t> readEntry(Archive& a, int index) {
    std::vector<uint8_t> bytes(a.entries[index].size);
    LzssStream* s = a.openEntry(index);
    if (!s) return {};
    int got = bytes.empty() ? 0 : s->read(bytes.data(), (unsigned)bytes.size());
    a.closeEntry();
    if (got != (int)bytes.size()) return {};
    return bytes;
}

Vec3 sub(const Vec3& a, const Vec3& b) { return Vec3(a.x - b.x, a.y - b.y, a.z - b.z); }

class Content : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // No assertion here: gtest reports every case of a suite whose set-up
        // failed as skipped, which CTest shows as a skip; each case's SetUp
        // fails instead.
        textures.open((CONTENT + "/gltexture.mdf").c_str(), false, nullptr, nullptr);
        objects.open((CONTENT + "/globject.mdf").c_str(), false, nullptr, nullptr);
    }
    static void TearDownTestSuite() {
        textures.close();
        objects.close();
    }
    void SetUp() override {
        ASSERT_TRUE(textures.isOpen()) << "build the content first: " << CONTENT << "/gltexture.mdf";
        ASSERT_TRUE(objects.isOpen()) << "build the content first: " << CONTENT << "/globject.mdf";
        setActiveObjectPack(&objects);
        setActiveTexturePack(&noTextures);  // never opened: materials get texture 0, no GL needed
    }
    void TearDown() override {
        setActiveObjectPack(nullptr);
        setActiveTexturePack(nullptr);
    }
    static Archive textures, objects;
    static TextureArchive noTextures;
};

Archive Content::textures, Content::objects;
TextureArchive Content::noTextures;

// ---- Archives and images ------------------------------------------------

TEST_F(Content, EveryLookedUpEntryIsPresent) {
    for (const char* name : TEXTURE_NAMES) EXPECT_GE(textures.find(name), 0) << name;
    for (const char* name : MODEL_NAMES) EXPECT_GE(objects.find(name), 0) << name;
    for (const char* name : {ASSET_GRUBNIK_BONES, ASSET_LAND_PATH, ASSET_ARENA_PATH})
        EXPECT_GE(objects.find(name), 0) << name;
}

TEST_F(Content, EveryImageDecodesWithPowerOfTwoSizes) {
    for (int i = 0; i < textures.count; i++) {
        std::string name = textures.entries[i].name;
        LzssStream* s = textures.openEntry(i);
        ASSERT_NE(s, nullptr) << name;
        int w = 0, h = 0, bpp = 0;
        bool tga = name.size() > 4 && name.compare(name.size() - 4, 4, ".tga") == 0;
        uint8_t* px = tga ? readTga(s, w, h, bpp) : readBmp(s, w, h, bpp);
        textures.closeEntry();
        ASSERT_NE(px, nullptr) << name;
        EXPECT_GT(w, 0);
        EXPECT_EQ(w & (w - 1), 0) << name << " width " << w;
        EXPECT_EQ(h & (h - 1), 0) << name << " height " << h;
        EXPECT_EQ((size_t)w * h * (bpp / 8) + (tga ? 18u : (bpp == 24 ? 54u : 1078u)),
                  (size_t)textures.entries[i].size)
            << name << ": the pixels follow the headers directly, rows unpadded";
        if (bpp == 32) {
            // Something is visible: the alpha test passes somewhere.
            bool anyAlpha = false;
            for (size_t k = 3; k < (size_t)w * h * 4; k += 4) anyAlpha = anyAlpha || px[k] > 0;
            EXPECT_TRUE(anyAlpha) << name;
        }
        delete[] px;
    }
}

// The program advances every character by the same fraction of a cell
// (0.55 for font2, 0.6 for font3), centred on the cell: each glyph's ink
// stays inside that centred advance box, so neighbours never run into each
// other and narrow letters get the same room as wide ones.
// font2 (drawn with source-alpha blending) has a dark rim round its white
// glyphs, so the dialogue reads over the bright arena floor, and leaves a gap
// between lines; font3 (drawn additively) is white everywhere, its glyphs in
// the alpha channel.
TEST_F(Content, FontsAreSixteenBySixteenGridsOfEvenlySpacedWhiteGlyphs) {
    const struct {
        const char* name;
        float advance;
        bool rimmed;
        float maxHeight;  // share of the cell the ASCII ink may span
    } fonts[] = {{ASSET_FONT, 0.55f, true, 0.85f}, {ASSET_FONT_BOLD, 0.6f, false, 0.95f}};
    for (const auto& font : fonts) {
        const char* name = font.name;
        LzssStream* s = textures.openEntry(textures.find(name));
        int w, h, bpp;
        uint8_t* px = readTga(s, w, h, bpp);
        textures.closeEntry();
        ASSERT_NE(px, nullptr);
        ASSERT_EQ(bpp, 32);
        ASSERT_EQ(w, h);
        int cell = w / 16;
        int inkTop = cell, inkBottom = -1;
        // Ink (white and mostly opaque) of a cell: rows are stored bottom
        // first, the grid counts its rows from the top. Counts the cell's
        // rim: nearly opaque, nearly black.
        auto inkBox = [&](int k, int& x0, int& x1, int* rim = nullptr) {
            x0 = cell; x1 = -1;
            int col = k % 16, row = 15 - k / 16;
            for (int y = row * cell; y < (row + 1) * cell; y++)
                for (int x = col * cell; x < (col + 1) * cell; x++) {
                    const uint8_t* p = px + ((size_t)y * w + x) * 4;
                    if (!font.rimmed) {
                        EXPECT_EQ(p[0], 255);
                    }
                    if (rim && p[3] > 200 && p[0] < 60) ++*rim;
                    if (p[3] > 64 && p[0] > 128) {
                        x0 = std::min(x0, x - col * cell); x1 = std::max(x1, x - col * cell);
                        inkTop = std::min(inkTop, y - row * cell); inkBottom = std::max(inkBottom, y - row * cell);
                    }
                }
        };
        int x0, x1;
        inkBox(' ', x0, x1);
        EXPECT_LT(x1, 0) << name << ": the space is empty";
        int rim = 0;
        inkBox('M', x0, x1, &rim);
        ASSERT_GE(x1, 0) << name << ": M has ink";
        if (font.rimmed) {
            EXPECT_GT(rim, cell / 2) << name << ": a dark rim round M";
        } else {
            EXPECT_EQ(rim, 0) << name;
        }
        float width = (x1 - x0 + 1) / (float)cell;
        EXPECT_GT(width, 0.7f * font.advance) << name << ": a wide capital fills most of its advance";
        EXPECT_LT(width, font.advance + 0.02f) << name;
        EXPECT_NEAR((x0 + x1) * 0.5f, cell * 0.5f, cell * 0.06f) << name << ": centred";
        inkBox('i', x0, x1);
        EXPECT_NEAR((x0 + x1) * 0.5f, cell * 0.5f, cell * 0.06f) << name << ": narrow glyphs centred too";
        float boxLeft = cell * (0.5f - font.advance / 2) - 1, boxRight = cell * (0.5f + font.advance / 2) + 1;
        inkTop = cell, inkBottom = -1;
        for (const char* row : {"0123456789", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz", "!.,-=()"})
            for (const char* c = row; *c; c++) {
                inkBox((unsigned char)*c, x0, x1);
                ASSERT_GE(x1, 0) << name << " " << *c;
                EXPECT_GE(x0, boxLeft) << name << " " << *c << " reaches into the glyph on its left";
                EXPECT_LT(x1 + 1, boxRight) << name << " " << *c << " reaches into the glyph on its right";
            }
        EXPECT_LE((inkBottom - inkTop + 1) / (float)cell, font.maxHeight) << name << ": the gap between lines";
        // A one-pixel margin round every cell stays empty, rim included.
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                if (x % cell == 0 || x % cell == cell - 1 || y % cell == 0 || y % cell == cell - 1) {
                    ASSERT_EQ(px[((size_t)y * w + x) * 4 + 3], 0) << name << " at " << x << ", " << y;
                }
        delete[] px;
    }
}

TEST_F(Content, ImageMagickReadsEveryImage) {
    std::string dir = testTempDir("ombrixal_content") + "/identify";
    std::string mk = "mkdir -p " + dir;
    ASSERT_EQ(std::system(mk.c_str()), 0);
    for (int i = 0; i < textures.count; i++) {
        std::string name = textures.entries[i].name;
        std::vector<uint8_t> bytes = readEntry(textures, i);
        ASSERT_FALSE(bytes.empty()) << name;
        std::string path = dir + "/" + name;
        ASSERT_TRUE(writeFile(path, bytes)) << path;
        std::string cmd = "/usr/bin/identify -format '%w %h %z %A' '" + path + "' 2>/dev/null";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char out[128] = {0};
        size_t n = std::fread(out, 1, sizeof out - 1, p);
        out[n] = 0;
        int status = pclose(p);
        ASSERT_EQ(status, 0) << name << " not readable by ImageMagick";
        int w = 0, h = 0, depth = 0;
        char alpha[32] = {0};
        ASSERT_EQ(std::sscanf(out, "%d %d %d %31s", &w, &h, &depth, alpha), 4) << out;
        int width = bytes[12] | (bytes[13] << 8);
        if (name.compare(name.size() - 4, 4, ".bmp") == 0) width = bytes[18] | (bytes[19] << 8);
        EXPECT_EQ(w, width) << name;
        EXPECT_EQ(depth, 8) << name;
        bool tga32 = name.compare(name.size() - 4, 4, ".tga") == 0 && bytes[16] == 32;
        EXPECT_EQ(std::string(alpha) != "False" && std::string(alpha) != "Undefined", tga32) << name << " " << alpha;
        std::remove(path.c_str());
    }
    for (const char* pic : {"dialog_picture.bmp", "dialog_icon.bmp"}) {
        std::string cmd = "/usr/bin/identify -format '%w %h %k' '" + CONTENT + "/" + pic + "'";
        FILE* p = popen(cmd.c_str(), "r");
        char out[128] = {0};
        size_t n = std::fread(out, 1, sizeof out - 1, p);
        out[n] = 0;
        ASSERT_EQ(pclose(p), 0) << pic;
        int w, h, colours;
        ASSERT_EQ(std::sscanf(out, "%d %d %d", &w, &h, &colours), 3);
        bool isPicture = std::string(pic) == "dialog_picture.bmp";
        EXPECT_EQ(w, isPicture ? 150 : 32);
        EXPECT_EQ(h, isPicture ? 200 : 32);
        EXPECT_LE(colours, isPicture ? 256 : 16);
        EXPECT_GT(colours, isPicture ? 64 : 4);
    }
}

TEST_F(Content, ArchivesPassTheMdfTool) {
    if (!fileExists(BIN + "/mdf")) SKIP_WITHOUT_CONTENT("mdf tool not built");
    for (const char* a : {"/gltexture.mdf", "/globject.mdf"}) {
        std::string cmd = "'" + BIN + "/mdf' verify '" + CONTENT + a + "' > /dev/null";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << a;
    }
}

TEST_F(Content, GeneratorIsDeterministic) {
    std::string gen = BIN + "/ombrixal-content";
    ASSERT_TRUE(fileExists(gen));
    std::string dir = testTempDir("ombrixal_content") + "/again";
    std::string cmd = "rm -rf " + dir + " && mkdir -p " + dir + " && '" + gen + "' " + dir;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    for (const char* f : {"/gltexture.mdf", "/globject.mdf", "/dialog_picture.bmp", "/dialog_icon.bmp"}) {
        std::vector<uint8_t> a = readFile(CONTENT + f), b = readFile(dir + f);
        ASSERT_FALSE(a.empty()) << f;
        EXPECT_TRUE(a == b) << f << " differs between two runs";
    }
    std::string rm = "rm -rf " + dir;
    std::system(rm.c_str());
}

// ---- Models ---------------------------------------------------------------

TEST_F(Content, ModelsLoadSoundAndTextured) {
    for (const char* name : MODEL_NAMES) {
        Model m;
        ASSERT_EQ(m.load(name), 0) << name;
        size_t faces = 0;
        for (uint32_t o = 0; o < m.objectCount; o++) {
            const ModelObject& ob = m.objects[o];
            EXPECT_GT(ob.faceCount, 0u) << name << " object " << o;
            for (uint32_t v = 0; v < ob.vertexCount; v++) {
                ASSERT_TRUE(std::isfinite(ob.vertices[v].x) && std::isfinite(ob.vertices[v].y) &&
                            std::isfinite(ob.vertices[v].z)) << name;
            }
            for (uint32_t f = 0; f < ob.faceCount; f++) {
                const ModelFace& face = ob.faces[f];
                Vec3 n = cross(sub(*face.vertex[1], *face.vertex[0]), sub(*face.vertex[2], *face.vertex[0]));
                ASSERT_GT(n.length(), 1e-7f) << name << " object " << o << " face " << f << " is degenerate";
                for (int k = 0; k < 3; k++) {
                    const Vec3& nn = *face.normal[k];
                    ASSERT_NEAR(nn.length(), 1.0f, 1e-3f) << name << ": every vertex has a normal";
                }
            }
            faces += ob.faceCount;
        }
        EXPECT_GT(faces, 100u) << name;
    }
}

// Texture names of every material, read from the .glo bytes, exist in the
// texture archive.
TEST_F(Content, MaterialTexturesExist) {
    for (const char* name : MODEL_NAMES) {
        std::vector<uint8_t> b = readEntry(objects, objects.find(name));
        ASSERT_GE(b.size(), 44u);
        uint32_t count = b[36] | (b[37] << 8) | (b[38] << 16) | ((uint32_t)b[39] << 24);
        for (uint32_t i = 0; i < count; i++) {
            const char* tex = (const char*)&b[44 + i * 132 + 32];
            std::string t(tex, strnlen(tex, 32));
            ASSERT_LT(t.size(), 32u);
            if (!t.empty()) {
                EXPECT_GE(textures.find(t.c_str()), 0) << name << " names " << t;
            }
        }
    }
}

// Closed, outward-facing shapes enclose a positive volume.
TEST_F(Content, CharactersFaceOutwards) {
    for (const char* name : {ASSET_EARTH, ASSET_GRUBNIK, ASSET_HERO}) {
        Model m;
        ASSERT_EQ(m.load(name), 0);
        double vol = 0;
        for (uint32_t o = 0; o < m.objectCount; o++)
            for (uint32_t f = 0; f < m.objects[o].faceCount; f++) {
                const ModelFace& face = m.objects[o].faces[f];
                const Vec3& a = *face.vertex[0];
                Vec3 bc = cross(*face.vertex[1], *face.vertex[2]);
                vol += a.x * bc.x + a.y * bc.y + a.z * bc.z;
            }
        EXPECT_GT(vol, 0) << name;
    }
}

TEST_F(Content, EarthIsASphereOfRadiusAboutSix) {
    Model m;
    ASSERT_EQ(m.load(ASSET_EARTH), 0);
    for (uint32_t o = 0; o < m.objectCount; o++)
        for (uint32_t v = 0; v < m.objects[o].vertexCount; v++) {
            Vec3 p = m.objects[o].vertices[v];
            p = Vec3(p.x + m.objects[o].position.x, p.y + m.objects[o].position.y, p.z + m.objects[o].position.z);
            EXPECT_NEAR(p.length(), 5.5f, 0.05f);
        }
}

TEST_F(Content, HeroJointsAndProportions) {
    Model m;
    ASSERT_EQ(m.load(ASSET_HERO), 0);
    ASSERT_GE(m.objectCount, 12u);
    const ModelObject* o = m.objects;
    float minY = 1e9f, maxY = -1e9f;
    for (uint32_t i = 0; i < m.objectCount; i++)
        for (uint32_t v = 0; v < o[i].vertexCount; v++) {
            minY = std::min(minY, o[i].vertices[v].y + o[i].position.y);
            maxY = std::max(maxY, o[i].vertices[v].y + o[i].position.y);
        }
    EXPECT_NEAR(minY, 0.0f, 0.02f) << "feet at y = 0";
    EXPECT_NEAR(maxY, 2.6f, 0.2f) << "about 2.5 tall";
    // Head at the neck, near y = 2; knot and headband share its pivot.
    EXPECT_NEAR(o[0].position.y, 1.95f, 0.15f);
    for (int k : {5, 9}) {
        EXPECT_EQ(o[k].position.x, o[0].position.x);
        EXPECT_EQ(o[k].position.y, o[0].position.y);
        EXPECT_EQ(o[k].position.z, o[0].position.z);
    }
    // Legs hang from the hips, about 1 long, one on each side.
    EXPECT_NEAR(o[1].position.y, 1.0f, 0.05f);
    EXPECT_NEAR(o[2].position.y, 1.0f, 0.05f);
    EXPECT_LT(o[1].position.z * o[2].position.z, 0.0f);
    // Arm and hand pairs share a shoulder; each pair hangs on the side away
    // from the leg it follows (7, 10 follow leg 2; 8, 11 follow leg 1).
    for (auto pr : {std::make_pair(7, 10), std::make_pair(8, 11)}) {
        EXPECT_EQ(o[pr.first].position.x, o[pr.second].position.x);
        EXPECT_EQ(o[pr.first].position.y, o[pr.second].position.y);
        EXPECT_EQ(o[pr.first].position.z, o[pr.second].position.z);
    }
    EXPECT_LT(o[8].position.z * o[1].position.z, 0.0f);
    EXPECT_LT(o[7].position.z * o[2].position.z, 0.0f);
    // Faces +x: the face (textured head) reaches further forward than back.
    float maxX = -1e9f;
    for (uint32_t v = 0; v < o[1].vertexCount; v++) maxX = std::max(maxX, o[1].vertices[v].x);
    EXPECT_GT(maxX, 0.3f) << "the foot points to +x";
}

TEST_F(Content, TelephoneDoorTurnsOnItsHinge) {
    Model m;
    ASSERT_EQ(m.load(ASSET_TELEPHONE), 0);
    ASSERT_GE(m.objectCount, 3u);
    float minY = 1e9f, maxY = -1e9f;
    for (uint32_t v = 0; v < m.objects[0].vertexCount; v++) {
        minY = std::min(minY, m.objects[0].vertices[v].y + m.objects[0].position.y);
        maxY = std::max(maxY, m.objects[0].vertices[v].y + m.objects[0].position.y);
    }
    EXPECT_NEAR(minY, -2.25f, 0.01f) << "stands on the ground at origin y - 2.25";
    EXPECT_GT(maxY, 2.0f);
    const ModelObject& door = m.objects[2];
    // Vertices relative to the hinge: the door reaches from the hinge across
    // the front (+x) and faces +z.
    float minX = 1e9f, maxX = -1e9f, maxAbsZ = 0;
    for (uint32_t v = 0; v < door.vertexCount; v++) {
        minX = std::min(minX, door.vertices[v].x);
        maxX = std::max(maxX, door.vertices[v].x);
        maxAbsZ = std::max(maxAbsZ, std::fabs(door.vertices[v].z));
    }
    EXPECT_GT(minX, -0.05f);
    EXPECT_GT(maxX, 1.8f);
    EXPECT_LT(maxAbsZ, 0.2f);
    EXPECT_GT(door.position.z, 1.0f) << "on the +z side";
    // Turned by -90 degrees about y (GL sense) the door swings out to +z.
    for (uint32_t v = 0; v < door.vertexCount; v++) {
        float zTurned = door.vertices[v].x;  // x' = -z, z' = x for -90 degrees
        EXPECT_GT(door.position.z + zTurned, door.position.z - 0.2f);
    }
}

TEST_F(Content, GrubnikStandsAndChomps) {
    Model m;
    ASSERT_EQ(m.load(ASSET_GRUBNIK), 0);
    float minY = 1e9f;
    for (uint32_t i = 0; i < m.objectCount; i++) {
        for (uint32_t v = 0; v < m.objects[i].vertexCount; v++)
            minY = std::min(minY, m.objects[i].vertices[v].y + m.objects[i].position.y);
        // One pivot for all parts: the head point.
        EXPECT_EQ(m.objects[i].position.y, m.objects[0].position.y);
    }
    EXPECT_NEAR(minY, -3.6f, 0.05f) << "origin 3.6 above its lowest point";
    EXPECT_GT(m.objects[0].position.y, -1.0f);

    Skeleton s;
    ASSERT_EQ(s.load(ASSET_GRUBNIK_BONES), 0);
    ASSERT_EQ(s.boneCount, 2u);
    Vec3 upperTip = s.bones[0].points[0], hinge0 = s.bones[0].points[s.bones[0].pointCount - 1];
    Vec3 hinge1 = s.bones[1].points[0], lowerTip = s.bones[1].points[s.bones[1].pointCount - 1];
    EXPECT_EQ(hinge0.x, hinge1.x);
    EXPECT_EQ(hinge0.y, hinge1.y);
    EXPECT_GT(upperTip.y, lowerTip.y) << "bone 0 is the upper jaw";
    EXPECT_GT(upperTip.x, hinge0.x) << "the mouth opens to +x";
    // The lip vertices nearest each tip, before and after the full swing.
    const ModelObject& mouth = m.objects[1];
    auto nearest = [&](const Vec3& p) {
        uint32_t best = 0;
        float bd = 1e9f;
        for (uint32_t v = 0; v < mouth.vertexCount; v++) {
            Vec3 d = sub(mouth.vertices[v], p);
            float dd = d.x * d.x + d.y * d.y + d.z * d.z;
            if (dd < bd) { bd = dd; best = v; }
        }
        return best;
    };
    uint32_t up = nearest(Vec3(upperTip.x * 0.9f + hinge0.x * 0.1f, upperTip.y * 0.9f + hinge0.y * 0.1f, 0));
    uint32_t lo = nearest(Vec3(lowerTip.x * 0.9f + hinge0.x * 0.1f, lowerTip.y * 0.9f + hinge0.y * 0.1f, 0));
    float open = sub(mouth.vertices[up], mouth.vertices[lo]).length();
    EXPECT_GT(open, 2.5f) << "the mouth is open at rest";
    s.bind(m, 0.25f, 2.5f, BIND_XY);
    s.rotateBone(0, BONE_Z, hinge0, -0.71f);
    s.rotateBone(1, BONE_Z, hinge1, 0.71f);
    float closed = sub(mouth.vertices[up], mouth.vertices[lo]).length();
    EXPECT_LT(closed, 0.6f) << "the jaws meet at the end of the swing";
    // The feet stay put.
    const ModelObject& feet = m.objects[5];
    s.rotateBone(0, BONE_Z, hinge0, 0.71f);
    s.rotateBone(1, BONE_Z, hinge1, -0.71f);
    Model fresh;
    ASSERT_EQ(fresh.load(ASSET_GRUBNIK), 0);
    float moved = 0;
    for (uint32_t v = 0; v < feet.vertexCount; v++)
        moved = std::max(moved, sub(feet.vertices[v], fresh.objects[5].vertices[v]).length());
    EXPECT_LT(moved, 1e-3f);
}

TEST_F(Content, ArenaHasSixObjects) {
    Model m;
    ASSERT_EQ(m.load(ASSET_ARENA), 0);
    EXPECT_EQ(m.objectCount, 6u);
    ASSERT_NE(m.objects[4].material, nullptr) << "object 4 has a material the scene makes translucent";
    ASSERT_NE(m.objects[3].material, nullptr);
    // The floor is at y = 0 where the fighters stand.
    float maxAbsY = 0;
    for (uint32_t v = 0; v < m.objects[0].vertexCount; v++)
        maxAbsY = std::max(maxAbsY, std::fabs(m.objects[0].vertices[v].y + m.objects[0].position.y));
    EXPECT_LT(maxAbsY, 1e-4f);
}

// Where the arena's floor meets the wall, and the lowest tier meets it from
// outside, nothing may show through: the two do not share their edges (the
// floor has 40 sectors, the wall 48), so each runs on into the wall, and
// every point of its open edge lies between the wall's inner and outer
// faces, with some margin.
TEST_F(Content, ArenaJointsRunIntoTheWall) {
    Model m;
    ASSERT_EQ(m.load(ASSET_ARENA), 0);
    ASSERT_EQ(m.objectCount, 6u);
    // The wall's foot: its vertices at y = 0, on the inner face (radius
    // about 15) and the outer face (about 16), in order round the ring.
    std::vector<std::pair<float, Vec3>> inner, outer;
    const ModelObject& wall = m.objects[1];
    for (uint32_t v = 0; v < wall.vertexCount; v++) {
        Vec3 p = wall.vertices[v] + wall.position;
        if (std::fabs(p.y) > 1e-4f) continue;
        float r = std::sqrt(p.x * p.x + p.z * p.z);
        (r < 15.5f ? inner : outer).push_back({std::atan2(p.z, p.x), p});
    }
    for (auto* ring : {&inner, &outer}) {
        std::sort(ring->begin(), ring->end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        ring->erase(std::unique(ring->begin(), ring->end(),
                                [](const auto& a, const auto& b) { return std::fabs(a.first - b.first) < 1e-5f; }),
                    ring->end());
        ASSERT_GE(ring->size(), 24u) << "the wall's foot is a ring of vertices";
    }
    // Distance of (x, z) inside a convex ring (positive inside), the least
    // over its edges.
    auto inside = [](const std::vector<std::pair<float, Vec3>>& ring, float x, float z) {
        float least = 1e9f;
        for (size_t i = 0; i < ring.size(); i++) {
            const Vec3& a = ring[i].second;
            const Vec3& b = ring[(i + 1) % ring.size()].second;
            float ex = b.x - a.x, ez = b.z - a.z, len = std::sqrt(ex * ex + ez * ez);
            least = std::min(least, (ex * (z - a.z) - ez * (x - a.x)) / len);  // counter-clockwise seen from +y
        }
        return least;
    };
    // The open edges of an object (edges of one face only), sampled.
    auto openEdgePoints = [](const ModelObject& o) {
        std::map<std::pair<const Vec3*, const Vec3*>, int> uses;
        for (uint32_t f = 0; f < o.faceCount; f++)
            for (int k = 0; k < 3; k++) {
                const Vec3* a = o.faces[f].vertex[k];
                const Vec3* b = o.faces[f].vertex[(k + 1) % 3];
                uses[{std::min(a, b), std::max(a, b)}]++;
            }
        std::vector<Vec3> points;
        for (const auto& [edge, n] : uses) {
            if (n != 1) continue;
            for (int i = 0; i <= 8; i++)
                points.push_back(*edge.first + (*edge.second - *edge.first) * (i / 8.0f) + o.position);
        }
        return points;
    };

    std::vector<Vec3> floorEdge = openEdgePoints(m.objects[0]);
    ASSERT_FALSE(floorEdge.empty());
    for (const Vec3& p : floorEdge) {
        ASSERT_GT(-inside(inner, p.x, p.z), 0.2f) << "the floor's edge at " << p.x << ", " << p.z
                                                  << " does not reach under the wall";
        ASSERT_GT(inside(outer, p.x, p.z), 0.2f) << "the floor's edge at " << p.x << ", " << p.z
                                                 << " shows outside the wall";
    }
    // The tiers' open edge next to the wall (the lowest step's inner rim).
    int tierRim = 0;
    for (const Vec3& p : openEdgePoints(m.objects[5])) {
        if (std::sqrt(p.x * p.x + p.z * p.z) > 17.0f) continue;
        tierRim++;
        ASSERT_GT(inside(outer, p.x, p.z), 0.02f) << "the lowest tier stops short of the wall at " << p.x << ", " << p.z;
        ASSERT_GT(-inside(inner, p.x, p.z), 0.2f) << "the lowest tier shows inside the ring at " << p.x << ", " << p.z;
        ASSERT_LT(p.y, 2.4f) << "the lowest tier meets the wall below its top";
    }
    EXPECT_GT(tierRim, 0) << "the tiers have an open rim next to the wall";
}

// ---- Land and paths -----------------------------------------------------------

struct Ground {
    std::vector<Vec3> tris;
    explicit Ground(const Model& m) {
        for (uint32_t o = 0; o < m.objectCount; o++)
            for (uint32_t f = 0; f < m.objects[o].faceCount; f++)
                for (int k = 0; k < 3; k++) {
                    Vec3 p = *m.objects[o].faces[f].vertex[k];
                    const Vec3& q = m.objects[o].position;
                    tris.push_back(Vec3(p.x + q.x, p.y + q.y, p.z + q.z));
                }
    }
    // Height of the surface above (x, z); NaN outside the land.
    float at(float x, float z) const {
        for (size_t i = 0; i < tris.size(); i += 3) {
            const Vec3 &a = tris[i], &b = tris[i + 1], &c = tris[i + 2];
            float d = (b.z - c.z) * (a.x - c.x) + (c.x - b.x) * (a.z - c.z);
            if (d == 0) continue;
            float l0 = ((b.z - c.z) * (x - c.x) + (c.x - b.x) * (z - c.z)) / d;
            float l1 = ((c.z - a.z) * (x - c.x) + (a.x - c.x) * (z - c.z)) / d;
            float l2 = 1 - l0 - l1;
            if (l0 >= -1e-5f && l1 >= -1e-5f && l2 >= -1e-5f) return l0 * a.y + l1 * b.y + l2 * c.y;
        }
        return NAN;
    }
};

TEST_F(Content, LandHasTheSiteAndTheTrail) {
    Model m;
    ASSERT_EQ(m.load(ASSET_LAND), 0);
    EXPECT_GT(m.objectCount, 64u) << "split into many objects for view culling";
    for (uint32_t o = 0; o < m.objectCount; o++)
        for (uint32_t f = 0; f < m.objects[o].faceCount; f++) {
            const ModelFace& face = m.objects[o].faces[f];
            Vec3 n = cross(sub(*face.vertex[1], *face.vertex[0]), sub(*face.vertex[2], *face.vertex[0]));
            // Specks far below a pixel that set the normals where objects
            // meet (LandShadesAlikeWhereObjectsMeet) may face any way.
            if (n.length() < 1e-4f) continue;
            ASSERT_GT(n.y, 0.0f) << "ground faces up";
        }
    Ground g(m);
    EXPECT_LT(g.at(0, 0), -1.0f) << "a crater at the landing site";
    for (float z = 12; z <= 90; z += 6) EXPECT_NEAR(g.at(0, z), 0.0f, 0.3f) << "trail at z " << z;
    EXPECT_NEAR(g.at(0, 30), 0.0f, 0.1f) << "the telephone stands on the ground";
    EXPECT_FALSE(std::isnan(g.at(-440, -395)));
    EXPECT_FALSE(std::isnan(g.at(440, 490)));
}

TEST_F(Content, LandPathFitsTheFlight) {
    Path p;
    ASSERT_EQ(p.load(ASSET_LAND_PATH), 0);
    ASSERT_EQ(p.trackCount, 2u);
    uint32_t n0 = p.tracks[0].pointCount, n1 = p.tracks[1].pointCount;
    EXPECT_GE(n0, 800u);
    EXPECT_LE(n0, 900u);
    EXPECT_GE(n1, 2 * (n0 - 1 - 744) + 1) << "one grubnik point per update until the flight ends";
    Model m;
    ASSERT_EQ(m.load(ASSET_LAND), 0);
    Ground g(m);
    for (uint32_t i = 0; i < n0; i += 4) {
        const Vec3& c = p.tracks[0].points[i];
        EXPECT_GT(c.y, g.at(c.x, c.z) + 3.0f) << "camera point " << i;
    }
    for (uint32_t i = 0; i < n1; i += 8) {
        const Vec3& c = p.tracks[1].points[i];
        EXPECT_NEAR(c.y, g.at(c.x, c.z) + 3.6f, 0.35f) << "grubnik point " << i << " on the ground";
    }
    const Vec3& end = p.tracks[1].points[n1 - 1];
    EXPECT_GT(end.z, 5.0f) << "the walk leaves the crater towards +z";
}

TEST_F(Content, ArenaPathHasTwoShortTracks) {
    Path p;
    ASSERT_EQ(p.load(ASSET_ARENA_PATH), 0);
    ASSERT_EQ(p.trackCount, 2u);
    for (uint32_t t = 0; t < 2; t++) {
        EXPECT_GE(p.tracks[t].pointCount, 100u);
        EXPECT_LE(p.tracks[t].pointCount, 200u);
        for (uint32_t i = 0; i < p.tracks[t].pointCount; i++) EXPECT_GT(p.tracks[t].points[i].y, 2.5f);
    }
    const Vec3& a = p.tracks[0].points[p.tracks[0].pointCount - 1];
    const Vec3& b = p.tracks[1].points[0];
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
}

// The site glow (100 sprites of 9 units round (0, -1.5, 0)) fills the
// screen many times over when the camera comes close: until it stops
// respawning at point 576 the flight keeps its distance; from point 560 on
// the site is in view, nothing of the land between it and the camera.
TEST_F(Content, FlightKeepsClearOfTheFullGlowAndEndsWithTheSiteInView) {
    Path p;
    ASSERT_EQ(p.load(ASSET_LAND_PATH), 0);
    Model m;
    ASSERT_EQ(m.load(ASSET_LAND), 0);
    Ground g(m);
    const PathTrack& cam = p.tracks[0];
    const Vec3 glow(0, -1.5f, 0);
    for (uint32_t i = 0; i < 576 && i < cam.pointCount; i++)
        EXPECT_GT(sub(cam.points[i], glow).length(), 60.0f) << "camera point " << i;
    const Vec3 look(0, p.tracks[1].points[0].y + 10, 0);
    for (uint32_t i = 560; i < cam.pointCount; i += 10) {
        const Vec3& c = cam.points[i];
        for (int k = 1; k < 20; k++) {
            float t = k / 20.0f;
            float x = c.x + (look.x - c.x) * t, z = c.z + (look.z - c.z) * t;
            EXPECT_GT(c.y + (look.y - c.y) * t, g.at(x, z)) << "the land hides the site from camera point " << i;
        }
    }
}

// The program works out a vertex's normal from the faces of its own object:
// where a close tile meets the ground around it, both sides of the edge must
// still shade alike, or the edge shows as a crease and a small tile as a
// patch of another brightness. Every vertex of a face that spans ground on
// a close tile's edge has, in each object that holds it, the same normal.
TEST_F(Content, LandShadesAlikeWhereObjectsMeet) {
    Model m;
    ASSERT_EQ(m.load(ASSET_LAND), 0);
    struct Point {
        std::vector<std::pair<uint32_t, Vec3>> objects;  // (object, normal)
        bool onTile = false;                             // one of them a close tile
    };
    std::map<std::pair<long, long>, Point> at;
    for (uint32_t k = 0; k < m.objectCount; k++) {
        const ModelObject& o = m.objects[k];
        std::vector<bool> spans(o.vertexCount, false);
        for (uint32_t f = 0; f < o.faceCount; f++) {
            const ModelFace& face = o.faces[f];
            Vec3 a = *face.vertex[0], b = *face.vertex[1], c = *face.vertex[2];
            if (cross(b - a, c - a).length() < 0.01f) continue;  // far below a pixel: no ground to see
            for (int i = 0; i < 3; i++) spans[(size_t)(face.vertex[i] - o.vertices)] = true;
        }
        const bool closeTile = o.material && std::strstr(o.material->name, "landc");
        for (uint32_t v = 0; v < o.vertexCount; v++) {
            if (!spans[v]) continue;
            const Vec3& p = o.vertices[v];
            auto& list = at[{std::lround((p.x + o.position.x) * 8), std::lround((p.z + o.position.z) * 8)}];
            list.objects.push_back({k, o.normals[v]});
            list.onTile = list.onTile || closeTile;
        }
    }
    int shared = 0, creased = 0;
    float worst = 1;
    for (const auto& kv : at) {
        const auto& list = kv.second.objects;
        if (list.size() < 2 || !kv.second.onTile) continue;
        shared++;
        for (size_t i = 1; i < list.size(); i++) {
            ASSERT_NE(list[i].first, list[0].first) << "a point twice in one object";
            const Vec3 &a = list[0].second, &b = list[i].second;
            float d = a.x * b.x + a.y * b.y + a.z * b.z;
            worst = std::min(worst, d);
            if (d < 0.9995f) creased++;
        }
    }
    ASSERT_GT(shared, 200) << "close tiles meet the ground along many edges";
    EXPECT_EQ(creased, 0) << "of " << shared << " points where objects meet; worst cosine " << worst;
}

// Blocks are drawn nearest the trail first, so that the ground near the
// low cameras of scene 3 and the end of scene 1 is drawn before what it
// hides.
TEST_F(Content, LandBlocksRunOutwardsFromTheTrail) {
    Model m;
    ASSERT_EQ(m.load(ASSET_LAND), 0);
    auto trailDistance = [](const ModelObject& o) {
        float z = std::min(std::max(o.position.z, 0.0f), 80.0f);
        return std::sqrt(o.position.x * o.position.x + (o.position.z - z) * (o.position.z - z));
    };
    for (uint32_t o = 1; o < m.objectCount; o++)
        EXPECT_LE(trailDistance(m.objects[o - 1]), trailDistance(m.objects[o]) + 1e-3f) << "object " << o;
}

// ---- Land maps ------------------------------------------------------------------

// The land's maps as the model uses them: for each object, its map's pixels
// and the affine mapping from world (x, z) to map pixels that its texture
// coordinates follow (map rows bottom first, t = 0 at the bottom).
struct LandMaps {
    struct Map {
        std::string name;
        int width = 0, height = 0;
        std::vector<uint8_t> rgb;
    };
    std::vector<Map> maps;  // by material
    Model model;

    explicit LandMaps(Archive& objects, Archive& textures) {
        std::vector<uint8_t> glo = readEntry(objects, objects.find(ASSET_LAND));
        uint32_t count = glo.size() < 44 ? 0 : glo[36] | (glo[37] << 8) | (glo[38] << 16) | ((uint32_t)glo[39] << 24);
        for (uint32_t i = 0; i < count && 44 + (i + 1) * 132 <= glo.size(); i++) {
            Map m;
            const char* tex = (const char*)&glo[44 + i * 132 + 32];
            m.name.assign(tex, strnlen(tex, 32));
            int index = textures.find(m.name.c_str());
            if (index >= 0) {
                LzssStream* s = textures.openEntry(index);
                int bpp = 0;
                uint8_t* px = s ? readBmp(s, m.width, m.height, bpp) : nullptr;
                textures.closeEntry();
                if (px && bpp == 24) m.rgb.assign(px, px + (size_t)m.width * m.height * 3);
                delete[] px;
            }
            maps.push_back(m);
        }
        model.load(ASSET_LAND);
    }
    const Map* mapOf(const ModelObject& o) const {
        if (!o.material) return nullptr;
        size_t k = (size_t)(o.material - model.materials);
        return k < maps.size() && !maps[k].rgb.empty() ? &maps[k] : nullptr;
    }
    // Map pixels per world unit along x and z, and the pixel at world
    // (0, 0), from the object's first face that spans an area.
    static bool mapping(const ModelObject& o, const Map& map, float& sx, float& sz, float& px0, float& pz0) {
        for (uint32_t f = 0; f < o.faceCount; f++) {
            const ModelFace& face = o.faces[f];
            const Vec3 &a = *face.vertex[0], &b = *face.vertex[1], &c = *face.vertex[2];
            if (!face.texCoord[0]) return false;
            const Vec2 &ta = *face.texCoord[0], &tb = *face.texCoord[1], &tc = *face.texCoord[2];
            float det = (b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z);
            if (std::fabs(det) < 1e-6f) continue;
            float dsdx = ((tb.x - ta.x) * (c.z - a.z) - (tc.x - ta.x) * (b.z - a.z)) / det;
            float dtdz = ((tc.y - ta.y) * (b.x - a.x) - (tb.y - ta.y) * (c.x - a.x)) / det;
            sx = dsdx * map.width;
            sz = dtdz * map.height;
            px0 = (ta.x - dsdx * (a.x + o.position.x)) * map.width;
            pz0 = (ta.y - dtdz * (a.z + o.position.z)) * map.height;
            return true;
        }
        return false;
    }
    // The object whose triangles lie over (x, z), or null.
    const ModelObject* objectAt(float x, float z) const {
        for (uint32_t k = 0; k < model.objectCount; k++) {
            const ModelObject& o = model.objects[k];
            for (uint32_t f = 0; f < o.faceCount; f++) {
                const ModelFace& face = o.faces[f];
                float ax = face.vertex[0]->x + o.position.x, az = face.vertex[0]->z + o.position.z;
                float bx = face.vertex[1]->x + o.position.x, bz = face.vertex[1]->z + o.position.z;
                float cx = face.vertex[2]->x + o.position.x, cz = face.vertex[2]->z + o.position.z;
                float d = (bz - cz) * (ax - cx) + (cx - bx) * (az - cz);
                if (d == 0) continue;
                float l0 = ((bz - cz) * (x - cx) + (cx - bx) * (z - cz)) / d;
                float l1 = ((cz - az) * (x - cx) + (ax - cx) * (z - cz)) / d;
                if (l0 >= 0 && l1 >= 0 && l0 + l1 <= 1) return &o;
            }
        }
        return nullptr;
    }
    // Where vertices of two objects meet: the point and the first two
    // objects there (in model order) with their maps.
    struct Meeting {
        float x, z;
        const ModelObject *a, *b;
        const Map *mapA, *mapB;
    };
    std::vector<Meeting> meetings() const {
        std::map<std::pair<long, long>, std::vector<uint32_t>> at;  // eighths of a unit -> objects
        for (uint32_t k = 0; k < model.objectCount; k++)
            for (uint32_t v = 0; v < model.objects[k].vertexCount; v++) {
                const Vec3& p = model.objects[k].vertices[v];
                long x = std::lround((p.x + model.objects[k].position.x) * 8);
                long z = std::lround((p.z + model.objects[k].position.z) * 8);
                std::vector<uint32_t>& list = at[{x, z}];
                if (list.empty() || list.back() != k) list.push_back(k);
            }
        std::vector<Meeting> out;
        for (const auto& kv : at) {
            if (kv.second.size() < 2) continue;
            const ModelObject &a = model.objects[kv.second[0]], &b = model.objects[kv.second[1]];
            out.push_back({kv.first.first / 8.0f, kv.first.second / 8.0f, &a, &b, mapOf(a), mapOf(b)});
        }
        return out;
    }
    // World units a texel of the map drawn at (x, z); 0 when there is none.
    float texelAt(float x, float z) const {
        const ModelObject* o = objectAt(x, z);
        const Map* map = o ? mapOf(*o) : nullptr;
        float sx, sz, px0, pz0;
        if (!map || !mapping(*o, *map, sx, sz, px0, pz0)) return 0;
        return 1 / std::max(std::fabs(sx), std::fabs(sz));
    }
    // Mean colour (0..1) of the object's map over the world square of side
    // `side` centred on (x, z).
    static void meanColor(const ModelObject& o, const Map& map, float x, float z, float side, float rgb[3]) {
        float sx, sz, px0, pz0;
        rgb[0] = rgb[1] = rgb[2] = 0;
        if (!mapping(o, map, sx, sz, px0, pz0)) return;
        int x0 = (int)std::floor(px0 + sx * (x - side / 2)), x1 = (int)std::ceil(px0 + sx * (x + side / 2));
        int y0 = (int)std::floor(pz0 + sz * (z - side / 2)), y1 = (int)std::ceil(pz0 + sz * (z + side / 2));
        int n = 0;
        for (int py = std::max(y0, 0); py < std::min(std::max(y1, y0 + 1), map.height); py++)
            for (int px = std::max(x0, 0); px < std::min(std::max(x1, x0 + 1), map.width); px++, n++)
                for (int k = 0; k < 3; k++) rgb[k] += map.rgb[((size_t)py * map.width + px) * 3 + k] / 255.0f;
        for (int k = 0; k < 3; k++) rgb[k] /= std::max(n, 1);
    }
};

// Where the cameras come close, the ground's maps are fine: along the
// hero's walk in scene 3 (seen from 6 to 10 units away; its last stretch,
// shown only while the picture fades out, less so), around the crater the
// flight descends to, and over the ground scene 1's camera looks across for
// the rest of the scene once it has stopped; far from every camera, the
// wide maps stay.
TEST_F(Content, LandMapsAreFineWhereTheCamerasComeClose) {
    LandMaps land(objects, textures);
    ASSERT_GT(land.model.objectCount, 0u);
    const struct {
        float x, z, atMost, atLeast;
        const char* where;
    } cases[] = {
        {0.5f, 42, 0.06f, 0, "under the hero as it steps out"},
        {0.5f, 60, 0.06f, 0, "under the hero walking on"},
        {0.5f, 80, 0.12f, 0, "under the hero at the end of its walk"},
        {-20, 60, 0.12f, 0, "beside the grubnik's hop, seen from where the flight stops"},
        {-20, 40, 0.06f, 0, "the slope the camera looks over once the flight stops"},
        {-3, 50, 0.12f, 0, "beside the walk"},
        {20, 10, 0.15f, 0, "across the crater from where the flight stops, seen as it descends"},
        {30, -20, 0.15f, 0, "further round the crater, seen as the flight descends"},
        {-400, 450, 4, 1.0f, "the far corner, seen by no camera from near"},
        {300, 300, 4, 1.0f, "behind the mountains"},
    };
    for (const auto& c : cases) {
        float texel = land.texelAt(c.x, c.z);
        EXPECT_GT(texel, 0) << c.where;
        EXPECT_LE(texel, c.atMost) << c.where << " at (" << c.x << ", " << c.z << ")";
        EXPECT_GE(texel, c.atLeast) << c.where << " at (" << c.x << ", " << c.z << ")";
    }
    // The maps' texels all together: what the live run holds in texture
    // memory for the land (four bytes a texel, a third more for mipmaps).
    double texels = 0;
    for (const LandMaps::Map& m : land.maps) texels += (double)m.width * m.height;
    EXPECT_LE(texels, 3.6e6) << "the land's maps outgrow the memory a live run may take";
}

// A map of its own shows the same ground as the map next to it: along the
// edges where an object meets another, both maps averaged over the coarser
// texel agree, so no seam shows where the close maps begin (a map shifted,
// flipped or of another colour shows one).
TEST_F(Content, LandMapsMeetWithoutSeams) {
    LandMaps land(objects, textures);
    int edges = 0, wide = 0;
    double sum = 0;
    for (const LandMaps::Meeting& e : land.meetings()) {
        const ModelObject &a = *e.a, &b = *e.b;
        const LandMaps::Map *ma = e.mapA, *mb = e.mapB;
        ASSERT_TRUE(ma && mb);
        if (ma == mb) continue;
        float sx, sz, px0, pz0;
        ASSERT_TRUE(LandMaps::mapping(a, *ma, sx, sz, px0, pz0));
        float ta = 1 / std::fabs(sx);
        ASSERT_TRUE(LandMaps::mapping(b, *mb, sx, sz, px0, pz0));
        float side = std::max(ta, 1 / std::fabs(sx)) * 2;
        float x = e.x, z = e.z;
        float ca[3], cb[3];
        LandMaps::meanColor(a, *ma, x, z, side, ca);
        LandMaps::meanColor(b, *mb, x, z, side, cb);
        float d = (std::fabs(ca[0] - cb[0]) + std::fabs(ca[1] - cb[1]) + std::fabs(ca[2] - cb[2])) / 3;
        sum += d;
        edges++;
        if (d > 0.12f) wide++;
    }
    ASSERT_GT(edges, 100) << "the close maps meet other maps";
    EXPECT_LT(sum / edges, 0.03) << "mean difference across the edges between maps";
    EXPECT_LT(wide, edges / 50) << wide << " of " << edges << " edge points differ by more than 0.12";
}

// Luma detail of a map around (x, z): the mean absolute Laplacian of its
// pixels within `radius` world units.
static double mapDetail(const ModelObject& o, const LandMaps::Map& map, float x, float z, float radius) {
    float sx, sz, px0, pz0;
    if (!LandMaps::mapping(o, map, sx, sz, px0, pz0)) return 0;
    auto luma = [&](int px, int py) {
        const uint8_t* p = &map.rgb[((size_t)py * map.width + px) * 3];
        return 0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2];
    };
    int xa = (int)(px0 + sx * (x - radius)), xb = (int)(px0 + sx * (x + radius));
    int ya = (int)(pz0 + sz * (z - radius)), yb = (int)(pz0 + sz * (z + radius));
    double sum = 0;
    int n = 0;
    for (int py = std::max(std::min(ya, yb), 1); py <= std::min(std::max(ya, yb), map.height - 2); py++)
        for (int px = std::max(std::min(xa, xb), 1); px <= std::min(std::max(xa, xb), map.width - 2); px++, n++)
            sum += std::fabs(luma(px - 1, py) + luma(px + 1, py) + luma(px, py - 1) + luma(px, py + 1) - 4 * luma(px, py));
    return n ? sum / n : 0;
}

// A close map shows grain the wide maps cannot; where it meets ground of a
// wide map, that grain fades out towards the edge instead of stopping at a
// straight line (a band of grain beside a smooth one shows the tile).
TEST_F(Content, CloseMapsFadeTheirGrainWhereTheyMeetAWideMap) {
    LandMaps land(objects, textures);
    double atEdges = 0, inside = 0;
    int points = 0;
    for (const LandMaps::Meeting& e : land.meetings()) {
        ASSERT_TRUE(e.mapA && e.mapB);
        bool closeA = e.mapA->name.rfind("landc", 0) == 0, closeB = e.mapB->name.rfind("landc", 0) == 0;
        if (closeA == closeB) continue;
        const ModelObject& tile = closeA ? *e.a : *e.b;
        const LandMaps::Map& map = closeA ? *e.mapA : *e.mapB;
        atEdges += mapDetail(tile, map, e.x, e.z, 0.3f);
        inside += mapDetail(tile, map, tile.position.x, tile.position.z, 0.6f);
        points++;
    }
    ASSERT_GT(points, 100) << "close maps meet wide ones";
    EXPECT_LT(atEdges, 0.5 * inside) << "a close map's detail at its edges against the wide maps, and at its middle";
}

// The land's maps are laid out over (x, z): on a steep face a texel covers
// 1 / n.y times as much ground down the slope as across it. Rock grain drawn
// finer than that shows, down the slope, as texel-to-texel noise that runs
// into wavy bands along the contours. Over the rock of the steep faces
// (steeper than 45 degrees) on the close maps, the map's luma down the
// slope is smooth from texel to texel: its second difference over one texel
// stays well below that over two (as for a pattern the map can show; grain
// it cannot show gives nearly as much over one texel as over two).
TEST_F(Content, SteepFacesCarryNoGrainFinerThanTheirTexels) {
    LandMaps land(objects, textures);
    auto luma = [](const LandMaps::Map& map, float px, float py) {  // bilinear, in pixels
        px = std::min(std::max(px - 0.5f, 0.0f), map.width - 1.001f);
        py = std::min(std::max(py - 0.5f, 0.0f), map.height - 1.001f);
        int x0 = (int)px, y0 = (int)py;
        float fx = px - x0, fy = py - y0, v = 0;
        for (int k = 0; k < 4; k++) {
            const uint8_t* p = &map.rgb[((size_t)(y0 + (k >> 1)) * map.width + x0 + (k & 1)) * 3];
            v += ((k & 1) ? fx : 1 - fx) * ((k >> 1) ? fy : 1 - fy) * (0.3f * p[0] + 0.59f * p[1] + 0.11f * p[2]);
        }
        return v;
    };
    double one = 0, two = 0;
    int samples = 0;
    for (uint32_t k = 0; k < land.model.objectCount; k++) {
        const ModelObject& o = land.model.objects[k];
        const LandMaps::Map* map = land.mapOf(o);
        float sx, sz, px0, pz0;
        if (!map || map->name.rfind("landc", 0) != 0 || !LandMaps::mapping(o, *map, sx, sz, px0, pz0)) continue;
        const float texel = 1 / std::fabs(sx);
        for (uint32_t f = 0; f < o.faceCount; f++) {
            const ModelFace& face = o.faces[f];
            Vec3 a = *face.vertex[0], b = *face.vertex[1], c = *face.vertex[2];
            Vec3 n = cross(sub(b, a), sub(c, a));
            float len = n.length();
            if (len < 0.5f || n.y / len > 0.7f) continue;
            float h = std::sqrt(n.x * n.x + n.z * n.z);
            float dx = n.x / h, dz = n.z / h;  // down the slope, on the map's plane
            for (float u : {0.2f, 0.33f, 0.5f}) {
                float x = o.position.x + a.x + (b.x - a.x) * u + (c.x - a.x) * (1 - u) * 0.5f;
                float z = o.position.z + a.z + (b.z - a.z) * u + (c.z - a.z) * (1 - u) * 0.5f;
                float fx = px0 + sx * x, fy = pz0 + sz * z;
                int ix = std::min(std::max((int)fx, 0), map->width - 1);
                int iy = std::min(std::max((int)fy, 0), map->height - 1);
                const uint8_t* q = &map->rgb[((size_t)iy * map->width + ix) * 3];
                int hi = std::max({q[0], q[1], q[2]}), lo = std::min({q[0], q[1], q[2]});
                if (hi - lo > 0.2f * hi) continue;  // grass or heather, not rock
                auto at = [&](float d) { return luma(*map, fx + sx * dx * d, fy + sz * dz * d); };
                float here = at(0);
                one += std::fabs(at(texel) + at(-texel) - 2 * here);
                two += std::fabs(at(2 * texel) + at(-2 * texel) - 2 * here);
                samples++;
            }
        }
    }
    ASSERT_GT(samples, 300) << "rock on steep faces of the close maps";
    EXPECT_LT(one / two, 0.38) << "second differences down the slope over one texel and over two, at " << samples
                               << " points";
}

// The lamps of scene 4 stand at (+-9.25, 4, +-9.25) while the camera flies,
// each in a dense cloud of sprites: the camera keeps away from them. From
// the end of track 1 (where the kick is seen) both fighters are in the
// picture, with no pillar (radius 17.6 at 30 + 60k degrees, 0.95 thick,
// 5.9 tall) in the way.
TEST_F(Content, ArenaPathKeepsClearOfLampsAndPillars) {
    Path p;
    ASSERT_EQ(p.load(ASSET_ARENA_PATH), 0);
    ASSERT_EQ(p.trackCount, 2u);
    for (uint32_t t = 0; t < 2; t++)
        for (uint32_t i = 0; i < p.tracks[t].pointCount; i++)
            for (float lx : {-9.25f, 9.25f})
                for (float lz : {-9.25f, 9.25f})
                    EXPECT_GT(sub(p.tracks[t].points[i], Vec3(lx, 4, lz)).length(), 6.0f) << "track " << t << " point " << i;
    const PathTrack& last = p.tracks[1];
    const Vec3 eye = last.points[last.pointCount - 1];
    const Vec3 grubnikHead(-7.6f, 4.0f, 0), heroHead(3.2f, 1.95f, 0), heroFeet(3.2f, 0, 0);
    Vec3 view = sub(grubnikHead, eye);
    Vec3 toHero = sub(heroHead, eye);
    float cosAngle = (view.x * toHero.x + view.y * toHero.y + view.z * toHero.z) / (view.length() * toHero.length());
    EXPECT_GT(cosAngle, std::cos(degToRad(26.0f))) << "the hero is inside the picture, beside the grubnik";
    for (const Vec3& target : {grubnikHead, heroHead, heroFeet, Vec3(-8, 0, 0)})
        for (int k = 0; k < 6; k++) {
            float a = degToRad(30.0f + 60.0f * k);
            float px = 17.6f * std::cos(a), pz = 17.6f * std::sin(a);
            for (int s = 1; s < 100; s++) {
                float t = s / 100.0f;
                Vec3 q(eye.x + (target.x - eye.x) * t, eye.y + (target.y - eye.y) * t, eye.z + (target.z - eye.z) * t);
                float d = std::sqrt((q.x - px) * (q.x - px) + (q.z - pz) * (q.z - pz));
                EXPECT_FALSE(d < 1.0f && q.y < 6.0f) << "pillar " << k << " hides a fighter";
            }
        }
}

// The planet's coastline is filtered over the map's texels: no texel of
// clear sea (bluer than green by a margin) stands next to one of clear land
// (greener than blue), so the coast has no stair a texel high and no fringe
// along it, and the map has both, plenty of each.
TEST_F(Content, EarthCoastlineRampsOverATexel) {
    LzssStream* s = textures.openEntry(textures.find(ASSET_EARTH_MAP));
    int w, h, bpp;
    uint8_t* px = readBmp(s, w, h, bpp);
    textures.closeEntry();
    ASSERT_NE(px, nullptr);
    ASSERT_EQ(bpp, 24);
    // Blue over green, -1 .. 1 (the pixels are red, green, blue).
    auto blueOverGreen = [&](int x, int y) {
        const uint8_t* p = px + ((size_t)y * w + (x + w) % w) * 3;
        return (p[2] - p[1]) / 255.0f;
    };
    const float CLEAR = 0.12f;
    int sea = 0, land = 0, stairs = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            float here = blueOverGreen(x, y);
            sea += here >= CLEAR;
            land += here <= -CLEAR;
            for (auto [nx, ny] : {std::pair<int, int>{x + 1, y}, {x, y + 1}}) {
                if (ny >= h) continue;
                float there = blueOverGreen(nx, ny);
                if ((here >= CLEAR && there <= -CLEAR) || (here <= -CLEAR && there >= CLEAR)) stairs++;
            }
        }
    delete[] px;
    EXPECT_GT(sea, w * h / 5);
    EXPECT_GT(land, w * h / 10);
    EXPECT_EQ(stairs, 0) << "texels of clear sea next to clear land";
}

// The glow sprites pile up by the hundred, drawn additively: each must fall
// to exact black well inside its square (or a dense cloud shows the square)
// and keep its brightest part small (or the cloud turns into a flat white
// blot). The star keeps its own bright core (below).
TEST_F(Content, GlowSpritesFadeToBlackInsideTheirSquare) {
    for (const char* name : {ASSET_PLASMA, ASSET_STAR}) {
        SCOPED_TRACE(name);
        LzssStream* s = textures.openEntry(textures.find(name));
        int w, h, bpp;
        uint8_t* px = readBmp(s, w, h, bpp);
        textures.closeEntry();
        ASSERT_NE(px, nullptr);
        ASSERT_EQ(bpp, 24);
        int bright = 0, lit = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                float dx = (x + 0.5f) / w * 2 - 1, dy = (y + 0.5f) / h * 2 - 1;
                float r = std::sqrt(dx * dx + dy * dy);
                const uint8_t* p = px + ((size_t)y * w + x) * 3;
                int most = std::max({p[0], p[1], p[2]});
                if (r > 0.95f) {
                    ASSERT_EQ(most, 0) << "lit at " << x << ", " << y << " outside the disc";
                }
                if (most > 128) bright++;
                if (most > 0) lit++;
            }
        ASSERT_GT(lit, 0);
        if (std::string(name) == ASSET_PLASMA) {
            EXPECT_LT(bright, w * h / 25) << "the glow's bright core is small";
            EXPECT_GT(bright, 0) << "the glow has a bright core";
        }
        delete[] px;
    }
}

// The star sprite stays bright when it shrinks to a few pixels: averaged
// over its middle quarter (what a 4-pixel sprite shows in its centre) it is
// still bright, and it fades to black at its rim.
TEST_F(Content, StarHasABrightCore) {
    LzssStream* s = textures.openEntry(textures.find(ASSET_STAR));
    int w, h, bpp;
    uint8_t* px = readBmp(s, w, h, bpp);
    textures.closeEntry();
    ASSERT_NE(px, nullptr);
    ASSERT_EQ(bpp, 24);
    double centre = 0;
    int n = 0;
    for (int y = h * 3 / 8; y < h * 5 / 8; y++)
        for (int x = w * 3 / 8; x < w * 5 / 8; x++, n++) centre += px[((size_t)y * w + x) * 3 + 1];
    EXPECT_GT(centre / n, 0.55 * 255);
    EXPECT_EQ(px[1], 0) << "black in the corner";
    delete[] px;
}

}  // namespace
