// The application shell: the loading and shutdown sequences and the main
// loop over the scene table (scenes/scene_table.h).
//
// Main loop timing: each pass either handles one window event or runs one
// frame step. A frame step calls the current scene's update (exactly one
// framePeriod of scene time); if the step is on time it busy-waits for the
// frame boundary and renders, if it is late it skips the render; either way
// the schedule advances by exactly one period (a wait that ends late does not
// push it). Updates are never dropped, so scene time follows the wall clock
// and with it the music. Before each render the render stream of random
// numbers is set from the number of updates run (math/vec.h).
#pragma once

#include <cstdint>

#include "scenes/scene_table.h"  // the scene callback contract and the table

extern uint32_t sceneIndex;  // the current scene

// Observers of the loop, for the capture tool and tests. Any may be null.
struct ShellHooks {
    // After every update call: the scene it ran, and whether it returned true
    // (the first update of a newly started scene always reports false, its
    // result being ignored).
    void (*afterUpdate)(unsigned scene, bool finished);
    // Just before and just after every render call.
    void (*beforeRender)(unsigned scene);
    void (*afterRender)(unsigned scene);
};

// The loading sequence: the archives, every scene's load, the music started,
// then the "Loading Demo" caption fading out and a pause before scene 0.
void loadDemo();
void freeDemo();
// The same sequence in steps, as the host sequence runs it (host.h): after
// beginLoading(), call loadingStep() once timeNow() >= the wakeAt of the step
// before, until it reports the end. Each running step has drawn one frame or
// ended the fade; loadDemo() is exactly these steps with the waits.
struct LoadingStep {
    bool running;  // false: loading is over, the show can open
    float wakeAt;  // the next step is due at this time
};
void beginLoading();
LoadingStep loadingStep();

// The show itself (show.h) runs from the host sequence (host.h), which
// reads the clock, starts scene sceneIndex and plays until the last scene
// has finished, Escape is down or a quit event arrives.
//
// Smooth motion on the desktop: pictures at the display's refresh rate, each
// showing the state blended between the last two updates (show.h); the
// updates keep their schedule. Off by default (one picture per update); the
// setup dialog's "Smooth motion" check box and --smooth set it.
extern bool smoothMotion;
// With smoothMotion, after the window has opened: asks for swaps that wait
// for the display (adaptive where the GL offers it) and returns the picture
// rate, the display's refresh rate (60 when it does not say); 0 without.
unsigned startSmoothMotion();
