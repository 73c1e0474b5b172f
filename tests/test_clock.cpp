// The frame clock: frame period, both counter paths, the replacement clock.
#include <gtest/gtest.h>

#include <cmath>

#include "base/clock.h"

namespace {

TEST(Clock, FramePeriodIsTheFloatNearestAThirtieth) {
    setFrameRate(30.0f);
    EXPECT_EQ(framePeriod, 1000.0f / 30.0f);
    EXPECT_FLOAT_EQ(framePeriod, 33.333332f);
    EXPECT_NE(framePeriod, 33.0f);
}

TEST(Clock, HighResolutionCounterAdvances) {
    initTimer();
    EXPECT_TRUE(frameTimer.perfAvailable);
    EXPECT_GT(frameTimer.frequency, 1000);
    EXPECT_FLOAT_EQ(frameTimer.resolution, (float)(1.0 / (double)frameTimer.frequency));
    float a = timeNow();
    waitUntil(a + 20.0f);
    float b = timeNow();
    EXPECT_GE(b, a + 20.0f);
    EXPECT_LT(b, a + 500.0f);
}

TEST(Clock, MillisecondFallbackAdvancesInWholeMilliseconds) {
    setFrameRate(30.0f);
    float period = framePeriod;
    initTimer(true);
    EXPECT_FALSE(frameTimer.perfAvailable);
    EXPECT_EQ(frameTimer.frequency, 1000);
    EXPECT_FLOAT_EQ(frameTimer.resolution, 0.001f);
    float start = timeNow();
    waitUntil(start + 15.0f);
    float t = timeNow();
    EXPECT_GE(t, start + 15.0f);
    // Whole milliseconds, up to the float rounding of 0.001 * 1000.
    EXPECT_NEAR(t, std::round(t), 1e-3f);
    EXPECT_EQ(framePeriod, period);
}

struct FakeClock {
    float t;
    int waits;
};

float fakeNow(void* user) { return static_cast<FakeClock*>(user)->t; }
void fakeWait(void* user, float target) {
    FakeClock* c = static_cast<FakeClock*>(user);
    if (c->t < target) c->t = target;
    c->waits++;
}

TEST(Clock, ReplacementClockTakesOverTimeAndWaits) {
    FakeClock fake = {100.0f, 0};
    TimeSource source = {fakeNow, fakeWait, &fake};
    setTimeSource(&source);
    EXPECT_EQ(timeNow(), 100.0f);
    waitUntil(250.0f);
    EXPECT_EQ(timeNow(), 250.0f);
    EXPECT_EQ(fake.waits, 1);
    setTimeSource(nullptr);
    initTimer();
    EXPECT_LT(timeNow(), 100.0f);
}

}  // namespace
