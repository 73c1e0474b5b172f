// Textures: filters and mip chains, component counts, uploads of odd row
// lengths, loose-file loading by extension, and the texture archive's
// callbacks. Needs a GL context (runs under Xvfb).
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "gfx/gl.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "gfx/texture_archive.h"
#include "archive/archive_writer.h"
#include "gfx/texture.h"
#include "support/files.h"
#include "support/gl_context.h"
#include "support/image_fixtures.h"

namespace {

// Builds small images from a pixel formula, passes them through createTexture, loadTexture or a
// TextureArchive, and compares what GL reports or reads back with the same formula. The image
// builders and expectedRgba share channel(), so a swapped component or shifted row shows up as a
// byte mismatch. The fixture must have a GL context open before a test body runs, and it resets
// the global TextureFilter around each test, since some tests change it. The query helpers bind
// the texture they are asked about, so a check on the current binding has to come before them.
typedef std::vector<uint8_t> Bytes;

std::string tempPath(const std::string& name) { return testTempDir("test_texture") + "/" + name; }

// Pixel i of an image: distinct RGBA values.
uint8_t channel(int i, int c) { return (uint8_t)(i * 37 + c * 61 + 5); }

// Uncompressed true-colour TGA of w x h distinct pixels; the descriptor byte
// stays 0 even at 32 bits.
Bytes tgaFile(int w, int h, int depth) {
    Bytes pixels;
    for (int i = 0; i < w * h; i++) {
        // TGA stores blue first, so the components go in as 2, 1, 0, and alpha follows last.
        pixels.insert(pixels.end(), {channel(i, 2), channel(i, 1), channel(i, 0)});
        if (depth == 32) pixels.push_back(channel(i, 3));
    }
    // The leading :: is needed: inside this namespace the plain name finds only the three-argument
    // function above, not the fixture helper.
    return ::tgaFile(2, (unsigned)w, (unsigned)h, (unsigned)depth, pixels, 0);
}

// 24-bit BMP of w x h distinct pixels, rows unpadded; the header's file size
// field is left 0.
Bytes bmpFile(int w, int h) {
    // Rows have to be multiples of 4 bytes in a BMP, so without padding w must be a multiple of 4;
    // a width of 4 gives 12 bytes.
    Bytes pixels;
    for (int i = 0; i < w * h; i++) pixels.insert(pixels.end(), {channel(i, 2), channel(i, 1), channel(i, 0)});
    Bytes b = ::bmpFile(w, h, 24, pixels);
    // Bytes 2 to 5 hold the file size, so images built here load only if the reader does not
    // depend on that field.
    std::fill(b.begin() + 2, b.begin() + 6, (uint8_t)0);
    return b;
}

// Level 0 of a texture as RGBA bytes.
Bytes textureImage(uint32_t texture, int w, int h) {
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    // w and h must match the real size of level 0: GL writes the whole level without knowing how
    // large this buffer is.
    Bytes out((size_t)w * h * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

Bytes expectedRgba(int w, int h, bool alpha) {
    Bytes out;
    // An image without alpha is expected to read back as 255, because GL returns full alpha for a
    // texture that has no alpha component.
    for (int i = 0; i < w * h; i++) out.insert(out.end(), {channel(i, 0), channel(i, 1), channel(i, 2), alpha ? channel(i, 3) : (uint8_t)255});
    return out;
}

GLint levelParameter(uint32_t texture, int level, GLenum what) {
    gl.BindTexture(GL_TEXTURE_2D, texture);
    // Starting from -1 keeps a query that wrote nothing apart from a real 0, which is the width of
    // a level that was never defined.
    GLint v = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, what, &v);
    return v;
}

GLint texParameter(uint32_t texture, GLenum what) {
    gl.BindTexture(GL_TEXTURE_2D, texture);
    GLint v = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, what, &v);
    return v;
}

class TextureTest : public testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT here makes googletest skip the test body, so no GL call there runs
        // without a context.
        ASSERT_TRUE(openTestGLContext()) << "no GL context";
        TextureFilter = 2;
    }
    void TearDown() override { TextureFilter = 2; }
};

}  // namespace

TEST_F(TextureTest, FilterSettingsChooseFiltersAndMipChain) {
    // Setting 7 stands for values above 2, which are expected to act like 2; only 0 and 1 go
    // without mipmaps.
    struct Case {
        int setting;
        GLint mag, min;
        bool mipmaps;
    } cases[] = {{2, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, true},
                 {7, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, true},
                 {0, GL_NEAREST, GL_NEAREST, false},
                 {1, GL_LINEAR, GL_LINEAR, false}};
    Bytes rgb(8 * 4 * 3, 0x40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        TextureFilter = c.setting;
        uint32_t tex = 0;
        EXPECT_EQ(createTexture(tex, rgb.data(), 8, 4, 24), 0);
        ASSERT_NE(tex, 0u);
        // Read before the helpers below, which bind tex themselves and would make this check pass
        // regardless.
        GLint bound = 0;
        gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ((uint32_t)bound, tex) << "left bound";
        EXPECT_EQ(texParameter(tex, GL_TEXTURE_MAG_FILTER), c.mag);
        EXPECT_EQ(texParameter(tex, GL_TEXTURE_MIN_FILTER), c.min);
        EXPECT_EQ(levelParameter(tex, 0, GL_TEXTURE_WIDTH), 8);
        // 8 x 4 -> 4 x 2 -> 2 x 1 -> 1 x 1
        EXPECT_EQ(levelParameter(tex, 1, GL_TEXTURE_WIDTH), c.mipmaps ? 4 : 0);
        EXPECT_EQ(levelParameter(tex, 3, GL_TEXTURE_WIDTH), c.mipmaps ? 1 : 0);
        EXPECT_EQ(levelParameter(tex, 3, GL_TEXTURE_HEIGHT), c.mipmaps ? 1 : 0);
        deleteTexture(tex);
        EXPECT_EQ(tex, 0u);
        // deleteTexture has set tex to 0, so the old name is taken from bound.
        EXPECT_FALSE(glIsTexture(bound));
    }
    uint32_t none = 0;
    deleteTexture(none);  // harmless
    EXPECT_EQ(none, 0u);
}

TEST_F(TextureTest, LowestAlphaIsKnownUntilTheTextureIsDeleted) {
    // The 24-bit row lists zero alphas that are never put into its pixels; its 1.0 shows that an
    // image without alpha counts as opaque.
    struct Case {
        const char* what;
        int bits;
        uint8_t alphas[4];
        float lowest;
    } cases[] = {
        {"24-bit image", 24, {0, 0, 0, 0}, 1.0f},
        {"32-bit, all opaque", 32, {255, 255, 255, 255}, 1.0f},
        {"32-bit, one texel of 3", 32, {255, 3, 200, 255}, 3.0f / 255.0f},
        {"32-bit, one clear texel", 32, {255, 255, 255, 0}, 0.0f},
    };
    std::vector<uint32_t> made;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes pixels;
        for (uint8_t a : c.alphas) {
            pixels.insert(pixels.end(), {10, 20, 30});
            if (c.bits == 32) pixels.push_back(a);
        }
        uint32_t tex = 0;
        createTexture(tex, pixels.data(), 2, 2, c.bits);
        EXPECT_FLOAT_EQ(textureLowestAlpha(tex), c.lowest);
        made.push_back(tex);
    }
    // All four textures are alive when this loop starts, so one shared value overwritten by each
    // creation would fail here. The name is copied first because deletion clears made[i]; a
    // forgotten name then reports 1.0.
    for (size_t i = 0; i < made.size(); i++) {
        EXPECT_FLOAT_EQ(textureLowestAlpha(made[i]), cases[i].lowest) << "kept beside later textures";
        uint32_t name = made[i];
        deleteTexture(made[i]);
        EXPECT_FLOAT_EQ(textureLowestAlpha(name), 1.0f) << "forgotten with the texture";
    }
}

TEST_F(TextureTest, ComponentsFollowTheImageAndOddRowsUploadIntact) {
    // 5 pixels of RGB are 15 bytes a row: the upload must not assume 4-byte rows.
    for (int bits : {24, 32}) {
        SCOPED_TRACE(bits);
        // No mipmaps are needed, as only level 0 is compared. With 4-byte alignment GL would step
        // 16 bytes per RGB row, starting row 1 one byte late and reading past the 45 bytes
        // supplied.
        TextureFilter = 0;
        Bytes pixels;
        for (int i = 0; i < 15; i++) {
            for (int c = 0; c < bits / 8; c++) pixels.push_back(channel(i, c));
        }
        uint32_t tex = 0;
        createTexture(tex, pixels.data(), 5, 3, bits);
        EXPECT_EQ(textureImage(tex, 5, 3), expectedRgba(5, 3, bits == 32));
        EXPECT_EQ(levelParameter(tex, 0, GL_TEXTURE_ALPHA_SIZE) > 0, bits == 32);
        EXPECT_GT(levelParameter(tex, 0, GL_TEXTURE_RED_SIZE), 0);
        GLint alignment = 0;
        gl.GetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, 4) << "unpack alignment restored";
        deleteTexture(tex);
    }
}

TEST_F(TextureTest, LoadTextureChoosesTheReaderByExtension) {
    // The two font names differ only in case and hold different depths, so this needs a
    // case-sensitive file system; otherwise the second write replaces the first.
    writeFile(tempPath("Font2.TGA"), tgaFile(4, 4, 32));
    writeFile(tempPath("font2.tga"), tgaFile(4, 4, 24));
    writeFile(tempPath("plasma.Bmp"), bmpFile(4, 2));
    // This file and the one named "tga" hold valid TGA data, so their failure can only come from
    // the name: an unsupported extension and no extension at all.
    writeFile(tempPath("image.png"), tgaFile(4, 4, 24));
    writeFile(tempPath("tga"), tgaFile(4, 4, 24));
    writeFile(tempPath("broken.tga"), Bytes(30, 0x55));
    struct Case {
        const char* name;
        int result;
        int width, height;
        bool alpha;
    } cases[] = {
        {"Font2.TGA", 0, 4, 4, true},   {"font2.tga", 0, 4, 4, false}, {"plasma.Bmp", 0, 4, 2, false},
        {"image.png", -1, 0, 0, false}, {"tga", -1, 0, 0, false},      {"broken.tga", -1, 0, 0, false},
        {"missing.bmp", -1, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t tex = 0;
        EXPECT_EQ(loadTexture(tex, tempPath(c.name).c_str()), c.result);
        EXPECT_EQ(tex != 0, c.result == 0);
        if (c.result == 0) {
            EXPECT_EQ(textureImage(tex, c.width, c.height), expectedRgba(c.width, c.height, c.alpha));
            EXPECT_EQ(levelParameter(tex, 0, GL_TEXTURE_ALPHA_SIZE) > 0, c.alpha);
        }
        deleteTexture(tex);
    }
}

TEST_F(TextureTest, LoadingIntoANameDeletesTheOldTextureFirst) {
    writeFile(tempPath("a.tga"), tgaFile(2, 2, 24));
    uint32_t tex = 0;
    ASSERT_EQ(loadTexture(tex, tempPath("a.tga").c_str()), 0);
    uint32_t first = tex;
    ASSERT_EQ(loadTexture(tex, tempPath("a.tga").c_str()), 0);
    // GL may hand the freed name out again; it never hands out a live one.
    EXPECT_TRUE(tex == first || !glIsTexture(first)) << "replaced texture deleted";
    uint32_t second = tex;
    // The failed load must leave 0 in tex rather than the earlier name, so callers cannot go on
    // using a deleted texture.
    EXPECT_EQ(loadTexture(tex, tempPath("nothing.tga").c_str()), -1);
    EXPECT_EQ(tex, 0u);
    EXPECT_FALSE(glIsTexture(second)) << "deleted even though the new load failed";
}

TEST_F(TextureTest, TextureArchiveMakesATextureOfEveryReadableImage) {
    Bytes font = tgaFile(4, 4, 32), plasma = bmpFile(4, 2), star = tgaFile(2, 2, 24), junk(100, 0x33);
    // Entries point into the vectors above, which must outlive writeArchive. The order matters
    // too, as later checks use indices 0 and 4, and star.tga comes last to follow the failing
    // entries.
    ArchiveInput in[] = {{"Font2.TGA", font.data(), (uint32_t)font.size()},
                         {"plasma.bmp", plasma.data(), (uint32_t)plasma.size()},
                         {"notes.png", star.data(), (uint32_t)star.size()},
                         {"broken.bmp", junk.data(), (uint32_t)junk.size()},
                         {"empty.tga", nullptr, 0},
                         {"star.tga", star.data(), (uint32_t)star.size()}};
    std::string path = tempPath("gltexture.mdf");
    ASSERT_EQ(writeArchive(path.c_str(), in, 6), 0);

    TextureArchive pack;
    ASSERT_EQ(pack.open(path.c_str()), 0);
    EXPECT_EQ(pack.openEntryIndex, -1);
    // The stored name is Font2.TGA, so this lookup also shows that case is ignored.
    uint32_t fontTex = pack.getTexture("font2.tga");
    uint32_t plasmaTex = pack.getTexture("PLASMA.BMP");
    ASSERT_NE(fontTex, 0u);
    ASSERT_NE(plasmaTex, 0u);
    EXPECT_EQ(pack.getTexture(0), fontTex);
    EXPECT_EQ(pack.getTexture("notes.png"), 0u) << "no reader for .png";
    EXPECT_EQ(pack.getTexture("broken.bmp"), 0u) << "unreadable image";
    EXPECT_EQ(pack.getTexture("empty.tga"), 0u) << "empty entries are never loaded";
    EXPECT_EQ(pack.entries[4].data, nullptr);
    EXPECT_NE(pack.getTexture("star.tga"), 0u) << "entries after failed ones still load";
    EXPECT_EQ(pack.getTexture("missing.tga"), 0u);
    EXPECT_EQ(pack.getTexture(-1), 0u);
    // Six entries have indices 0 to 5, so 6 is the first one out of range; like -1 it must give 0.
    EXPECT_EQ(pack.getTexture(6), 0u);

    // The archive entry and the loose file give the same texture image.
    EXPECT_EQ(textureImage(fontTex, 4, 4), expectedRgba(4, 4, true));
    writeFile(tempPath("plasma.bmp"), plasma);
    uint32_t loose = 0;
    ASSERT_EQ(loadTexture(loose, tempPath("plasma.bmp").c_str()), 0);
    EXPECT_EQ(textureImage(plasmaTex, 4, 2), textureImage(loose, 4, 2));
    deleteTexture(loose);

    // Re-opening deletes the previous textures; closing deletes the new ones.
    ASSERT_EQ(pack.open(path.c_str()), 0);
    std::vector<uint32_t> now;
    // Failed entries add 0 here, which does no harm because both old names were asserted to be
    // non-zero.
    for (int i = 0; i < pack.count; i++) now.push_back(pack.getTexture(i));
    for (uint32_t old : {fontTex, plasmaTex}) {
        bool reused = std::find(now.begin(), now.end(), old) != now.end();
        EXPECT_TRUE(reused || !glIsTexture(old)) << "old texture " << old << " still alive";
    }
    // Fetched anew, since fontTex belongs to the earlier opening. No texture is created between
    // close and the next check, so the name cannot have been reused.
    uint32_t again = pack.getTexture("font2.tga");
    EXPECT_TRUE(glIsTexture(again));
    pack.close();
    EXPECT_FALSE(glIsTexture(again));
    EXPECT_EQ(pack.getTexture("font2.tga"), 0u) << "closed";
}
