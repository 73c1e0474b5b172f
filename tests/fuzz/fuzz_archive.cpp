// Archive::open on any bytes, then every entry: find by its name, openEntry,
// reading it in pieces to the end, closeEntry; loadEntry with the raw
// callbacks. Oracles: find gives the first entry of that name; one entry at a
// time; a stream never hands out more than the entry's size; loadEntry's
// buffer is what the stream gave, zero-padded; close leaves nothing behind.
#include <cstring>
#include <vector>

#include "archive/archive.h"
#include "fuzz_common.h"

namespace {

bool sameNameIgnoringCase(const char* a, const char* b) {
    for (;; a++, b++) {
        int ca = (unsigned char)*a, cb = (unsigned char)*b;
        if (ca >= 'A' && ca <= 'Z') ca += 32;
        if (cb >= 'A' && cb <= 'Z') cb += 32;
        if (ca != cb) return false;
        if (!ca) return true;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The by-name road: a file that cannot be opened is refused cleanly.
    Archive archive;
    FUZZ_CHECK(archive.open("", false, nullptr, nullptr) == -1 && !archive.isOpen());
    FUZZ_CHECK(archive.open((const char*)nullptr, false, nullptr, nullptr) == -1 && !archive.isOpen());
    int result = archive.open(openMemory(data, size), "archive", false, nullptr, nullptr);
    FUZZ_CHECK(result == 0 || result == 1);
    if (result != 0) {
        FUZZ_CHECK(!archive.isOpen() && archive.entries == nullptr && archive.count == 0);
        return 0;
    }
    FUZZ_CHECK(archive.count >= 1 && archive.openEntryIndex == -1);

    std::vector<uint8_t> bytes;
    uint8_t piece[97];
    for (int i = 0; i < archive.count; i++) {
        const ArchiveEntry& entry = archive.entries[i];
        int found = archive.find(entry.name);
        FUZZ_CHECK(found >= 0 && found <= i);
        for (int j = 0; j < found; j++) FUZZ_CHECK(!sameNameIgnoringCase(archive.entries[j].name, entry.name));

        LzssStream* s = archive.openEntry(i);
        FUZZ_CHECK(s != nullptr);  // every stream starts inside the file
        FUZZ_CHECK(archive.openEntryIndex == i);
        FUZZ_CHECK(archive.openEntry(i) == s);
        if (archive.count > 1) FUZZ_CHECK(archive.openEntry((i + 1) % archive.count) == nullptr);

        bytes.clear();
        unsigned n = 1 + (unsigned)(i % 97);
        for (;;) {
            int got = s->read(piece, n);
            FUZZ_CHECK(got >= 0 && (unsigned)got <= n);
            bytes.insert(bytes.end(), piece, piece + got);
            if ((unsigned)got < n) break;
            n = n % 97 + 1;
        }
        FUZZ_CHECK(bytes.size() <= entry.size);
        FUZZ_CHECK(s->getByte() == -1);
        FUZZ_CHECK(archive.closeEntry() == 0);
        FUZZ_CHECK(archive.closeEntry() == 1);

        // The same entry through the load callback: the same bytes, zeros after.
        void* loaded = archive.loadEntry(i);
        if (entry.size == 0) {
            FUZZ_CHECK(loaded == nullptr);
        } else {
            FUZZ_CHECK(loaded != nullptr && loaded == entry.data);
            const uint8_t* p = (const uint8_t*)loaded;
            FUZZ_CHECK(bytes.empty() || std::memcmp(p, bytes.data(), bytes.size()) == 0);
            for (size_t k = bytes.size(); k < entry.size; k++) FUZZ_CHECK(p[k] == 0);
            FUZZ_CHECK(archive.loadEntry(i) == loaded);  // loaded once
        }
        FUZZ_CHECK(archive.openEntryIndex == -1);
    }
    FUZZ_CHECK(archive.find("\x01no such entry\x02") == -1 ||
               sameNameIgnoringCase(archive.entries[archive.find("\x01no such entry\x02")].name,
                                    "\x01no such entry\x02"));
    // Closing with an entry still in use gives that entry back first.
    LzssStream* first = archive.openEntryByName(archive.entries[0].name);
    FUZZ_CHECK(first != nullptr && archive.openEntryIndex == 0);
    archive.close();
    FUZZ_CHECK(!archive.isOpen() && archive.entries == nullptr && archive.count == 0);
    return 0;
}
