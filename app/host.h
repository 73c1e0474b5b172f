// The host sequence: the program's whole life in three calls, the same for
// every host (the desktop program, the browser page, the capture tool, the
// tests).
//
//   hostInit     the window is open and its GL context current: the GL
//                start-up state, the clock started at UPDATES_PER_SECOND
//                (app/engine.h), the loading sequence begun (shell.h).
//   hostFrame    one step and back, never waiting: one loading step, or one
//                pass of the show (show.h) once loading is over. A step that
//                is due only later reports that, and a call before then does
//                nothing and reports it again.
//   hostCleanup  the shutdown sequence (freeDemo), the window closed; the
//                show's exit code.
//
// hostRun drives hostFrame through the platform's frame loop
// (platRunFrameLoop): the desktop calls it back to back and busy-waits on
// the clock (waitUntil, base/clock.h) to each due time, which a replacement
// clock (the capture's, the tests') turns into a jump. A browser page calls
// hostFrame from its own frame callback instead.
#pragma once

#include <cstdint>

#include "app/show.h"

struct HostSettings {
    const ShellHooks* hooks;  // observers of the show; may be null
    unsigned pictureRate;     // smooth motion at that many pictures a second; 0: one per update
    // Smooth motion at the display's refresh rate when the viewer asked for
    // it (smoothMotion, shell.h): the swaps wait for the display once the
    // show opens, and pictureRate is what the display gives.
    bool displayRate;
    bool picturesOnDemand;  // the host draws each picture itself (Show::renderNow)
};

enum HostPhase { HOST_IDLE, HOST_LOADING, HOST_SHOWING, HOST_ENDED };

struct Host {
    HostPhase phase;
    HostSettings settings;
    Show show;      // the show, once loading is over
    bool waiting;   // the next step is due at wakeAt
    float wakeAt;
};
extern Host host;

struct HostFrame {
    bool running;  // false: the show has ended; call hostCleanup
    bool wait;     // the next call is due once timeNow() >= wakeAt
    float wakeAt;
};

// The window is open and current. Starts the GL, the clock and loading.
void hostInit(const HostSettings& settings);
// Skips loading: the show on a scene table of the caller's, at once (the
// tests of the loop on made-up scenes; no GL start-up, the clock as the
// caller set it).
void hostOpenShow(const SceneEntry* table, unsigned count, const HostSettings& settings);
HostFrame hostFrame();
// The rest of the loading sequence at once, waiting on the clock as hostRun
// does (a host that checks what loading did before the show starts).
void hostLoad();
// hostFrame until the show ends, through platRunFrameLoop; the exit code.
int hostRun();
// The shutdown sequence and the window closed; the show's exit code.
int hostCleanup();
