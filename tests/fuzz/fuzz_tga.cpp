// readTga from an archive entry's stream and from a loose file (fuzz_image.h).
#include "fuzz_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzImage(data, size, "fuzz.tga", readTga, readTga);
    return 0;
}
