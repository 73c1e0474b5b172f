// The music's own module check on any bytes, without libopenmpt: the file
// road (readXmFile, by name, over a memory file) and the check on bytes
// (checkXmBytes). libopenmpt's loading and mixing have a target of their own
// (fuzz_music.cpp), which runs at the speed of libopenmpt under the
// sanitizers; this one runs at the speed of the check. Oracles:
//  - a name that does not open, or a directory, is refused as unreadable;
//  - the file road reads exactly the input and decides as the check does;
//  - a file refused for its first bytes stays refused whatever follows;
//  - a file that passes still passes with more bytes after it (everything
//    it declares is still there).
#include <cstring>
#include <vector>

#include "music/music_module.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFile file("fuzz-check.xm");
    static std::vector<unsigned char> bytes;
    static std::vector<unsigned char> longer;
    file.set(data, size);
    static bool refusalsChecked = false;
    if (!refusalsChecked) {  // once: files that cannot be read at all
        FUZZ_CHECK(readXmFile(nullptr, bytes) == -1 && bytes.empty());
        FUZZ_CHECK(readXmFile("", bytes) == -1 && bytes.empty());
        FUZZ_CHECK(readXmFile("/", bytes) == -1 && bytes.empty());  // opens, but reading fails
        refusalsChecked = true;
    }

    const char* failure = checkXmBytes(data, size);
    int status = readXmFile(file.path(), bytes);
    FUZZ_CHECK(status == (failure ? 1 : 0));
    FUZZ_CHECK(bytes.size() == size && (size == 0 || std::memcmp(bytes.data(), data, size) == 0));
    FUZZ_CHECK(checkXmBytes(data, size) == failure);  // no state kept between checks

    // The same bytes with 1 to 256 more after them (the first byte, repeated
    // as many times as it says).
    size_t extra = size > 0 ? 1 + data[0] : 1;
    longer.assign(data, data + size);
    longer.resize(size + extra, size > 0 ? data[0] : 0);
    const char* longerFailure = checkXmBytes(longer.data(), longer.size());
    if (!failure) FUZZ_CHECK(longerFailure == nullptr);
    if (failure && size >= 16 && std::strcmp(failure, "not an XM module") == 0) FUZZ_CHECK(longerFailure && std::strcmp(longerFailure, failure) == 0);
    return 0;
}
