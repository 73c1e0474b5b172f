// The whole production raises no GL error: ombrixal-capture --check-gl plays
// it from loading to the end of the last scene at a small size, calling
// glGetError after loading, after every update and after every render.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Result {
    int status = -1;
    std::string output;  // stdout and stderr together
};

Result runCapture(const std::string& args) {
    std::string command = std::string("'") + OMBRIXAL_BIN_DIR + "/ombrixal-capture' " + args + " 2>&1";
    Result r;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(CheckGl, WholeProductionRaisesNoGlError) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
    Result r = runCapture(std::string("--check-gl --trace --size 64x48 --data '") + OMBRIXAL_CONTENT_DIR + "'");
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
    // It played to the end: the last scene finished.
    EXPECT_NE(r.output.find("scene 4 updates "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("total updates "), std::string::npos) << r.output;
}

}  // namespace
