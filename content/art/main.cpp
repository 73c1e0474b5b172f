// ombrixal-content: builds the production's content and writes the two
// archives.
//
//   ombrixal-content OUTDIR [--fonts DIR] [--loose DIR]
//
// Writes OUTDIR/gltexture.mdf (every image) and OUTDIR/globject.mdf (models,
// skeleton, paths), plus the setup dialog's picture and icon as
// OUTDIR/dialog_picture.bmp (150 x 200, 256 colours) and
// OUTDIR/dialog_icon.bmp (32 x 32, 16 colours), and the icon's art for the
// desktop as OUTDIR/icons/ombrixal-N.png at the icon theme's sizes N (16 to
// 256; 16 colours, the 32 one the dialog's icon). --loose also writes every
// entry as a plain file into DIR, for inspection. The output is the same,
// byte for byte, on every run.
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "content.h"
#include "dialog_art_gen.h"

namespace {

bool writeFile(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "content: cannot create: %s\n", path.c_str());
        return false;
    }
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) std::fprintf(stderr, "content: cannot write: %s\n", path.c_str());
    return ok;
}

bool writeMdf(const std::string& path, const std::vector<NamedBytes>& entries) {
    std::vector<ArchiveInput> inputs;
    for (const NamedBytes& e : entries)
        inputs.push_back(ArchiveInput{e.name.c_str(), e.bytes.data(), (uint32_t)e.bytes.size()});
    int rc = writeArchive(path.c_str(), inputs.data(), (int)inputs.size());
    if (rc != 0) std::fprintf(stderr, "content: cannot write archive: %s\n", path.c_str());
    return rc == 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string outDir, looseDir, fontDir = "/usr/share/fonts/truetype/dejavu";
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--fonts") == 0 && i + 1 < argc) fontDir = argv[++i];
        else if (std::strcmp(argv[i], "--loose") == 0 && i + 1 < argc) looseDir = argv[++i];
        else if (argv[i][0] != '-' && outDir.empty()) outDir = argv[i];
        else {
            std::fprintf(stderr, "usage: ombrixal-content OUTDIR [--fonts DIR] [--loose DIR]\n");
            return 2;
        }
    }
    if (outDir.empty()) {
        std::fprintf(stderr, "usage: ombrixal-content OUTDIR [--fonts DIR] [--loose DIR]\n");
        return 2;
    }

    ContentSet set;
    if (!makeFonts(set, fontDir)) return 1;
    makeSprites(set);
    makeEarth(set);
    makeLand(set);
    makeGrubnik(set);
    if (!makeTelephone(set, fontDir)) return 1;
    makeHero(set);
    makeArena(set);
    if (!makePortraits(set, fontDir)) return 1;

    std::vector<NamedBytes> textures, objects;
    serializeContent(set, textures, objects);
    if (!writeMdf(outDir + "/gltexture.mdf", textures)) return 1;
    if (!writeMdf(outDir + "/globject.mdf", objects)) return 1;

    Bytes picture, icon;
    makeDialogBitmaps(set, picture, icon);
    if (!writeFile(outDir + "/dialog_picture.bmp", picture)) return 1;
    if (!writeFile(outDir + "/dialog_icon.bmp", icon)) return 1;
    mkdir((outDir + "/icons").c_str(), 0777);
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        std::vector<uint8_t> indices;
        uint8_t palette[16][3];
        renderIconArt(set, size, indices, palette);
        Bytes png = writePng4(size, size, indices.data(), palette);
        if (png.empty() || !writeFile(outDir + "/icons/ombrixal-" + std::to_string(size) + ".png", png)) return 1;
    }

    if (!looseDir.empty()) {
        for (const NamedBytes& e : textures)
            if (!writeFile(looseDir + "/" + e.name, e.bytes)) return 1;
        for (const NamedBytes& e : objects)
            if (!writeFile(looseDir + "/" + e.name, e.bytes)) return 1;
    }
    return 0;
}
