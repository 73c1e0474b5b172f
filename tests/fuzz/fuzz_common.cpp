#include "fuzz_common.h"

#include <dirent.h>
#include <unistd.h>

#include "archive/archive_writer.h"

namespace {

std::string scratch;

void removeScratch() {
    if (scratch.empty()) return;
    if (DIR* d = opendir(scratch.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") unlink((scratch + "/" + name).c_str());
        }
        closedir(d);
    }
    rmdir(scratch.c_str());
}

}  // namespace

const std::string& fuzzDir() {
    if (scratch.empty()) {
        const char* base = std::getenv("TMPDIR");
        if (!base || !*base) base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/ombrixal-fuzz-XXXXXX";
        if (!mkdtemp(&pattern[0])) {
            std::perror("fuzz: cannot make a scratch folder");
            std::abort();
        }
        scratch = pattern;
        std::atexit(removeScratch);
    }
    return scratch;
}

std::string fuzzPath(const char* name) { return fuzzDir() + "/" + name; }

void writeWhole(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && (size == 0 || std::fwrite(data, 1, size, f) == size);
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) {
        std::perror(path.c_str());
        std::abort();
    }
}

void writeOneEntryArchive(const std::string& path, const char* entryName, const uint8_t* data, size_t size) {
    ArchiveInput entry = {entryName, data, (uint32_t)size};
    if (writeArchive(path.c_str(), &entry, 1) != 0) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", path.c_str());
        std::abort();
    }
}
