// The frame clock: the program's only time base.
//
// timeNow() is milliseconds since initTimer() as a 32-bit float, taken from
// the monotonic high-resolution counter, or from the millisecond counter when
// there is none. framePeriod is the length of one update in milliseconds
// (1000/30 for the whole run).
//
// Every wait in the program is a busy-wait through waitUntil(). A TimeSource
// can replace the clock as a whole: tests feed a fake clock, and the capture
// tool runs a virtual one in which every wait ends at once at its target.
#pragma once

#include <cstdint>

struct FrameTimer {
    int64_t frequency;    // counter ticks per second (1000 for the ms counter)
    float resolution;     // seconds per tick
    uint32_t mmStart;     // ms counter at start-up (fall-back path only)
    bool perfAvailable;   // the high-resolution counter is in use
    int64_t perfStart;    // high-resolution counter at start-up
};

extern FrameTimer frameTimer;   // the one clock, started by the host (app/host.h)
extern float framePeriod;       // milliseconds per update
// The picture a render draws between two updates: the share of the newest
// update in it, the rest being the update before (1, the only value without
// smoothing: the newest update as it is). The show sets it before each
// render; the scenes' renders read it, their updates never do.
extern float renderBlend;

// Starts the clock. With forceMillisecondCounter the fall-back path is used
// even when a high-resolution counter exists (tests).
void initTimer(bool forceMillisecondCounter = false);
float timeNow();
void setFrameRate(float fps);
// Busy-waits until timeNow() >= target.
void waitUntil(float target);

// A replacement clock. now() gives the time; waitUntil() must return only
// once now() >= target.
struct TimeSource {
    float (*now)(void* user);
    void (*waitUntil)(void* user, float target);
    void* user;
};
// Null restores the real clock.
void setTimeSource(const TimeSource* source);
