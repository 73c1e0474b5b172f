#include "fuzz_common.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

// The readers report every refused input with one line on stderr, which is
// unbuffered: a system call per line. A fuzzing run sends those lines to
// /dev/null (-close_fd_mask=2 or 3); there they are written in blocks
// instead. FUZZ_CHECK flushes before it aborts, and the sanitizers and
// libFuzzer write their reports on descriptors of their own. Run on one
// input to reproduce a finding, a target keeps stderr unbuffered.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; i++) {
        const char* arg = (*argv)[i];
        if (std::strcmp(arg, "-close_fd_mask=2") == 0 || std::strcmp(arg, "-close_fd_mask=3") == 0)
            std::setvbuf(stderr, nullptr, _IOFBF, 1 << 16);
    }
    return 0;
}

MemoryFile::MemoryFile(const char* label) {
    fd = memfd_create(label, MFD_CLOEXEC);
    if (fd < 0) {
        std::perror("fuzz: memfd_create");
        std::abort();
    }
    name = "/proc/self/fd/" + std::to_string(fd);
}

void MemoryFile::set(const uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(fd, data + done, size - done, (off_t)done);
        if (n <= 0) {
            std::perror("fuzz: writing a memory file");
            std::abort();
        }
        done += (size_t)n;
    }
    if (ftruncate(fd, (off_t)size) != 0) {
        std::perror("fuzz: sizing a memory file");
        std::abort();
    }
}

FILE* MemoryFile::rewound() {
    if (!file) {
        file = fdopen(dup(fd), "rb");
        FUZZ_CHECK(file != nullptr);
    }
    // A seek alone may keep the buffer when the position lies inside it (the
    // previous input's bytes); a flush drops it first.
    std::fflush(file);
    FUZZ_CHECK(std::fseek(file, 0, SEEK_SET) == 0);
    return file;
}

FILE* openMemory(const uint8_t* data, size_t size) {
    // A zero-sized stream is at its end from the start; fmemopen wants a
    // buffer even then.
    static uint8_t none = 0;
    FILE* f = fmemopen(size ? (void*)data : (void*)&none, size, "rb");
    FUZZ_CHECK(f != nullptr);
    return f;
}

void literalStream(std::vector<uint8_t>& out, const uint8_t* data, size_t size) {
    size_t at = out.size();
    out.resize(at + size + (size + 7) / 8);
    uint8_t* p = out.data() + at;
    for (size_t done = 0; done < size; done += 8) {
        size_t n = size - done < 8 ? size - done : 8;
        *p++ = 0xFF;
        std::memcpy(p, data + done, n);
        p += n;
    }
}

void oneEntryArchive(std::vector<uint8_t>& out, const char* entryName, const uint8_t* data, size_t size) {
    size_t nameLength = std::strlen(entryName);
    FUZZ_CHECK(nameLength <= 255);
    uint32_t offset = (uint32_t)(6 + 8 + 1 + nameLength);
    const uint8_t header[14] = {'M', 'D', 'F', '#', 1, 0,
                                (uint8_t)offset, (uint8_t)(offset >> 8), (uint8_t)(offset >> 16), (uint8_t)(offset >> 24),
                                (uint8_t)size, (uint8_t)(size >> 8), (uint8_t)(size >> 16), (uint8_t)(size >> 24)};
    out.assign(header, header + sizeof header);
    out.push_back((uint8_t)nameLength);
    out.insert(out.end(), entryName, entryName + nameLength);
    literalStream(out, data, size);
}
