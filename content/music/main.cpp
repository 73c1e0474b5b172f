// ombrixal-music: composes the soundtrack on the production's cue sheet and
// writes it as an XM module.
//
// Usage: ombrixal-music CUES.TXT OUTPUT.XM
// The same bytes on every run: the synthesis is seeded, and nothing depends
// on the clock, the locale or the environment. Exit status 0 on success, 1
// when the cue sheet is not valid or the song cannot be built on it, 2 on bad
// usage or when a file cannot be read or written (reported on stderr as
// `music: what failed: file`).
#include <cstdio>
#include <vector>

#include "cues.h"
#include "song.h"
#include "xm_writer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CUES.TXT OUTPUT.XM\n", argc > 0 ? argv[0] : "ombrixal-music");
        return 2;
    }
    CueSheet cues;
    int loaded = loadCueSheet(argv[1], cues);
    if (loaded != 0) return loaded < 0 ? 2 : 1;
    XmModule module;
    std::vector<uint8_t> bytes;
    if (!buildSong(cues, module) || !writeXm(module, bytes)) {
        std::fprintf(stderr, "music: cannot build the song on the cue sheet: %s\n", argv[1]);
        return 1;
    }
    FILE* f = std::fopen(argv[2], "wb");
    if (!f) {
        std::fprintf(stderr, "music: cannot create: %s\n", argv[2]);
        return 2;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
        std::fprintf(stderr, "music: cannot write: %s\n", argv[2]);
        std::remove(argv[2]);
        return 2;
    }
    return 0;
}
