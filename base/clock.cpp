/*
 * Turns counter ticks since initTimer into milliseconds, unless an installed replacement answers
 * timeNow and waitUntil instead. Before initTimer the resolution is zero, so real time stays at 0
 * and a wait for a positive target never ends.
 */
#include "base/clock.h"

#include <cstring>

#include "platform/platform.h"

FrameTimer frameTimer;
float framePeriod;
float renderBlend = 1.0f;

// The replacement clock, when one is installed (tests, capture).
static TimeSource replacementClock;
static bool replacementActive;

void initTimer(bool forceMillisecondCounter) {
    std::memset(&frameTimer, 0, sizeof frameTimer);
    int64_t frequency = 0;
    if (!forceMillisecondCounter && platCounterFrequency(&frequency) && frequency > 0) {
        frameTimer.frequency = frequency;
        frameTimer.perfStart = platCounter();
        frameTimer.perfAvailable = true;
        frameTimer.resolution = (float)(1.0 / (double)frequency);
    } else {
        frameTimer.perfAvailable = false;
        frameTimer.mmStart = platMilliseconds();
        frameTimer.resolution = 0.001f;
        frameTimer.frequency = 1000;
    }
}

static float realTimeNow() {
    if (frameTimer.perfAvailable) {
        int64_t elapsed = platCounter() - frameTimer.perfStart;
        return (float)((double)elapsed * (double)frameTimer.resolution * 1000.0);
    }
    // Unsigned subtraction: start 0xFFFFFFF0 and now 0x10 give 32 ticks, so 32 ms.
    uint32_t elapsed = platMilliseconds() - frameTimer.mmStart;  // absorbs one wrap
    return (float)((double)(uint64_t)elapsed * (double)frameTimer.resolution * 1000.0);
}

float timeNow() {
    if (replacementActive) return replacementClock.now(replacementClock.user);
    return realTimeNow();
}

// 30 fps gives about 33.33 ms.
void setFrameRate(float fps) { framePeriod = 1000.0f / fps; }

void waitUntil(float target) {
    if (replacementActive) {
        replacementClock.waitUntil(replacementClock.user, target);
        return;
    }
    // A target already past returns at once.
    while (realTimeNow() < target) {
    }
}

void setTimeSource(const TimeSource* source) {
    if (source) {
        // The struct is copied, so the caller's may go away, but what user points to must outlive
        // the replacement.
        replacementClock = *source;
        replacementActive = true;
    } else {
        // frameTimer is untouched, so real time resumes from the same start.
        replacementActive = false;
    }
}
