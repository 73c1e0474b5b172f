// The OpenGL window, the setup dialog and the key state.
//
// openWindow runs the window's opening steps in order and reports the first
// failing one in an "ERROR" message box; closeWindow releases whatever was
// made, in reverse order, and is safe at any stage and more than once.
// The show draws into a picture of the chosen size, which the platform fits
// to the screen (desktop fullscreen, shape kept, black around it); only with
// WINDOW_SWITCH_MODE is the display's mode switched.
// windowProc is fed the platform's window events: size changes follow into
// the viewport and projection (there are none while a picture is shown: its
// size does not change), minimise and restore switch the display mode,
// close requests are swallowed (a desktop window's close box ends the run
// instead), keys go into `keys` by virtual-key code.
#pragma once

#include <cstdint>

#include "base/window_state.h"
#include "platform/platform.h"

// The window's state lives in the record windowState (base/window_state.h).

// 0 on success; -1 (the result of closeWindow with the step's message) on failure.
// width and height 0: the desktop's own size. samples: multisampled edges
// (0 or 1 for none).
int openWindow(const char* title, int width, int height, int bits, uint32_t flags, int samples = 0);
// 0, or -1 when a message was given (and shown in an "ERROR" box).
int closeWindow(const char* message);
// Handles one window event. Returns -1 when handling it closed the window
// (the fullscreen mode could not be re-entered), 0 otherwise.
int windowProc(const PlatEvent& ev);

// Flags the setup dialog opens the window with: WINDOW_FULLSCREEN (with
// WINDOW_SWITCH_MODE for ombrixal --switch-mode), or WINDOW_DESKTOP for
// ombrixal --window.
extern uint32_t dialogWindowFlags;
// Samples for the window the dialog opens (ombrixal --msaa N); -1: as the
// dialog's "Smooth edges" says.
extern int dialogSamples;

// The setup dialog: picks a mode and opens the window. 0 when the window is
// open, nonzero when the dialog was closed (or no display exists).
int runSetupDialog(const PlatDialogScript* script);
