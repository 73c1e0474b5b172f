// Whole-file reading and writing, and per-program temporary folders, for the
// tests: see files.h.
#include "support/files.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

// An unreadable file and a file of zero bytes both give an empty vector, so a caller cannot tell
// them apart from the result.
std::vector<uint8_t> readFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // An empty vector may have a null data pointer, so fwrite is skipped and opening with "wb"
    // alone leaves a zero-byte file.
    bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the test so that the file is closed even after a short write; buffered
    // bytes may reach the disk only here, so its failure counts as well.
    return std::fclose(f) == 0 && written;
}

std::string testTempDir(const char* prefix) {
    static std::map<std::string, std::string> made;
    // A new prefix inserts an empty string, which marks the folder as not yet made; filling it
    // through the reference is what later calls find.
    std::string& dir = made[prefix];
    if (dir.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "_XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        // mkdtemp replaces the X's in place and needs a terminated, writable buffer.
        name.push_back(0);
        if (!mkdtemp(name.data())) {
            // Never a shared folder instead: another run's files would mix with ours.
            std::fprintf(stderr, "cannot make a private folder %s: %s\n", pattern.c_str(), std::strerror(errno));
            std::exit(1);
        }
        dir = name.data();
    }
    return dir;
}
