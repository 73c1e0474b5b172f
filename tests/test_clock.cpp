// The frame clock: frame period, both counter paths, the replacement clock.
// The real clock is checked against the system's monotonic clock read around
// it, never against a fixed allowance: a loaded machine may stop the test
// between any two lines.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "app/engine.h"
#include "base/clock.h"

namespace {

typedef std::chrono::steady_clock SteadyClock;

double millisecondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

// The clock and the monotonic clock may differ by their rates (a slewed
// clock: under a thousandth) and by timeNow()'s rounding.
const double TICK_SLACK_MS = 1.0;

TEST(Clock, FramePeriodIsTheFloatNearestAThirtieth) {
    setFrameRate(UPDATES_PER_SECOND);
    EXPECT_EQ(framePeriod, 33.333332f);
    EXPECT_NE(framePeriod, 33.0f);
}

// Milliseconds: a wait of 20 ms on the clock takes at least 20 ms of the
// monotonic clock, and the clock never shows more time than has passed since
// it started.
TEST(Clock, HighResolutionCounterAdvances) {
    SteadyClock::time_point before = SteadyClock::now();
    initTimer();
    EXPECT_TRUE(frameTimer.perfAvailable);
    EXPECT_GT(frameTimer.frequency, 1000);
    EXPECT_FLOAT_EQ(frameTimer.resolution, (float)(1.0 / (double)frameTimer.frequency));
    float a = timeNow();
    SteadyClock::time_point waitStart = SteadyClock::now();
    waitUntil(a + 20.0f);
    double waited = millisecondsSince(waitStart);
    float b = timeNow();
    double sinceStart = millisecondsSince(before);
    EXPECT_GE(b, a + 20.0f);
    EXPECT_GE(waited, 20.0 * 0.999 - TICK_SLACK_MS);
    EXPECT_LE(b, sinceStart * 1.001 + TICK_SLACK_MS);
}

TEST(Clock, MillisecondFallbackAdvancesInWholeMilliseconds) {
    setFrameRate(UPDATES_PER_SECOND);
    float period = framePeriod;
    initTimer(true);
    EXPECT_FALSE(frameTimer.perfAvailable);
    EXPECT_EQ(frameTimer.frequency, 1000);
    EXPECT_FLOAT_EQ(frameTimer.resolution, 0.001f);
    float start = timeNow();
    SteadyClock::time_point waitStart = SteadyClock::now();
    waitUntil(start + 15.0f);
    double waited = millisecondsSince(waitStart);
    float t = timeNow();
    EXPECT_GE(t, start + 15.0f);
    // Whole milliseconds: a wait of 15 may end up to one early.
    EXPECT_GE(waited, 15.0 * 0.999 - 1.0 - TICK_SLACK_MS);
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
    // Back on the real clock, restarted: it shows no more than the time
    // since the restart, whatever the fake clock said.
    setTimeSource(nullptr);
    SteadyClock::time_point before = SteadyClock::now();
    initTimer();
    float now = timeNow();
    EXPECT_LE(now, millisecondsSince(before) * 1.001 + TICK_SLACK_MS);
    EXPECT_GE(now, 0.0f);
}

}  // namespace
