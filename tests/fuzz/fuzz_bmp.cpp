// readBmp from a capped LZSS stream and from a memory file (fuzz_image.h).
#include "fuzz_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzImage(data, size, readBmp, readBmp);
    return 0;
}
