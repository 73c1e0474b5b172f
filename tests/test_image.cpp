// BMP and TGA readers: byte order, palettes, alpha, row order, refusals,
// and files written by ImageMagick so a layout mistake cannot hide behind
// our own fixture writer. Every case runs from a loose file and from an
// archive entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_writer.h"
#include "gfx/image.h"
#include "support/files.h"
#include "support/image_fixtures.h"

namespace {

typedef std::vector<uint8_t> Bytes;

const char* CONVERT = "/usr/bin/convert";

std::string tempPath(const std::string& name) { return testTempDir("test_image") + "/" + name; }

enum Kind { BMP, TGA };

// Holds a reader's result. The pixel array comes from new[] and has no destructor here, so it must
// go through freeImage, and copies share the same array. The sizes start at -1 so that a 0 can
// only have been written by a reader.
struct Image {
    uint8_t* pixels = nullptr;
    int width = -1, height = -1, bits = -1;
    Bytes bytes() const {
        if (!pixels) return Bytes();
        // The cast comes first so that the whole product is computed in size_t. A depth of 24
        // gives 3 bytes a pixel and 32 gives 4.
        return Bytes(pixels, pixels + (size_t)width * height * (bits / 8));
    }
};

// Reads from a loose file; checks the reader left the file open.
Image fromFile(const Bytes& fileBytes, Kind kind) {
    std::string path = tempPath("image.bin");
    writeFile(path, fileBytes);
    FILE* f = std::fopen(path.c_str(), "rb");
    Image img;
    img.pixels = kind == BMP ? readBmp(f, img.width, img.height, img.bits) : readTga(f, img.width, img.height, img.bits);
    EXPECT_NE(std::ftell(f), -1L) << "the file stays open";
    std::fclose(f);
    return img;
}

// Reads from an archive entry; claimedSize overrides the entry's size.
Image fromEntry(const Bytes& fileBytes, Kind kind, int64_t claimedSize = -1) {
    std::string path = tempPath("image.mdf");
    ArchiveInput in = {"image", fileBytes.data(), (uint32_t)fileBytes.size()};
    EXPECT_EQ(writeArchive(path.c_str(), &in, 1), 0);
    if (claimedSize >= 0) {
        Bytes arc = readFile(path);
        // The entry's size is four little-endian bytes at offset 10; a claim of 78, for example,
        // writes 0x4E, 0, 0, 0. Only this number changes, so the stored data can end before the
        // size it claims.
        for (int i = 0; i < 4; i++) arc[10 + i] = (uint8_t)(claimedSize >> (8 * i));
        writeFile(path, arc);
    }
    Archive a;
    Image img;
    // An archive that does not open yields an image without pixels and with sizes of -1, which
    // readBoth then reports as a difference from the loose file.
    if (a.open(path.c_str(), false, nullptr, nullptr) != 0) return img;
    LzssStream* s = a.openEntry(0);
    img.pixels = kind == BMP ? readBmp(s, img.width, img.height, img.bits) : readTga(s, img.width, img.height, img.bits);
    // The entry and the archive end here, but the pixels are an array of their own and stay valid
    // for the caller.
    a.closeEntry();
    return img;
}

// Does nothing for a refused image, since deleting null is allowed, and clearing the pointer makes
// a second call harmless.
void freeImage(Image& img) {
    delete[] img.pixels;
    img.pixels = nullptr;
}

// Both sources must agree byte for byte; returns the file's result.
Bytes readBoth(const Bytes& fileBytes, Kind kind, int* width = nullptr, int* height = nullptr, int* bits = nullptr) {
    // The same bytes go through both overloads of the reader. The output pointers are optional,
    // and both arrays are freed before the copy is returned.
    Image a = fromFile(fileBytes, kind), b = fromEntry(fileBytes, kind);
    EXPECT_EQ(a.bytes(), b.bytes()) << "loose file and archive entry differ";
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.bits, b.bits);
    if (width) *width = a.width;
    if (height) *height = a.height;
    if (bits) *bits = a.bits;
    Bytes out = a.bytes();
    freeImage(a);
    freeImage(b);
    return out;
}

// A 4 x 2 test picture, RGB, bottom row first.
const uint8_t picture[8][3] = {{0x30, 0x20, 0x10}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255},
                               {1, 2, 3},          {4, 5, 6},   {250, 251, 252}, {0, 0, 0}};

// The order that the readers are expected to deliver, with rows as they stand in the file.
Bytes pictureRgb() {
    Bytes b;
    for (auto& p : picture) b.insert(b.end(), p, p + 3);
    return b;
}

// The order in which BMP and TGA files store the same pixels.
Bytes pictureBgr() {
    Bytes b;
    for (auto& p : picture) b.insert(b.end(), {p[2], p[1], p[0]});
    return b;
}

// The count must not exceed the size of b.
Bytes firstBytes(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + n); }

bool haveConvert() { return access(CONVERT, X_OK) == 0; }

// Succeeds only if the command exits with 0; its error text is dropped. The shell splits args at
// spaces, so paths passed in must not contain any.
bool convert(const std::string& args) {
    std::string cmd = std::string(CONVERT) + " " + args + " 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

// Rows of a tightly packed image in reverse order.
Bytes flipRows(const Bytes& b, int width, int height, int channels) {
    Bytes out;
    size_t row = (size_t)width * channels;
    for (int y = height - 1; y >= 0; y--) out.insert(out.end(), b.begin() + row * y, b.begin() + row * (y + 1));
    return out;
}

}  // namespace

TEST(Image, Bmp24ComesOutAsRgbInFileRowOrder) {
    int w, h, bits;
    // A row is 4 * 3 = 12 bytes, already a multiple of 4, so this BMP needs no padding at the end
    // of its rows.
    Bytes rgb = readBoth(bmpFile(4, 2, 24, pictureBgr()), BMP, &w, &h, &bits);
    EXPECT_EQ(rgb, pictureRgb());
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(bits, 24);
    EXPECT_EQ(rgb[0], 0x30) << "blue 0x10 green 0x20 red 0x30 comes out 0x30 0x20 0x10";
    EXPECT_EQ(rgb[2], 0x10);
}

TEST(Image, Bmp8WithPaletteEqualsTheSame24BitImage) {
    // Entries that no pixel uses stay 0xEE, so a wrong index gives a colour that is not in the
    // picture.
    Bytes palette(1024, 0xEE);
    Bytes indices;
    for (int i = 0; i < 8; i++) {
        // The indices run from 255 down to 255 - 30 * 7 = 45. A palette entry is four bytes: blue,
        // green, red and a reserved one.
        int k = 255 - 30 * i;  // spread over the palette, up to the last entry
        palette[4 * k + 0] = picture[i][2];
        palette[4 * k + 1] = picture[i][1];
        palette[4 * k + 2] = picture[i][0];
        palette[4 * k + 3] = 0x99;  // reserved byte ignored
        indices.push_back((uint8_t)k);
    }
    int bits;
    Bytes rgb = readBoth(bmpFile(4, 2, 8, indices, palette), BMP, nullptr, nullptr, &bits);
    EXPECT_EQ(rgb, pictureRgb());
    // The palette is resolved while reading, so the caller gets 24-bit pixels and never sees
    // indices.
    EXPECT_EQ(bits, 24);
}

TEST(Image, TopDownBmpIsFlippedToBottomRowFirst) {
    Bytes bgr = pictureBgr();
    Bytes topDown = flipRows(bgr, 4, 2, 3);
    int w, h;
    // A negative height marks a BMP whose first row is the top one. The reader reverses the rows
    // and reports the height as positive.
    EXPECT_EQ(readBoth(bmpFile(4, -2, 24, topDown), BMP, &w, &h), pictureRgb());
    EXPECT_EQ(h, 2);
}

TEST(Image, TgaKeepsAlphaAndSwapsBlueAndRed) {
    int bits;
    // Type 2 is TGA's uncompressed true-colour format.
    EXPECT_EQ(readBoth(tgaFile(2, 4, 2, 24, pictureBgr()), TGA, nullptr, nullptr, &bits), pictureRgb());
    EXPECT_EQ(bits, 24);

    Bytes bgra, rgba;
    for (int i = 0; i < 8; i++) {
        const uint8_t* p = picture[i];
        // The alpha differs in every pixel, up to 7 * 30 = 210, so a lost or shifted fourth byte
        // is noticed.
        bgra.insert(bgra.end(), {p[2], p[1], p[0], (uint8_t)(i * 30)});
        rgba.insert(rgba.end(), {p[0], p[1], p[2], (uint8_t)(i * 30)});
    }
    int w, h;
    EXPECT_EQ(readBoth(tgaFile(2, 4, 2, 32, bgra), TGA, &w, &h, &bits), rgba);
    EXPECT_EQ(bits, 32);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
}

TEST(Image, RefusesWhatItCannotRead) {
    Bytes px = pictureBgr();
    Bytes px32(32, 7);
    // Each case must be refused from both sources. The size cases also cover arithmetic: INT32_MIN
    // has no positive counterpart in 32 bits, and 0x7FFFFFFF squared times 3 bytes exceeds a
    // signed 64-bit integer. The short TGA has its 18 header bytes but only 23 of the 24 pixel
    // bytes.
    struct Case {
        const char* what;
        Kind kind;
        Bytes file;
    } cases[] = {
        {"not BM", BMP, bmpFile(4, 2, 24, px, Bytes(), 0, 0x4142)},
        {"RLE8", BMP, bmpFile(4, 2, 8, Bytes(8, 0), Bytes(1024, 0), 1)},
        {"bitfields", BMP, bmpFile(4, 2, 24, px, Bytes(), 3)},
        {"16 bits", BMP, bmpFile(4, 2, 16, Bytes(16, 0))},
        {"32 bits", BMP, bmpFile(4, 2, 32, px32)},
        {"4 bits", BMP, bmpFile(4, 2, 4, Bytes(1024 + 4, 0))},
        {"zero width", BMP, bmpFile(0, 2, 24, px)},
        {"zero height", BMP, bmpFile(4, 0, 24, px)},
        {"negative width", BMP, bmpFile(-4, 2, 24, px)},
        {"most negative height", BMP, bmpFile(4, INT32_MIN, 24, px)},
        {"more pixels than the file holds", BMP, bmpFile(4, 3, 24, px)},
        {"huge size", BMP, bmpFile(0x7FFFFFFF, 0x7FFFFFFF, 24, px)},
        {"palette cut short", BMP, bmpFile(4, 2, 8, Bytes(), Bytes(500, 0))},
        {"headers cut short", BMP, firstBytes(bmpFile(4, 2, 24, px), 40)},
        {"empty", BMP, Bytes()},
        {"RLE TGA", TGA, tgaFile(10, 4, 2, 24, px)},
        {"paletted TGA", TGA, tgaFile(1, 4, 2, 24, px)},
        {"grey TGA", TGA, tgaFile(3, 4, 2, 24, px)},
        {"16-bit TGA", TGA, tgaFile(2, 4, 2, 16, Bytes(16, 0))},
        {"8-bit TGA", TGA, tgaFile(2, 4, 2, 8, Bytes(8, 0))},
        {"TGA zero width", TGA, tgaFile(2, 0, 2, 24, px)},
        {"TGA zero height", TGA, tgaFile(2, 4, 0, 24, px)},
        {"TGA more pixels than the file holds", TGA, tgaFile(2, 65535, 65535, 32, px32)},
        {"TGA one byte short", TGA, firstBytes(tgaFile(2, 4, 2, 24, px), 18 + 23)},
        {"TGA header cut short", TGA, Bytes(10, 0)},
    };
    for (const Case& c : cases) {
        Image a = fromFile(c.file, c.kind), b = fromEntry(c.file, c.kind);
        EXPECT_EQ(a.pixels, nullptr) << c.what << " (file)";
        EXPECT_EQ(b.pixels, nullptr) << c.what << " (archive entry)";
        // A refusal has to set the width to 0, because the Image started at -1.
        EXPECT_EQ(a.width, 0) << c.what;
        freeImage(a);
        freeImage(b);
    }
}

TEST(Image, PixelDataEndingEarlyReadsAs0xFF) {
    // The entry claims more bytes than its stream decodes to, so the size
    // check passes and only the pixel reads find the data ending early: each
    // missing byte is 0xFF, an 8-bit image's missing index picks entry 255.
    Bytes bgr = pictureBgr();  // 4 x 2, 24 bytes
    Bytes rgb = pictureRgb();
    Bytes bmp = bmpFile(4, 2, 24, bgr);
    Bytes rgba32(32);
    for (int i = 0; i < 32; i++) rgba32[i] = (uint8_t)(10 + i);
    Bytes tga = tgaFile(2, 4, 2, 32, rgba32);
    Bytes palette(1024, 0), indices = {0, 1, 2, 3, 0, 1, 2, 3};
    // Entry k is the grey k, k, k, so an output pixel shows directly which index was used. Entry
    // 255 then gets a colour of its own, which marks the missing indices.
    for (int k = 0; k < 256; k++) palette[4 * k] = palette[4 * k + 1] = palette[4 * k + 2] = (uint8_t)k;
    palette[4 * 255 + 0] = 0x11;  // entry 255: blue 0x11, green 0x22, red 0x33
    palette[4 * 255 + 1] = 0x22;
    palette[4 * 255 + 2] = 0x33;
    Bytes bmp8 = bmpFile(4, 2, 8, indices, palette);
    // A cut of 1 loses part of a pixel, 3 loses exactly one 24-bit pixel, and 10 loses several and
    // ends inside another.
    for (size_t cut : {1u, 3u, 10u}) {
        SCOPED_TRACE(cut);
        Image a = fromEntry(Bytes(bmp.begin(), bmp.end() - cut), BMP, (int64_t)bmp.size());
        // The loop below turns a lost file byte into its place in the output. With a cut of 1,
        // byte 23 is lost, the red of the last pixel, and it lands at 21 / 3 * 3 + (2 - 2) = 21,
        // where red comes first.
        Bytes want = rgb;
        // The file stores blue, green, red: the last `cut` file bytes are lost.
        for (size_t i = 24 - cut; i < 24; i++) want[i / 3 * 3 + (2 - i % 3)] = 0xFF;
        EXPECT_EQ(a.bytes(), want);
        EXPECT_EQ(a.width, 4);
        EXPECT_EQ(a.bits, 24);

        Image b = fromEntry(Bytes(tga.begin(), tga.end() - cut), TGA, (int64_t)tga.size());
        Bytes wantTga(32);
        for (size_t i = 0; i < 32; i++) {
            // Blue and red trade places and alpha keeps its own: output byte 4, the red of the
            // second pixel, comes from file byte 6.
            size_t from = i % 4 == 3 ? i : i / 4 * 4 + (2 - i % 4);  // BGRA -> RGBA
            wantTga[i] = from < 32 - cut ? rgba32[from] : 0xFF;
        }
        EXPECT_EQ(b.bytes(), wantTga);
        EXPECT_EQ(b.bits, 32);

        // The indices are only 8 bytes long, so the cut is limited to 8; 10 would reach back into
        // the palette.
        Image c = fromEntry(Bytes(bmp8.begin(), bmp8.end() - std::min<size_t>(cut, 8)), BMP, (int64_t)bmp8.size());
        Bytes want8;
        for (size_t i = 0; i < 8; i++) {
            uint8_t k = indices[i];
            // Entry 255 in output order is red 0x33, green 0x22, blue 0x11.
            if (i >= 8 - std::min<size_t>(cut, 8)) want8.insert(want8.end(), {0x33, 0x22, 0x11});
            else want8.insert(want8.end(), {k, k, k});
        }
        EXPECT_EQ(c.bytes(), want8);
        freeImage(a);
        freeImage(b);
        freeImage(c);
    }
    // The whole image decodes when the size is right.
    Image ok = fromEntry(bmp, BMP, (int64_t)bmp.size());
    EXPECT_EQ(ok.bytes(), rgb);
    freeImage(ok);
}

TEST(Image, BareStreamOverACompressedImage) {
    // An LzssStream bound to a file directly (no archive, no limit).
    Bytes bmp = bmpFile(4, 2, 24, pictureBgr());
    std::string path = tempPath("bare.lz");
    LzssStream w;
    ASSERT_EQ(w.open(path.c_str(), 'w'), 0);
    w.write(bmp.data(), (unsigned)bmp.size());
    w.close();
    LzssStream r;
    ASSERT_EQ(r.open(path.c_str(), 'r'), 0);
    int wd, ht, bits;
    uint8_t* px = readBmp(&r, wd, ht, bits);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(Bytes(px, px + 24), pictureRgb());
    delete[] px;
    LzssStream none;
    // A stream that was never opened has nothing to read, and the reader must answer with null.
    EXPECT_EQ(readTga(&none, wd, ht, bits), nullptr) << "unbound stream";
}

// ImageMagick writes the files from PPM/PAM sources we build here.
TEST(Image, ReadsImagesWrittenByImageMagick) {
    if (!haveConvert()) GTEST_SKIP() << CONVERT << " missing";
    // 16 x 16 = 256 distinct colours: an 8-bit BMP then has a full palette.
    Bytes rgbTopDown;
    // Red alone is i, which makes all 256 colours different; green wraps around at 256.
    for (int i = 0; i < 256; i++) rgbTopDown.insert(rgbTopDown.end(), {(uint8_t)i, (uint8_t)(i * 7), (uint8_t)(255 - i)});
    Bytes ppm = {'P', '6', '\n', '1', '6', ' ', '1', '6', '\n', '2', '5', '5', '\n'};
    ppm.insert(ppm.end(), rgbTopDown.begin(), rgbTopDown.end());
    writeFile(tempPath("src.ppm"), ppm);
    // 5 x 3 with alpha (TGA rows need no padding).
    Bytes rgbaTopDown;
    // The largest values are 140, 42, 200 and 238, so nothing wraps, and every pixel has its own
    // alpha.
    for (int i = 0; i < 15; i++)
        rgbaTopDown.insert(rgbaTopDown.end(), {(uint8_t)(i * 10), (uint8_t)(i * 3), (uint8_t)(200 - i), (uint8_t)(i * 17)});
    std::string pamHead = "P7\nWIDTH 5\nHEIGHT 3\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    Bytes pam(pamHead.begin(), pamHead.end());
    pam.insert(pam.end(), rgbaTopDown.begin(), rgbaTopDown.end());
    writeFile(tempPath("src.pam"), pam);

    std::string src = tempPath("src.ppm"), srcA = tempPath("src.pam");
    // The BMP3 prefix asks for the plain version 3 header, and compression is turned off because
    // the readers refuse RLE files.
    ASSERT_TRUE(convert(src + " -type truecolor -compress none BMP3:" + tempPath("im24.bmp")));
    ASSERT_TRUE(convert(src + " -type palette -compress none BMP3:" + tempPath("im8.bmp")));
    ASSERT_TRUE(convert(src + " -type truecolor -compress none " + tempPath("im24.tga")));
    ASSERT_TRUE(convert(srcA + " -type truecoloralpha -compress none " + tempPath("im32.tga")));

    // The source starts with the top row, while an ordinary BMP starts with the bottom one.
    Bytes bottomUp = flipRows(rgbTopDown, 16, 16, 3);
    int w, h, bits;
    EXPECT_EQ(readBoth(readFile(tempPath("im24.bmp")), BMP, &w, &h, &bits), bottomUp);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 16);
    Bytes im8 = readFile(tempPath("im8.bmp"));
    ASSERT_GT(im8.size(), 54u);
    // Byte 28 holds the bits per pixel. Without this check a writer that chose 24 bits would let
    // the next comparison pass without touching the palette code. The size check above keeps the
    // index in range.
    EXPECT_EQ(im8[28], 8) << "ImageMagick wrote a paletted BMP";
    EXPECT_EQ(readBoth(im8, BMP, nullptr, nullptr, &bits), bottomUp);
    EXPECT_EQ(bits, 24);

    // TGA rows stay in file order, which depends on the writer's choice of
    // origin: the pixels must match the source in one of the two orders.
    Bytes tga24 = readBoth(readFile(tempPath("im24.tga")), TGA, &w, &h, &bits);
    EXPECT_TRUE(tga24 == rgbTopDown || tga24 == bottomUp);
    EXPECT_EQ(bits, 24);
    EXPECT_EQ(w, 16);
    Bytes tga32 = readBoth(readFile(tempPath("im32.tga")), TGA, &w, &h, &bits);
    EXPECT_TRUE(tga32 == rgbaTopDown || tga32 == flipRows(rgbaTopDown, 5, 3, 4));
    EXPECT_EQ(bits, 32);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
}
