// ombrixal-music: composes the soundtrack and writes it as an XM module.
//
// Usage: ombrixal-music OUTPUT.XM
// The same bytes on every run: the synthesis is seeded, and nothing depends
// on the clock, the locale or the environment. Exit status 0 on success, 1
// when the song cannot be built, 2 on bad usage or when the file cannot be
// written (reported on stderr as `music: what failed: file`).
#include <cstdio>
#include <vector>

#include "song.h"
#include "xm_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.XM\n", argc > 0 ? argv[0] : "ombrixal-music");
        return 2;
    }
    XmModule module;
    std::vector<uint8_t> bytes;
    if (!buildSong(module) || !writeXm(module, bytes)) {
        std::fprintf(stderr, "music: cannot build the song: %s\n", argv[1]);
        return 1;
    }
    FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::fprintf(stderr, "music: cannot create: %s\n", argv[1]);
        return 2;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
        std::fprintf(stderr, "music: cannot write: %s\n", argv[1]);
        std::remove(argv[1]);
        return 2;
    }
    return 0;
}
