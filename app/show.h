// The show as a step: its whole life as one object that a host drives.
//
// A host (the desktop program, the capture tool, the tests, a browser page)
// opens the show with its hooks, runs the loading sequence, then calls step()
// until it reports the end, and frees it. step() runs exactly one pass of the
// main loop and returns; it never waits. Where the loop is on time and must
// wait for the frame boundary before it renders, step() returns with
// `wait` set and the boundary in `wakeAt`: the host waits until then (the
// desktop busy-waits through waitUntil, the capture's virtual clock jumps,
// a browser returns to its frame callback) and calls step() again, which
// then renders. The sequence of updates, renders and skipped renders is that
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

    // Sets up the show on a scene table (hooks may be null). The time source
    // is the clock's (base/clock.h): a host replaces it there.
    void open(const SceneEntry* table, unsigned count, const ShellHooks* hooks);
    // One pass of the main loop; never waits.
    ShowStep step();
};
