// mdf: the resource archive tool.
//
//   mdf pack OUT.mdf FILE...             entries named by the files' base names, in order
//   mdf list A.mdf                       name, decoded size, offset: one line per entry
//   mdf extract A.mdf [NAME...] [-C DIR] all entries, or the named ones (any letter case)
//   mdf verify A.mdf                     decodes every entry; exit 0 only when all is sound
//   mdf --help, mdf --version
//
// It is an ordinary user of the engine: archives are written with
// writeArchive and read with Archive and its LzssStream, so what it accepts
// is what the demo accepts. Exit status: 0 success, 1 failure, 2 bad usage.
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_writer.h"

namespace {

// Returns the bad-usage status itself, so a command can write "return usage()" and pass 2 straight
// out through main.
int usage() {
    std::fprintf(stderr,
                 "usage: mdf pack OUT.mdf FILE...\n"
                 "       mdf list A.mdf\n"
                 "       mdf extract A.mdf [NAME...] [-C DIR]\n"
                 "       mdf verify A.mdf\n");
    return 2;
}

const char helpText[] =
    "usage: mdf COMMAND ARCHIVE [ARGUMENT...]\n"
    "Packs, lists, extracts and checks Ombrixal resource archives (.mdf).\n"
    "\n"
    "  pack OUT.mdf FILE...        write a new archive OUT.mdf (replacing it); the\n"
    "                              entries are named by the files' base names,\n"
    "                              in order\n"
    "  list A.mdf                  one line per entry: name, decoded size, offset\n"
    "  extract A.mdf [NAME...] [-C DIR]\n"
    "                              write every entry, or the named ones (any letter\n"
    "                              case), into DIR (default: the current folder)\n"
    "  verify A.mdf                decode every entry; exit 0 only when all is sound\n"
    "  --help                      show this help and exit\n"
    "  --version                   show the version and exit\n"
    "\n"
    "Exit status: 0 success, 1 failure, 2 bad usage.\n";

// The result points into path rather than to a copy, so it lives only as long as path does.
// "art/logo.png" gives "logo.png", and "art/" gives an empty string, which pack refuses.
const char* baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Folds only the letters A to Z, whatever the locale; other bytes must match exactly. The sizes
// are compared first, which keeps b[i] in range in the loop.
bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = (char)(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = (char)(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool readWholeFile(const char* path, std::vector<uint8_t>& out) {
    struct stat info;
    if (stat(path, &info) != 0) {
        std::fprintf(stderr, "mdf: cannot open: %s: %s\n", path, std::strerror(errno));
        return false;
    }
    // Checked before fopen, because opening a directory can succeed on some systems and opening a
    // pipe can block until a writer appears.
    if (!S_ISREG(info.st_mode)) {
        std::fprintf(stderr, "mdf: not a regular file: %s\n", path);
        return false;
    }
    // The limit of 2147483647 bytes also means that pack can narrow the size to uint32_t without
    // losing anything.
    if ((uint64_t)info.st_size > 0x7FFFFFFFu) {
        std::fprintf(stderr, "mdf: file too large for an archive entry: %s\n", path);
        return false;
    }
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "mdf: cannot open: %s: %s\n", path, std::strerror(errno));
        return false;
    }
    out.resize((size_t)info.st_size);
    // An empty file counts as read without calling fread, since the data pointer of an empty
    // vector may be null.
    bool ok = out.empty() || std::fread(out.data(), 1, out.size(), f) == out.size();
    std::fclose(f);
    if (!ok) std::fprintf(stderr, "mdf: cannot read: %s\n", path);
    return ok;
}

// Opens an archive with the directory only (nothing decoded).
bool openArchive(Archive& a, const char* path) {
    int r = a.open(path, false, nullptr, nullptr);
    if (r == -1) {
        std::fprintf(stderr, "mdf: cannot open archive: %s\n", path);
        return false;
    }
    if (r != 0) {
        std::fprintf(stderr, "mdf: not an archive, or its directory is damaged: %s\n", path);
        return false;
    }
    return true;
}

// Checks every name and loads every file into memory before writeArchive runs, so a bad argument
// or an unreadable input ends the command with OUT.mdf untouched. Here argv[0] is the output and
// the inputs start at argv[1].
int pack(int argc, char** argv) {
    if (argc < 2) return usage();
    const char* out = argv[0];
    int count = argc - 1;
    // The entry count is stored in two bytes of the archive header (see dataStart), so 65535 is
    // the largest that fits.
    if (count > 65535) {
        std::fprintf(stderr, "mdf: an archive holds at most 65535 entries, not %d\n", count);
        return 1;
    }
    std::vector<std::vector<uint8_t>> data(count);
    std::vector<std::string> names(count);
    for (int i = 0; i < count; i++) {
        const char* path = argv[1 + i];
        names[i] = baseName(path);
        // A name's length is stored in one byte, hence 255. The empty case comes from a path that
        // ends in a slash.
        if (names[i].empty() || names[i].size() > 255) {
            std::fprintf(stderr, "mdf: entry name must be 1 to 255 bytes: %s\n", path);
            return 1;
        }
        // Compares with each earlier name, so "a/Logo.png" and "b/logo.PNG" clash although their
        // folders differ. Two such entries could not be told apart by extract, which looks names
        // up in any letter case.
        for (int j = 0; j < i; j++) {
            if (sameNameIgnoringCase(names[i], names[j])) {
                std::fprintf(stderr, "mdf: two files would share the entry name %s: %s and %s\n", names[i].c_str(),
                             argv[1 + j], path);
                return 1;
            }
        }
        if (!readWholeFile(path, data[i])) return 1;
    }
    std::vector<ArchiveInput> inputs(count);
    // The inputs only borrow their pointers from names and data, so neither vector may change or
    // go away until writeArchive has returned.
    for (int i = 0; i < count; i++) inputs[i] = {names[i].c_str(), data[i].data(), (uint32_t)data[i].size()};
    if (writeArchive(out, inputs.data(), count) != 0) {
        std::fprintf(stderr, "mdf: cannot write archive: %s\n", out);
        return 1;
    }
    return 0;
}

int list(int argc, char** argv) {
    if (argc != 1) return usage();
    Archive a;
    if (!openArchive(a, argv[0])) return 1;
    for (int i = 0; i < a.count; i++)
        std::printf("%s\t%u\t%u\n", a.entries[i].name, (unsigned)a.entries[i].size, (unsigned)a.entries[i].offset);
    return 0;
}

// A name that is a plain file name inside the target directory.
bool safeName(const char* name) {
    // extract appends the name to the target directory, so "." and ".." would name a directory
    // instead of a file, and a separator would lead to another folder. The backslash is refused on
    // every platform, as some treat it as a separator.
    if (!name[0] || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    return !std::strchr(name, '/') && !std::strchr(name, '\\');
}

// Decodes entry i completely into out; false when it ends early.
bool decodeEntry(Archive& a, int i, std::vector<uint8_t>* out, uint32_t* produced) {
    // Each successful openEntry is paired with the closeEntry below; the early return needs none
    // because no stream was opened.
    LzssStream* s = a.openEntry(i);
    if (!s) {
        *produced = 0;
        return false;
    }
    uint32_t size = a.entries[i].size, done = 0;
    // With out given, the stream decodes straight into its buffer. With null, each read overwrites
    // chunk, so verify can check a large entry without holding it in memory.
    if (out) out->resize(size);
    uint8_t chunk[65536];
    while (done < size) {
        // Reads go in steps of at most 65536 bytes: an entry of 150000 takes 65536, 65536 and then
        // 18928. An entry of size 0 skips the loop and counts as complete.
        unsigned want = size - done < sizeof chunk ? size - done : (unsigned)sizeof chunk;
        int got = s->read(out ? out->data() + done : chunk, want);
        if (got <= 0) break;
        done += (uint32_t)got;
        // A short read is taken as the end of the data, so done stays below size and the result is
        // false.
        if ((unsigned)got < want) break;
    }
    a.closeEntry();
    *produced = done;
    return done == size;
}

// A missing name, a refused name or a failed entry sets failed and the loop goes on, so the other
// entries are still written and the exit status is 1.
int extract(int argc, char** argv) {
    if (argc < 1) return usage();
    const char* archivePath = argv[0];
    std::string dir = ".";
    std::vector<const char*> wanted;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "-C") == 0) {
            // Arguments are parsed before anything is opened or created, so a -C without its
            // directory has no side effects. If -C is repeated, the last one wins.
            if (i + 1 >= argc) return usage();
            dir = argv[++i];
        } else {
            wanted.push_back(argv[i]);
        }
    }
    Archive a;
    if (!openArchive(a, archivePath)) return 1;
    // Runs after the archive has opened, so a bad archive leaves no new directory behind. mkdir
    // makes one level only: for "a/b", "a" must already exist.
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "mdf: cannot create directory: %s: %s\n", dir.c_str(), std::strerror(errno));
        return 1;
    }

    bool failed = false;
    std::vector<int> indices;
    if (wanted.empty()) {
        for (int i = 0; i < a.count; i++) indices.push_back(i);
    }
    for (const char* name : wanted) {
        int i = a.find(name);
        if (i < 0) {
            std::fprintf(stderr, "mdf: no entry named %s in %s\n", name, archivePath);
            failed = true;
        } else {
            indices.push_back(i);
        }
    }
    std::vector<uint8_t> bytes;
    for (int i : indices) {
        const char* name = a.entries[i].name;
        if (!safeName(name)) {
            std::fprintf(stderr, "mdf: refusing entry name that is not a plain file name: \"%s\"\n", name);
            failed = true;
            continue;
        }
        uint32_t produced = 0;
        // Decoding finishes before the output file is opened, so a damaged entry does not truncate
        // an existing file of that name.
        if (!decodeEntry(a, i, &bytes, &produced)) {
            std::fprintf(stderr, "mdf: entry %s decodes to only %u of %u bytes\n", name, (unsigned)produced,
                         (unsigned)a.entries[i].size);
            failed = true;
            continue;
        }
        std::string path = dir + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        bool ok = f && (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
        // fwrite may only fill a buffer, so a full disk can first show up when fclose flushes it.
        if (f && std::fclose(f) != 0) ok = false;
        if (!ok) {
            std::fprintf(stderr, "mdf: cannot write: %s\n", path.c_str());
            failed = true;
        }
    }
    return failed ? 1 : 0;
}

// End of the name table, read from the file itself (names may hold zeros).
long dataStart(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return -1;
    uint8_t header[6];
    long at = -1;
    if (std::fread(header, 1, 6, f) == 6) {
        // The count is little-endian: bytes 2 and 1 give 2 + 256 = 258 entries.
        unsigned n = header[4] | (header[5] << 8);
        // Skips the 6-byte header and 8 bytes per entry to reach the names, each a length byte
        // followed by its text. For two entries named "a.txt" and "logo.png" that is 6 + 16 = 22,
        // then 22 + 6 = 28, then 28 + 9 = 37.
        at = 6 + 8 * (long)n;
        if (std::fseek(f, at, SEEK_SET) == 0) {
            for (unsigned i = 0; i < n && at >= 0; i++) {
                int len = std::fgetc(f);
                if (len < 0 || std::fseek(f, len, SEEK_CUR) != 0) at = -1;
                else at += 1 + len;
            }
        }
    }
    std::fclose(f);
    return at;
}

int verify(int argc, char** argv) {
    if (argc != 1) return usage();
    const char* path = argv[0];
    Archive a;
    if (!openArchive(a, path)) return 1;
    long start = dataStart(path);
    int bad = 0;
    uint64_t total = 0;
    for (int i = 0; i < a.count; i++) {
        const ArchiveEntry& e = a.entries[i];
        // Empty entries are exempt, as they have no data that could overlap the directory.
        if (e.size > 0 && (long)e.offset < start) {
            std::fprintf(stderr, "mdf: %s: entry %d (%s) starts inside the directory, at %u\n", path, i, e.name,
                         (unsigned)e.offset);
            // Each damaged entry is counted once and the loop goes on, so one run reports them
            // all.
            bad++;
            continue;
        }
        uint32_t produced = 0;
        if (!decodeEntry(a, i, nullptr, &produced)) {
            std::fprintf(stderr, "mdf: %s: entry %d (%s) runs past the end of the file: %u of %u bytes decoded\n",
                         path, i, e.name, (unsigned)produced, (unsigned)e.size);
            bad++;
            continue;
        }
        total += e.size;
    }
    if (bad) {
        std::fprintf(stderr, "mdf: %s: %d of %d entries damaged\n", path, bad, (int)a.count);
        return 1;
    }
    std::printf("%s: %d entries, %llu bytes, sound\n", path, (int)a.count, (unsigned long long)total);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string command = argv[1];
    if (command == "--help" || command == "-h") return std::fputs(helpText, stdout), 0;
    if (command == "--version") return std::printf("mdf %s\n", OMBRIXAL_VERSION), 0;
    // Comes after the known options, so only unrecognised ones get here. An empty command is no
    // problem: command[0] is then the terminating zero, and it ends up as an unknown command.
    if (command[0] == '-') {
        std::fprintf(stderr, "mdf: unknown option: %s (see mdf --help)\n", argv[1]);
        return 2;
    }
    // Drops the program and command names, so in each command argv[0] is the archive path and argc
    // counts from there.
    if (command == "pack") return pack(argc - 2, argv + 2);
    if (command == "list") return list(argc - 2, argv + 2);
    if (command == "extract") return extract(argc - 2, argv + 2);
    if (command == "verify") return verify(argc - 2, argv + 2);
    std::fprintf(stderr, "mdf: unknown command: %s (see mdf --help)\n", argv[1]);
    return 2;
}
