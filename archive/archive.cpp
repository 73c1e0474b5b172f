// Archive reader and resource registry (layout in archive/archive.h).
//
// open reads the whole directory at once and checks it against the file's
// length: records and names must lie inside the file, and every entry's
// stream must start inside it (an empty entry may sit at its very end) and
// hold enough bytes to decode to the entry's size (LZSS turns k bytes into
// at most 9k). A directory that fails is refused like a file that is no
// archive. The stream handed out for an entry is capped at the entry's size,
// so no reader decodes into the bytes that follow it.
//
// Ownership: the archive owns the file, the names and the entry array; an
// entry's data belongs to the archive from loadEntry until close, which
// hands it to the free callback.
#include "archive/archive.h"

#include <cstring>
#include <new>

Archive ObjectPack;
Archive* activeObjectPack = nullptr;

void setActiveObjectPack(Archive* pack) { activeObjectPack = pack; }

namespace {

uint32_t getU32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

int lowerAscii(int c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

bool sameName(const char* a, const char* b) {
    for (;; a++, b++) {
        int ca = lowerAscii((unsigned char)*a), cb = lowerAscii((unsigned char)*b);
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

}  // namespace

Archive::Archive() : stream() {
    file = nullptr;
    entries = nullptr;
    count = 0;
    openEntryIndex = 0;
    loadFn = nullptr;
    freeFn = nullptr;
}

Archive::~Archive() { close(); }

int Archive::open(const char* fileName, bool preload, EntryLoadFn load, EntryFreeFn free) {
    return open(fileName ? std::fopen(fileName, "rb") : nullptr, fileName, preload, load, free);
}

int Archive::open(FILE* f, const char* name, bool preload, EntryLoadFn load, EntryFreeFn free) {
    close();
    if (!name) name = "(no name)";
    // The length of any seekable stream: its end, then back to its start.
    long end = -1;
    if (f && std::fseek(f, 0, SEEK_END) == 0) end = std::ftell(f);
    if (end < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        if (f) std::fclose(f);
        std::fprintf(stderr, "archive: cannot open: %s\n", name);
        return -1;
    }
    return openFile(f, (uint64_t)end, name, preload, load, free);
}

int Archive::openFile(FILE* f, uint64_t length, const char* fileName, bool preload, EntryLoadFn load,
                      EntryFreeFn free) {
    uint8_t header[6];
    unsigned n = 0;
    if (std::fread(header, 1, 6, f) == 6 && std::memcmp(header, "MDF#", 4) == 0)
        n = (unsigned)header[4] | ((unsigned)header[5] << 8);
    if (n == 0) {
        std::fclose(f);
        std::fprintf(stderr, "archive: not an archive: %s\n", fileName);
        return 1;
    }

    // The records must fit in the file before anything is made for them: a
    // count of up to 65535 in a six-byte file would otherwise cost a
    // megabyte and a half of entries only to be refused.
    if (6 + 8 * (uint64_t)n > length) {
        std::fclose(f);
        std::fprintf(stderr, "archive: corrupt directory: %s\n", fileName);
        return 1;
    }
    ArchiveEntry* list = new ArchiveEntry[n]();
    uint8_t* records = new uint8_t[8 * n];
    bool sound = std::fread(records, 1, 8 * n, f) == 8 * n;
    for (unsigned i = 0; sound && i < n; i++) {
        list[i].offset = getU32(records + 8 * i);
        list[i].size = getU32(records + 8 * i + 4);
    }
    delete[] records;
    for (unsigned i = 0; sound && i < n; i++) {
        int len = std::fgetc(f);
        char* name = new char[(len < 0 ? 0 : len) + 1];
        name[0] = 0;
        list[i].name = name;
        if (len < 0 || std::fread(name, 1, (size_t)len, f) != (size_t)len) {
            sound = false;
            break;
        }
        name[len] = 0;
    }
    for (unsigned i = 0; sound && i < n; i++) {
        uint64_t offset = list[i].offset, size = list[i].size;
        if (size == 0) {
            sound = offset <= length;
        } else {
            sound = offset < length && size <= 9 * (length - offset);
        }
    }
    if (!sound) {
        for (unsigned i = 0; i < n; i++) delete[] list[i].name;
        delete[] list;
        std::fclose(f);
        std::fprintf(stderr, "archive: corrupt directory: %s\n", fileName);
        return 1;
    }

    file = f;
    entries = list;
    count = (int32_t)n;
    openEntryIndex = -1;
    loadFn = load ? load : loadRawEntry;
    freeFn = free ? free : freeRawEntry;
    if (preload) {
        for (int i = 0; i < count; i++) loadEntry(i);
    }
    return 0;
}

void Archive::close() {
    if (!file) return;
    if (openEntryIndex != -1) closeEntry();
    for (int i = 0; i < count; i++) freeEntry(i);
    for (int i = 0; i < count; i++) delete[] entries[i].name;
    delete[] entries;
    std::fclose(file);
    stream.close();
    file = nullptr;
    entries = nullptr;
    count = 0;
    openEntryIndex = 0;
    loadFn = nullptr;
    freeFn = nullptr;
}

int Archive::find(const char* name) const {
    if (!file || !name) return -1;
    for (int i = 0; i < count; i++) {
        if (sameName(entries[i].name, name)) return i;
    }
    return -1;
}

LzssStream* Archive::openEntry(int index) {
    if (!file) return nullptr;
    if (openEntryIndex != -1) return index == openEntryIndex ? &stream : nullptr;
    if (index < 0 || index >= count) return nullptr;
    if (std::fseek(file, (long)entries[index].offset, SEEK_SET) != 0) return nullptr;
    if (stream.attach(file, 'r') != 0) return nullptr;
    stream.setReadLimit(entries[index].size);
    openEntryIndex = index;
    return &stream;
}

LzssStream* Archive::openEntryByName(const char* name) { return openEntry(find(name)); }

int Archive::closeEntry() {
    if (!file || openEntryIndex == -1) return 1;
    openEntryIndex = -1;
    stream.close();
    return 0;
}

void* Archive::loadEntry(int index) {
    if (!file || index < 0 || index >= count) return nullptr;
    ArchiveEntry* entry = &entries[index];
    if (entry->data) return entry->data;
    if (entry->size == 0) return nullptr;
    LzssStream* s = openEntry(index);
    if (!s) return nullptr;
    loadFn(entry, s);
    closeEntry();
    return entry->data;
}

void Archive::freeEntry(int index) {
    if (!file || index < 0 || index >= count) return;
    if (!entries[index].data) return;
    freeFn(&entries[index]);
    entries[index].data = nullptr;
}

// Whole entry as bytes; a short entry leaves zeros at the end rather than
// whatever the allocator handed out.
void loadRawEntry(ArchiveEntry* entry, LzssStream* stream) {
    uint8_t* bytes = new (std::nothrow) uint8_t[entry->size];
    if (!bytes) {
        std::fprintf(stderr, "archive: out of memory: %s\n", entry->name);
        return;
    }
    int got = stream->read(bytes, entry->size);
    if (got < 0) got = 0;
    if ((uint32_t)got < entry->size) std::memset(bytes + got, 0, entry->size - (uint32_t)got);
    entry->data = bytes;
}

void freeRawEntry(ArchiveEntry* entry) {
    delete[] (uint8_t*)entry->data;
    entry->data = nullptr;
}
