// The mdf tool, run as a program: pack, list, extract and verify, and its
// refusals of bad input (never a crash).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "support/files.h"

namespace {

typedef std::vector<uint8_t> Bytes;

const std::string MDF = std::string(OMBRIXAL_BIN_DIR) + "/mdf";

std::string tempPath(const std::string& name) { return testTempDir("test_mdf") + "/" + name; }

// F_OK asks only whether the path exists, so it holds for directories as well as files and says
// nothing about permissions.
bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

struct ToolRun {
    int status;          // exit status; -1 if the tool died of a signal
    std::string output;  // standard output
};

// The arguments are pasted unquoted into a shell command, so a space separates two arguments and
// paths passed in must not contain one. Standard error is thrown away; tests judge by exit status
// and standard output.
ToolRun mdf(const std::string& args) {
    std::string cmd = MDF + " " + args + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    ToolRun r = {-1, ""};
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    // The output has been read to its end by now, so the tool cannot block on a full pipe while
    // pclose waits for it.
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

Bytes someBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    // About two bytes in three come from a repeating eight-letter text and the rest are random,
    // which gives a packer both repeats and literals. The output of mt19937 is fixed by the
    // standard, so a seed gives the same bytes on each run.
    for (size_t i = 0; i < n; i++) b[i] = (rng() % 3) ? (uint8_t)"grubnik "[i % 8] : (uint8_t)rng();
    return b;
}

class MdfTest : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so a tool that was not built
    // gives one clear message per test.
    void SetUp() override { ASSERT_TRUE(exists(MDF)) << MDF << " is missing: build the mdf target"; }
};

}  // namespace

TEST_F(MdfTest, PackListVerifyExtract) {
    std::string src = tempPath("src");
    // The result is ignored, so a directory that already exists does no harm.
    mkdir(src.c_str(), 0777);
    Bytes earth = someBytes(30000, 1), font = someBytes(700, 2);
    ASSERT_TRUE(writeFile(src + "/earth.glo", earth)) << src + "/earth.glo";
    ASSERT_TRUE(writeFile(src + "/Font2.TGA", font)) << src + "/Font2.TGA";
    ASSERT_TRUE(writeFile(src + "/empty.pth", Bytes())) << src + "/empty.pth";
    std::string arc = tempPath("packed.mdf");
    ASSERT_EQ(mdf("pack " + arc + " " + src + "/Font2.TGA " + src + "/earth.glo " + src + "/empty.pth").status, 0);

    // Directory: names in the order given, then the streams one after another.
    uint32_t first = 6 + 3 * 8 + (1 + 9) + (1 + 9) + (1 + 9);
    ToolRun l = mdf("list " + arc);
    EXPECT_EQ(l.status, 0);
    std::vector<std::string> lines;
    for (size_t at = 0; at < l.output.size();) {
        size_t nl = l.output.find('\n', at);
        lines.push_back(l.output.substr(at, nl - at));
        at = nl + 1;
    }
    ASSERT_EQ(lines.size(), 3u);
    // first is 6 + 24 + 30 = 60: the header, three 8-byte records, and three nine-letter names
    // with a length byte each. The first stream starts right behind them.
    EXPECT_EQ(lines[0], "Font2.TGA\t700\t" + std::to_string(first));
    // Only the name and size are compared, since this offset depends on how small the stream
    // before it was packed.
    EXPECT_EQ(lines[1].substr(0, 16), "earth.glo\t30000\t");
    EXPECT_EQ(lines[2].substr(0, 12), "empty.pth\t0\t");

    ToolRun v = mdf("verify " + arc);
    EXPECT_EQ(v.status, 0);
    EXPECT_NE(v.output.find("sound"), std::string::npos);

    std::string all = tempPath("all");
    EXPECT_EQ(mdf("extract " + arc + " -C " + all).status, 0);
    EXPECT_EQ(readFile(all + "/earth.glo"), earth);
    EXPECT_EQ(readFile(all + "/Font2.TGA"), font);
    // Existence is checked on its own: an entry of size 0 must still produce a file.
    EXPECT_TRUE(exists(all + "/empty.pth"));
    EXPECT_TRUE(readFile(all + "/empty.pth").empty());

    std::string some = tempPath("some");
    // The lookup ignores case, but the file on disk gets the name stored in the archive,
    // Font2.TGA.
    EXPECT_EQ(mdf("extract " + arc + " font2.tga -C " + some).status, 0) << "names found in any letter case";
    EXPECT_EQ(readFile(some + "/Font2.TGA"), font);
    EXPECT_FALSE(exists(some + "/earth.glo"));
    EXPECT_EQ(mdf("extract " + arc + " missing.glo -C " + some).status, 1);
}

TEST_F(MdfTest, RefusesBadCommandLinesAndInputs) {
    std::string arc = tempPath("refuse.mdf");
    ASSERT_TRUE(writeFile(tempPath("a.bin"), Bytes{1, 2, 3})) << tempPath("a.bin");
    mkdir(tempPath("d1").c_str(), 0777);
    mkdir(tempPath("d2").c_str(), 0777);
    // The two files differ only in their directory and in letter case. Both would become the same
    // entry name, so packing them together must fail.
    ASSERT_TRUE(writeFile(tempPath("d1/same.bin"), Bytes{1})) << tempPath("d1/same.bin");
    ASSERT_TRUE(writeFile(tempPath("d2/SAME.bin"), Bytes{2})) << tempPath("d2/SAME.bin");
    // Status 2 stands for a command line the tool cannot use, such as -C with no directory after
    // it. Status 1 stands for a well-formed command whose input is bad.
    struct Case {
        std::string args;
        int status;
    } cases[] = {
        {"", 2},
        {"frobnicate x", 2},
        {"pack " + arc, 2},
        {"list", 2},
        {"extract", 2},
        {"extract " + arc + " -C", 2},
        {"pack " + arc + " " + tempPath("missing.bin"), 1},
        {"pack " + arc + " " + tempPath("d1"), 1},
        {"pack " + arc + " " + tempPath("d1/same.bin") + " " + tempPath("d2/SAME.bin"), 1},
        {"list " + tempPath("a.bin"), 1},
        {"verify " + tempPath("a.bin"), 1},
        {"extract " + tempPath("a.bin"), 1},
        {"list " + tempPath("missing.mdf"), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(mdf(c.args).status, c.status) << c.args;
    EXPECT_FALSE(exists(arc)) << "no archive left behind by a failed pack";
}

TEST_F(MdfTest, ExtractNeverWritesOutsideTheDirectory) {
    std::string arc = tempPath("evil.mdf");
    // The pack command drops directories from names (src/Font2.TGA is listed as Font2.TGA), so
    // writeArchive is called directly to get names with path parts into an archive.
    ArchiveInput in[] = {{"../escaped.txt", "x", 1}, {"sub/inner.txt", "y", 1}, {"..", "z", 1},
                         {"", "w", 1},               {".", "v", 1},             {"good.txt", "ok", 2}};
    ASSERT_EQ(writeArchive(arc.c_str(), in, 6), 0);
    // The target lies one level down, so ../escaped.txt would land in jail, still within the
    // test's own directory, where it can be looked for.
    std::string out = tempPath("jail/inside");
    mkdir(tempPath("jail").c_str(), 0777);
    EXPECT_EQ(mdf("extract " + arc + " -C " + out).status, 1) << "unsafe names are refused";
    EXPECT_EQ(readFile(out + "/good.txt"), (Bytes{'o', 'k'})) << "safe entries still extracted";
    EXPECT_FALSE(exists(tempPath("jail/escaped.txt")));
    EXPECT_FALSE(exists(out + "/sub"));
    // Asking for the entry by name, in another letter case, must not get round the refusal.
    EXPECT_EQ(mdf("extract " + arc + " ../ESCAPED.TXT -C " + out).status, 1);
    EXPECT_FALSE(exists(tempPath("jail/escaped.txt")));
}

TEST_F(MdfTest, VerifyFindsDamagedEntries) {
    // Sound: one entry "a" holding "abab" (stream 0F 61 62 61 62 at 16).
    Bytes good = {'M', 'D', 'F', '#', 1, 0, 16, 0, 0, 0, 4, 0, 0, 0, 1, 'a', 0x0F, 'a', 'b', 'a', 'b'};
    struct Case {
        const char* what;
        int at;
        uint8_t value;
        int status;
    } cases[] = {
        {"sound", -1, 0, 0},
        {"entry decodes to fewer bytes than its size", 10, 12, 1},
        {"stream starts inside the directory", 6, 2, 1},
        {"offset past the end", 6, 90, 1},
    };
    for (const Case& c : cases) {
        Bytes b = good;
        // Only the low byte of the field changes: a 12 at byte 10 claims 12 bytes where the stream
        // yields 4, and a 90 at byte 6 points past the 21-byte file. An index of -1 leaves the
        // archive whole.
        if (c.at >= 0) b[c.at] = c.value;
        std::string path = tempPath("verify.mdf");
        ASSERT_TRUE(writeFile(path, b)) << path;
        EXPECT_EQ(mdf("verify " + path).status, c.status) << c.what;
    }
}

TEST_F(MdfTest, DamagedArchivesNeverCrashTheTool) {
    std::string arc = tempPath("whole.mdf");
    Bytes a = someBytes(3000, 5), b = someBytes(100, 6);
    ArchiveInput in[] = {{"a.glo", a.data(), 3000}, {"b.pth", b.data(), 100}};
    ASSERT_EQ(writeArchive(arc.c_str(), in, 2), 0);
    Bytes whole = readFile(arc);
    std::mt19937 rng(9);
    std::string path = tempPath("cut.mdf");
    // Cuts through the header, the directory, the names and the streams
    // (every cut point is covered in-process by the archive tests).
    for (size_t keep : {size_t(0), size_t(5), size_t(13), size_t(30), size_t(40), size_t(300), whole.size() - 1}) {
        Bytes part(whole.begin(), whole.begin() + keep);
        // Cuts of odd length get one byte changed as well, so some inputs are both short and
        // altered.
        if (keep % 2 && !part.empty()) part[rng() % part.size()] ^= 0x5A;
        ASSERT_TRUE(writeFile(path, part)) << path;
        int st = mdf("verify " + path).status;
        EXPECT_TRUE(st == 0 || st == 1) << keep;
        // The directory ends at 6 + 2 * 8 + 2 * (1 + 5) = 34 bytes. A shorter file cannot hold it
        // and must be refused; with longer ones either verdict is accepted, so long as the tool
        // exits normally.
        if (keep < 34) {
            EXPECT_EQ(st, 1) << "directory cut: " << keep;
        }
        st = mdf("extract " + path + " -C " + tempPath("cutout")).status;
        EXPECT_TRUE(st == 0 || st == 1) << keep;
    }
}
