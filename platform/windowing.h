// Which windowing system the desktop port talks to (platform-internal): the
// setup dialog (GTK) and the show's window (SDL) always use the same one.
//
// An explicit choice wins: SDL_VIDEODRIVER, then GDK_BACKEND (each naming
// x11 or wayland). Otherwise a Wayland session (WAYLAND_DISPLAY set) is
// spoken to natively, even where Xwayland offers DISPLAY too; X11 otherwise.
#pragma once

// "wayland", "x11", or null when neither an explicit choice nor a display
// says which (the libraries then try their own defaults).
const char* platWindowingSystem();
