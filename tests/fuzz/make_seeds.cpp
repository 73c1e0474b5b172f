// Writes the fuzz targets' seed corpora: small files built with the test
// fixture writers (models, paths, skeletons, XM modules, images, archives,
// LZSS streams), plus the small entries of the demo's own archives when a
// content folder is given.
//
//   fuzz_make_seeds OUT_DIR [CONTENT_DIR]
//
// writes OUT_DIR/<target>/<name> for every target. The committed corpus in
// tests/fuzz/corpus was made with it (and holds the regression inputs of
// fixed findings besides).
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_writer.h"
#include "archive/lzss.h"
#include "support/image_fixtures.h"
#include "support/model_fixtures.h"
#include "support/xm_test_writer.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Set once by main before anything is written; put and archive build their paths from it.
std::string outDir;

// Writes one seed as outDir/target/name, replacing a file already there. It ends the program with
// status 1 on failure, so callers need no error handling.
void put(const char* target, const std::string& name, const Bytes& bytes) {
    std::string dir = outDir + "/" + target;
    // The results are ignored because the folders usually exist after the first call; a real
    // failure shows up when fopen fails. Each mkdir makes one level only, so the parent goes first
    // and the folder above outDir must already exist.
    mkdir(outDir.c_str(), 0777);
    mkdir(dir.c_str(), 0777);
    std::string path = dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || (bytes.size() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fclose(f);
}

// Uncompressed BMP, 8 bits (a grey-ramp palette) or 24 bits; a negative
// height is a top-down image. The header gives the pixel data's size.
Bytes bmp(int width, int height, int bits) {
    // Only the size calculation needs the absolute height; bmpFile still gets the signed one. A
    // 4x-3 image at 24 bits has 3 rows and 36 pixel bytes.
    int rows = height < 0 ? -height : height;
    Bytes palette;
    // Each entry is four bytes, the last of them 0. The three colour bytes follow different ramps,
    // so mixed-up channels would change the result: entry 37 is 37, 218, 3, since 37 * 7 = 259
    // wraps to 3. A 24-bit image leaves the palette empty.
    if (bits == 8)
        for (int i = 0; i < 256; i++) {
            palette.push_back((uint8_t)i);
            palette.push_back((uint8_t)(255 - i));
            palette.push_back((uint8_t)(i * 7));
            palette.push_back(0);
        }
    Bytes pixels((size_t)(width * rows) * (bits / 8));
    // The factor is odd, so no value repeats within 256 bytes and a shifted or swapped byte is
    // noticeable. The values start 11, 48, 85.
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = (uint8_t)(i * 37 + 11);
    return bmpFile(width, height, (unsigned)bits, pixels, palette, 0, 0x4D42, (uint32_t)pixels.size());
}

// The type goes only to tgaFile: the pixels are the same raw pattern whatever it is, so type 10
// (run-length coded) gets no packets made for it.
Bytes tga(int width, int height, int bits, int type = 2) {
    Bytes pixels((size_t)(width * height * bits / 8));
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = (uint8_t)(i * 53 + 7);
    return tgaFile((unsigned)type, (unsigned)width, (unsigned)height, (unsigned)bits, pixels);
}

// Gives data as an LZSS stream, encoded in memory. Empty data skips the write but still opens and
// closes the encoder.
Bytes compress(const Bytes& data) {
    char* code = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&code, &size);
    LzssStream s;
    s.attach(f, 'w');
    if (!data.empty()) s.write(data.data(), (unsigned)data.size());
    // The encoder must finish while its file is still open, and open_memstream only guarantees
    // code and size after a flush or fclose. So the order is stream, file, then the copy; the
    // buffer is malloc memory and goes back through free.
    s.close();
    std::fclose(f);
    Bytes out(code, code + size);
    std::free(code);
    return out;
}

// Returns a whole archive as bytes. writeArchive takes a path, so the archive goes through a
// temporary file in outDir, which must exist by then: an earlier put has to have created it.
Bytes archive(const std::vector<std::pair<std::string, Bytes>>& entries) {
    std::vector<ArchiveInput> inputs;
    // The inputs point into the strings and vectors of entries, so the loop must take a reference;
    // a copy of each pair would leave the pointers dangling.
    for (const auto& e : entries) inputs.push_back({e.first.c_str(), e.second.data(), (uint32_t)e.second.size()});
    std::string path = outDir + "/.archive.tmp";
    if (writeArchive(path.c_str(), inputs.data(), (int)inputs.size()) != 0) std::exit(1);
    FILE* f = std::fopen(path.c_str(), "rb");
    Bytes out;
    // An int, so that a 0xFF byte in the archive is not taken for EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back((uint8_t)c);
    std::fclose(f);
    std::remove(path.c_str());
    return out;
}

// A unit square of two triangles sharing the diagonal from vertex 0 to 2. The flags decide whether
// texture coordinates and colours are present, so the optional arrays can be covered separately.
GloObject quad(const char* name, int32_t material, bool texCoords, bool colors) {
    GloObject o;
    o.name = name;
    o.position = Vec3(1.0f, 2.0f, 3.0f);
    o.material = material;
    o.vertices = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 1, 0), Vec3(0, 1, 0)};
    if (texCoords) o.texCoords = {Vec2(0, 0), Vec2(1, 0), Vec2(1, 1), Vec2(0, 1)};
    if (colors) o.colors = {Color4(1, 0, 0, 1), Color4(0, 1, 0, 1), Color4(0, 0, 1, 1), Color4(1, 1, 1, 0.5f)};
    o.faces = {gloFace(0, 1, 2), gloFace(0, 2, 3)};
    // Without the matching array, the face indices are set to 0 so that none refers to an entry
    // the object does not have.
    if (!texCoords || !colors) {
        for (GloFace& f : o.faces)
            for (int k = 0; k < 3; k++) {
                if (!texCoords) f.t[k] = 0;
                if (!colors) f.c[k] = 0;
            }
    }
    return o;
}

// One model that mixes the cases: an object with both optional arrays, two with neither, and
// material numbers 2, 1 and 0 against a list of two materials.
Bytes tinyModel() {
    GloMaterial red;
    red.name = "red";
    red.diffuse = Color4(1, 0, 0, 1);
    GloMaterial skin;
    skin.name = "skin";
    skin.texture = "skin.tga";
    skin.shininess = 20.0f;
    GloObject tetra;
    tetra.name = "tetra";
    tetra.material = 1;
    tetra.vertices = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(5, 5, 5)};  // last unused
    // The first four faces close the tetrahedron; the last uses vertex 0 twice and so has no area,
    // which gives normal calculation a zero cross product.
    tetra.faces = {gloFace(0, 2, 1), gloFace(0, 1, 3), gloFace(0, 3, 2), gloFace(1, 2, 3), gloFace(0, 0, 1)};
    for (GloFace& f : tetra.faces)
        for (int k = 0; k < 3; k++) f.t[k] = f.c[k] = 0;
    return buildGlo({red, skin}, {quad("textured", 2, true, true), tetra, quad("plain", 0, false, false)});
}

void writeFixtureSeeds() {
    // Images.
    put("bmp", "gray8_4x4.bmp", bmp(4, 4, 8));
    put("bmp", "rgb24_4x2.bmp", bmp(4, 2, 24));
    put("bmp", "topdown24_4x3.bmp", bmp(4, -3, 24));
    put("bmp", "rgb24_1x1.bmp", bmp(1, 1, 24));
    put("tga", "rgb24_3x2.tga", tga(3, 2, 24));
    put("tga", "rgba32_2x2.tga", tga(2, 2, 32));
    put("tga", "rle_refused.tga", tga(2, 2, 24, 10));

    // Models, paths, skeletons.
    Bytes model = tinyModel();
    put("model", "tiny.glo", model);
    put("model", "no_materials.glo", buildGlo({}, {quad("only", 0, true, false)}));
    put("model", "bad_magic.glo", buildGlo({}, {quad("only", 0, false, true)}, "GLX#"));
    Bytes path = buildPointLists({{Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(10, 5, 0), Vec3(0, 5, -2)}, {Vec3(1, 1, 1)}});
    put("path", "two_tracks.pth", path);
    put("path", "no_tracks.pth", Bytes(4, 0));
    put("path", "empty_track.pth", buildPointLists({{}, {Vec3(3, 2, 1), Vec3(1, 2, 3)}}));
    Bytes bone = buildPointLists({{Vec3(-1, 0, 0), Vec3(0, 0, 0)}, {Vec3(0, 0.5f, 0), Vec3(1, 0.5f, 0), Vec3(2, 0.5f, 0)}, {Vec3(0, 0, -1)}});
    put("skeleton", "three_bones.bone", bone);
    put("skeleton", "no_bones.bone", Bytes(4, 0));

    // Music.
    TestXmSong loop = makeTestXmLoopSong();
    put("music", "loop.xm", buildTestXm(loop));
    TestXmSong busy = makeTestXmBusySong(4);
    // Shortened before buildTestXm runs, so that the song built from these patterns stays small.
    for (TestXmPattern& p : busy.patterns) p.rows = 16;
    put("music", "busy4.xm", buildTestXm(busy));
    Bytes xm = buildTestXm(loop);
    // The first half only: the header is intact but declares more than the file holds.
    put("music", "truncated.xm", Bytes(xm.begin(), xm.begin() + (long)xm.size() / 2));
    // Drops the 17 characters "Extended Module: " that open an XM file, so it must be refused by
    // its first bytes.
    put("music", "not_xm.mod", Bytes(xm.begin() + 17, xm.end()));
    // The module check alone: the same files, and one of another version
    // (left to libopenmpt, so passed by the check whatever follows).
    put("xm", "loop.xm", buildTestXm(loop));
    put("xm", "busy4.xm", buildTestXm(busy));
    put("xm", "truncated.xm", Bytes(xm.begin(), xm.begin() + (long)xm.size() / 2));
    put("xm", "not_xm.mod", Bytes(xm.begin() + 17, xm.end()));
    Bytes otherVersion(xm.begin(), xm.begin() + 80);
    // The low byte of the little-endian version word at offset 58; the high byte stays 0x01,
    // giving 0x0103.
    otherVersion[58] = 0x03;
    put("xm", "version_0103.xm", otherVersion);

    // LZSS: two bytes of piece pattern, then a stream.
    auto lzss = [](const char* name, uint16_t seed, const Bytes& data) {
        // Low byte first, as the LZSS target puts its seed together: 300 becomes 44, 1. The seed
        // only steers that target's piece sizes and does not affect the compression here.
        Bytes b = {(uint8_t)seed, (uint8_t)(seed >> 8)};
        Bytes code = compress(data);
        b.insert(b.end(), code.begin(), code.end());
        put("lzss", name, b);
    };
    lzss("run_x78.lz", 1, Bytes(20, 0x78));
    lzss("spaces40.lz", 7, Bytes(40, ' '));
    lzss("abab.lz", 300, Bytes{'a', 'b', 'a', 'b'});
    lzss("model.lz", 4242, model);
    lzss("bmp8.lz", 99, bmp(4, 4, 8));
    lzss("path.lz", 5, path);
    Bytes text;
    const char* words = "Loading Demo Escape ends the show; Ombrixal plays five scenes. ";
    // Each round starts up to six characters further into the sentence (round 6 begins "g Demo"),
    // so the repeats lie at varying distances instead of one fixed period.
    for (int i = 0; i < 60; i++) text.insert(text.end(), words + (i % 7), words + std::strlen(words));
    lzss("text.lz", 12345, text);

    // Archives.
    put("archive", "three_entries.mdf",
        archive({{"tiny.glo", model}, {"Gray8.BMP", bmp(4, 4, 8)}, {"rgba.tga", tga(2, 2, 32)}}));
    // Covers an empty name, an entry without bytes, and two names that differ only in case but
    // hold different data.
    put("archive", "odd_names.mdf",
        archive({{"", Bytes{1, 2, 3}}, {"empty.bin", Bytes()}, {"TWICE.pth", path}, {"twice.PTH", bone}}));
    put("archive", "one_entry.mdf", archive({{"land.pth", path}}));
}

// Entries of the demo's archives small enough to fuzz quickly.
void writeContentSeeds(const std::string& content) {
    const size_t LIMIT = 24 * 1024;
    const char* archives[] = {"globject.mdf", "gltexture.mdf"};
    std::vector<std::pair<std::string, Bytes>> small;
    for (const char* name : archives) {
        Archive a;
        if (a.open((content + "/" + name).c_str(), false, nullptr, nullptr) != 0) continue;
        for (int i = 0; i < a.count; i++) {
            const ArchiveEntry& e = a.entries[i];
            if (e.size == 0 || e.size > LIMIT) continue;
            Bytes bytes(e.size);
            LzssStream* s = a.openEntry(i);
            if (!s || s->read(bytes.data(), e.size) != (int)e.size) {
                // The entry is given back on this path too, before the next openEntry: an archive
                // keeps track of a single open entry.
                a.closeEntry();
                continue;
            }
            a.closeEntry();
            std::string entry = e.name;
            // The last four characters, so ".bone" is matched below as "bone" without its dot,
            // while the other extensions keep theirs. Names of four characters or fewer get no
            // extension and are skipped.
            std::string ext = entry.size() > 4 ? entry.substr(entry.size() - 4) : "";
            // The cast matters: tolower is undefined for negative values, which a plain char above
            // 127 may have.
            for (char& c : ext) c = (char)std::tolower((unsigned char)c);
            const char* target = ext == ".glo" ? "model" : ext == ".pth" ? "path" : ext == "bone" ? "skeleton"
                               : ext == ".bmp" ? "bmp" : ext == ".tga" ? "tga" : nullptr;
            if (!target) continue;
            put(target, "content_" + entry, bytes);
            // At most four entries over both archives, without models or BMPs, are also packed
            // into one small archive seed.
            if (small.size() < 4 && (ext == "bone" || ext == ".pth" || ext == ".tga")) small.push_back({entry, bytes});
        }
    }
    if (!small.empty()) put("archive", "content_small.mdf", archive(small));
}

}  // namespace

// Returns 2 for a missing argument; a failed write ends with 1 from inside the helpers. The
// fixtures go first, which also creates outDir for the later steps.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds OUT_DIR [CONTENT_DIR]\n");
        return 2;
    }
    outDir = argv[1];
    writeFixtureSeeds();
    if (argc > 2) writeContentSeeds(argv[2]);
    return 0;
}
