/*
 * Builds model and point-list files in memory and writes them to a private folder that is deleted
 * at exit. The two builders append fields in file order through the small put functions, which fix
 * the byte order and field widths. Counts are taken from the vectors, while indices and the magic
 * go out unchecked, so a test can also make files that are inconsistent. The folder is made on
 * first use, and its path is kept for the rest of the process.
 */
#include "support/model_fixtures.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

void putBytes(std::vector<uint8_t>& out, const void* data, size_t n) {
    const uint8_t* p = (const uint8_t*)data;
    out.insert(out.end(), p, p + n);
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    // Lowest byte first whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
    for (int i = 0; i < 4; i++) out.push_back((uint8_t)(v >> (8 * i)));
}

void putI32(std::vector<uint8_t>& out, int32_t v) { putU32(out, (uint32_t)v); }

void putF32(std::vector<uint8_t>& out, float f) {
    uint32_t u;
    // Copies the bit pattern instead of converting the value: 1.0f is 0x3F800000 and goes out as
    // 00 00 80 3F.
    std::memcpy(&u, &f, 4);
    putU32(out, u);
}

void putName(std::vector<uint8_t>& out, const std::string& s) {
    char field[32] = {0};
    // At most 31 characters are copied, so the zeroed field keeps a terminator; a longer name is
    // cut and a shorter one is padded with zeros.
    std::strncpy(field, s.c_str(), 31);
    putBytes(out, field, 32);
}

void putColor(std::vector<uint8_t>& out, const Color4& c) {
    putF32(out, c.r);
    putF32(out, c.g);
    putF32(out, c.b);
    putF32(out, c.a);
}

void putVec3(std::vector<uint8_t>& out, const Vec3& v) {
    putF32(out, v.x);
    putF32(out, v.y);
    putF32(out, v.z);
}

}  // namespace

GloFace gloFace(int32_t a, int32_t b, int32_t c) {
    GloFace f;
    f.v[0] = f.t[0] = f.c[0] = a;
    f.v[1] = f.t[1] = f.c[1] = b;
    f.v[2] = f.t[2] = f.c[2] = c;
    return f;
}

// Sizes in bytes: 44 for the header, 132 per material, 64 per object before its arrays, then 12
// per vertex, 8 per texture coordinate, 16 per colour and 36 per face. One material and one object
// with three vertices and one face make 44 + 132 + 64 + 36 + 36 = 312.
std::vector<uint8_t> buildGlo(const std::vector<GloMaterial>& materials, const std::vector<GloObject>& objects,
                              const char* magic, const char* modelName) {
    std::vector<uint8_t> out;
    // Exactly four bytes are read from magic, so it must point to at least that many.
    putBytes(out, magic, 4);
    putName(out, modelName);
    putU32(out, (uint32_t)materials.size());
    putU32(out, (uint32_t)objects.size());
    for (const GloMaterial& m : materials) {
        putName(out, m.name);
        putName(out, m.texture);
        putColor(out, m.ambient);
        putColor(out, m.diffuse);
        putColor(out, m.specular);
        putColor(out, m.emission);
        putF32(out, m.shininess);
    }
    for (const GloObject& o : objects) {
        putName(out, o.name);
        putVec3(out, o.position);
        putI32(out, o.material);
        putU32(out, (uint32_t)o.vertices.size());
        putU32(out, (uint32_t)o.texCoords.size());
        putU32(out, (uint32_t)o.colors.size());
        putU32(out, (uint32_t)o.faces.size());
        for (const Vec3& v : o.vertices) putVec3(out, v);
        for (const Vec2& t : o.texCoords) {
            putF32(out, t.x);
            putF32(out, t.y);
        }
        for (const Color4& c : o.colors) putColor(out, c);
        for (const GloFace& f : o.faces) {
            // The three vertex indices come first, then the three texture-coordinate indices, then
            // the three colour indices; they are not interleaved by corner.
            for (int k = 0; k < 3; k++) putI32(out, f.v[k]);
            for (int k = 0; k < 3; k++) putI32(out, f.t[k]);
            for (int k = 0; k < 3; k++) putI32(out, f.c[k]);
        }
    }
    return out;
}

std::vector<uint8_t> buildPointLists(const std::vector<std::vector<Vec3>>& lists) {
    std::vector<uint8_t> out;
    putU32(out, (uint32_t)lists.size());
    for (const std::vector<Vec3>& l : lists) {
        putU32(out, (uint32_t)l.size());
        for (const Vec3& p : l) putVec3(out, p);
    }
    return out;
}

const std::string& fixtureDir() {
    static std::string dir;
    if (dir.empty()) {
        // Memory-backed when there is such a folder: fixtures are small and many.
        const char* tmp = std::getenv("TMPDIR");
        std::string base = tmp && *tmp ? tmp : "/tmp";
        std::error_code ec;
        // A TMPDIR that is set and not empty takes precedence. The error_code overload reports a
        // failed check as false instead of throwing, which leaves /tmp in use.
        if (!(tmp && *tmp) && std::filesystem::is_directory("/dev/shm", ec)) base = "/dev/shm";
        std::string pattern = base + "/ombrixal-fixtures-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        if (mkdtemp(buf.data())) {
            dir = buf.data();
            // Registered after the static string was constructed, so at exit it runs before that
            // string is destroyed. By then dir is set, and the call inside only returns it.
            std::atexit([] { std::filesystem::remove_all(fixtureDir()); });
        } else {
            // Never a shared folder instead: another run's fixtures would mix with ours.
            std::fprintf(stderr, "cannot make a private folder %s: %s\n", pattern.c_str(), std::strerror(errno));
            std::exit(1);
        }
    }
    return dir;
}

// Writing a name again replaces the earlier fixture. No subfolders are made, so name should be a
// plain file name.
std::string writeFixture(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = fixtureDir() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}
