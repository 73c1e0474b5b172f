// The music loading path on any bytes: loadModule reads the file by name, so
// the input goes to a memory file first. A module that loads is played, stopped and
// freed; one render of a few milliseconds goes through the shared decoding
// path. Oracles: a refused file gives handle 0 and leaves every slot free
// (the next load still finds room); handles are never reused.
#include <vector>

#include "music/music.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFile file("fuzz.xm");
    static MusicModuleHandle lastHandle = 0;
    file.set(data, size);
    static bool refusalsChecked = false;
    if (!refusalsChecked) {  // once: no file, and a directory, which opens but does not read
        FUZZ_CHECK(loadModule("") == 0);
        FUZZ_CHECK(loadModule("/") == 0);
        refusalsChecked = true;
    }

    MusicModuleHandle module = loadModule(file.path());
    if (module != 0) {
        FUZZ_CHECK(module > lastHandle);
        lastHandle = module;
        MusicPlayHandle play = playModule(module, 1);
        FUZZ_CHECK(play != 0);
        FUZZ_CHECK(stopModule(play));
        FUZZ_CHECK(!stopModule(play));
        FUZZ_CHECK(freeModule(module));
        FUZZ_CHECK(!freeModule(module));

        MusicRenderer renderer;
        FUZZ_CHECK(renderer.open(file.path(), 8000, 200, false) == 0);
        std::vector<float> mix(2 * 64);
        int got = renderer.renderFloat(mix.data(), 64);
        FUZZ_CHECK(got >= 0 && got <= 64);
        for (float v : mix) FUZZ_CHECK(v >= -1.0f && v <= 1.0f);
    } else {
        MusicRenderer renderer;
        FUZZ_CHECK(renderer.open(file.path(), 8000, 200, false) != 0);
        FUZZ_CHECK(renderer.module == nullptr);
    }
    return 0;
}
