// The whole production raises no GL error: ombrixal-capture --check-gl plays
// it from loading to the end of the last scene at a small size, calling
// glGetError after loading, after every update and after every render.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/command.h"

namespace {

// The tool's standard output and error together, and its exit status.
CommandRun runCapture(const std::string& args) {
    return runCommand(std::string("'") + OMBRIXAL_BIN_DIR + "/ombrixal-capture' " + args + " 2>&1");
}

TEST(CheckGl, WholeProductionRaisesNoGlError) {
    CommandRun r = runCapture(std::string("--check-gl --trace --size 64x48 --data '") + OMBRIXAL_CONTENT_DIR + "'");
    EXPECT_EQ(r.out.find("GL error"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0) << r.out;
    // It played to the end: the last scene finished.
    EXPECT_NE(r.out.find("scene 4 updates "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("total updates "), std::string::npos) << r.out;
}

}  // namespace
