// The show as a step: its whole life as one object that a host drives.
//
// The host sequence (host.h) opens the show with its hooks once loading is
// over, then calls step() until it reports the end, for every host (the
// desktop program, the capture tool, the tests, a browser page). step()
// runs exactly one pass of the main loop and returns; it never waits. Where
// the loop is on time and must wait for the frame boundary before it
// renders, step() returns with `wait` set and the boundary in `wakeAt`: the
// host waits until then (the desktop busy-waits through waitUntil, the
// capture's virtual clock jumps, a browser returns to its frame callback)
// and calls step() again, which then renders. The sequence of updates, renders and skipped renders is that
// of the loop described in shell.h, whatever the host.
//
// A host ends the show with requestStop (base/stop.h: after the current
// pass, as Escape does), never by writing keys.
#pragma once

#include <cstdint>

#include "app/shell.h"
#include "base/stop.h"  // how a host ends the show

struct ShowStep {
    bool running;  // false: the show has ended; see Show::exitCode
    bool wait;     // call step() again once timeNow() >= wakeAt (the render is due then)
    float wakeAt;
};

// Smooth motion: with a picture rate, the show draws pictures on a grid of
// that many a second from the loop's start, each at its fraction of the
// update period it falls in (renderBlend, base/clock.h): the picture of
// grid point k falls in period p when p < k x updates per second / rate
// <= p + 1, at the fraction that passes p. A picture whose time has gone
// by before it could be drawn is dropped, never an update; a period that
// is late as a whole draws none, as without smoothing. Updates, random
// streams and phases are the same with or without it: only the number of
// renders and their fractions change. Rate 0: one picture per update at
// its frame boundary.
struct Show {
    const SceneEntry* table;
    unsigned count;
    ShellHooks hooks;
    float nextFrameTime;  // the time at which the current frame period began
    uint32_t updates;     // update calls so far (both of a handover pass count)
    bool started;         // the current scene's start and the schedule are set
    bool renderDue;       // the pass waits for its frame boundary, then renders
    bool ended;
    int exitCode;         // that of the quit event, or of the stop request, or 0

    unsigned pictureRate;     // pictures per second; 0: one per update (set after open)
    uint64_t period;          // frame periods begun since the loop's start (the first is 0)
    uint64_t picture;         // the next grid point (the first is 1)
    uint64_t dropped;         // grid points passed without a picture, in periods that had pictures
    float pictureFraction;    // the fraction of the render under way, or of the last one
    // Pictures on demand (a host whose frames come at the display's own
    // rate, a browser's frame callback): step() runs updates and events but
    // never renders; the host calls renderNow() for each of its frames.
    bool picturesOnDemand;
    bool periodUpdated;       // on demand: the current period's update has run

    // Sets up the show on a scene table (hooks may be null). The time source
    // is the clock's (base/clock.h): a host replaces it there.
    void open(const SceneEntry* table, unsigned count, const ShellHooks* hooks);
    // One pass of the main loop; never waits.
    ShowStep step();
    // Pictures on demand: one picture of the current period at the fraction
    // of it that timeNow() has reached (the update as it is once the period
    // is over; nothing before the show's first update). False when nothing
    // was drawn. renderAt draws at a given fraction (tests).
    bool renderNow();
    bool renderAt(float fraction);

private:
    unsigned updateRate() const;
    float gridFraction(uint64_t k) const;  // of grid point k in the current period; > 1: a later one
    ShowStep nextPicture();
    void render(float fraction);
};
