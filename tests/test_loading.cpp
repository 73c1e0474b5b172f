// The loading and shutdown sequences on a fake clock: the caption frame, the
// 61-frame fade at 0.5 alpha per second, the 1250 ms pause, and a shutdown
// that leaves nothing open — with or without content.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "app/clock.h"
#include "app/music.h"
#include "app/shell.h"
#include "archive/archive.h"
#include "gfx/glstate.h"
#include "support/gl_context.h"

namespace {

float fakeTime;
float fakeNow(void*) { return fakeTime; }
void fakeWait(void*, float target) {
    if (fakeTime < target) fakeTime = target;
}

std::vector<float> swapTimes;
void countSwap() { swapTimes.push_back(fakeTime); }

TEST(Loading, CaptionFadesOver61FramesThenPauses) {
    ASSERT_TRUE(openTestGLContext(320, 240));
    TimeSource clock = {fakeNow, fakeWait, nullptr};
    fakeTime = 0.0f;
    setTimeSource(&clock);
    musicForceSilentOutput(true);
    initGL();
    setFrameRate(30.0f);
    swapTimes.clear();
    setSwapHook(countSwap);

    loadDemo();
    float end = fakeTime;

    setSwapHook(nullptr);
    // One caption frame while loading, then the 61 frames of the fade.
    ASSERT_EQ(swapTimes.size(), 62u);
    EXPECT_EQ(swapTimes[0], swapTimes[1]);
    for (size_t i = 2; i < swapTimes.size(); i++)
        EXPECT_NEAR(swapTimes[i] - swapTimes[i - 1], framePeriod, 1e-3f) << i;
    EXPECT_NEAR(end - swapTimes.back(), framePeriod + 1250.0f, 1e-2f);
    // The overlay was left, texturing and blending are off again, and the
    // blend function stays the caption's.
    GLint mode, dst;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_FALSE(isTexturingEnabled());
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    glGetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(activeTexturePack, &TexturePack);
    EXPECT_EQ(activeObjectPack, &ObjectPack);

    freeDemo();
    setTimeSource(nullptr);
    EXPECT_FALSE(TexturePack.isOpen());
    EXPECT_FALSE(ObjectPack.isOpen());
    EXPECT_STREQ(musicOutputName(), "");
}

}  // namespace
