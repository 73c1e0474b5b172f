// The platform seam. Everything the program needs from the operating system
// goes through this header; platform_sdl.cpp (SDL2) and dialog_gtk.cpp (GTK 3)
// supply it on Linux. Nothing outside platform/ includes SDL or GTK.
//
// A port supplies:
//  - the steps of opening the OpenGL window, one call per step, so the shell
//    can report each failing step with its own text (platWindow*),
//  - a window event queue that can be peeked without removing (platPeekEvent,
//    platNextEvent) and a distinct quit event (platPostQuit),
//  - buffer swap, cursor hiding, screen-saver inhibition, display-mode
//    switching on minimise and restore,
//  - a message box (replaceable through platSetMessageHook for tests),
//  - a monotonic high-resolution counter and a millisecond counter,
//  - the modal setup dialog (platRunSetupDialog).
// Audio output has its own seam, platform/audio.h.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Window -----------------------------------------------------------

enum {
    PLAT_FULLSCREEN  = 0x01,  // cover the screen at the desktop's own mode
    PLAT_HIDDEN      = 0x02,  // never show the window (tests, capture)
    PLAT_ALPHA       = 0x04,  // an 8-bit alpha channel in the frame buffer
    PLAT_ES2         = 0x08,  // an OpenGL ES 2.0 (or later) context instead
    PLAT_SWITCH_MODE = 0x10,  // with PLAT_FULLSCREEN: switch the display to the
                              // found mode; restored on close
};

// Video subsystem up and a real display driver in use. False (with a reason
// in platLastError) when there is no display: the offscreen and dummy
// drivers are refused, but for hidden windows (platWindowHiddenOnly).
bool platWindowRegisterClass();
// The windows about to be opened are never shown (the capture, tests): with
// no display at all they are drawn without one (EGL, surfaceless), and the
// offscreen driver is then accepted. Set before platWindowRegisterClass.
void platWindowHiddenOnly(bool hidden);
// Finds a display mode at least width x height. Only when switching modes.
bool platWindowFindMode(int width, int height, int bits);
// The desktop's own mode, in pixels (the video subsystem is up).
bool platDesktopSize(int* width, int* height);
// Creates the window with a double-buffered RGB visual (5-6-5 for 16 bits,
// 8-8-8 otherwise), a 16-bit depth buffer and a compatibility GL context
// profile requested. Sizes are in the drawable's pixels: on a scaled (HiDPI)
// desktop a window of 800x600 has 800x600 pixels, and a window on the
// desktop that does not fit the screen is shrunk to fit, keeping its shape
// (one line says so; the picture keeps the size asked for).
bool platWindowCreate(const char* title, int width, int height, int bits, unsigned flags);
// The window's native handles are reachable.
bool platWindowDeviceContext();
// The visual carries RGB colour and a depth buffer.
bool platWindowChoosePixelFormat(int bits);
// The display is switched to the found mode (fullscreen only).
bool platWindowSetPixelFormat();
bool platWindowCreateContext();
bool platWindowMakeCurrent();
// The current context's entry point of that name; null when it has none.
void* platGlProcAddress(const char* name);
// The picture: everything the show draws goes into a buffer of the chosen
// size and depth (multisampled with that many samples, 0 for none), and each
// swap shows it fitted to the window (see "Presentation" below). Hidden
// windows draw straight into their own buffer. False, with one line on
// standard error, when the GL cannot give such a buffer: the show then draws
// straight into the window, as hidden windows do.
bool platWindowPreparePicture(int width, int height, int bits, int samples);
// The size the show draws at: the picture's, or the drawable's without one.
void platPictureSize(int* width, int* height);
// Samples of the picture's multisampling, 0 for none.
int platPictureSamples();
// Shows the window (unless hidden), raises it and gives it the keyboard.
void platWindowShow();
// Releases what the steps above made, in reverse order, each only if made.
void platWindowReleaseContext();
void platWindowDestroy();
void platWindowUnregisterClass();
void platRestoreDesktopMode();
bool platEnterFullscreenMode();
bool platWindowExists();
// Size of the drawable in pixels.
void platWindowDrawableSize(int* width, int* height);
// Presentation: with a picture buffer the swap first shows the picture in
// the window, scaled to the largest size that fits the drawable with its
// shape kept, centred, black around it (linear filtering, nearest when the
// picture fits a whole number of times); the drawable's size changes reach
// the show as no event at all, since the picture keeps its size.
void platSwapBuffers();
void platHideCursor();
// Makes one opening step fail as if the system had refused it (tests and
// fault runs): 1 register class, 2 find mode, 3 create window, 4 device
// context, 5 choose pixel format, 6 set pixel format, 7 create context,
// 8 make current, 9 re-enter the fullscreen mode, 10 the picture buffer
// (the show then draws straight into the window). 0: none.
void platForceWindowStepFailure(int step);
// Text of the last SDL failure, for diagnostics.
const char* platLastError();

// ---- Events -------------------------------------------------------------

enum PlatEventType {
    PLAT_EVENT_NONE = 0,
    PLAT_EVENT_SIZE,       // a, b: new drawable width and height
    PLAT_EVENT_MINIMIZE,   // the window was minimised (or hidden)
    PLAT_EVENT_RESTORE,    // the window was restored
    PLAT_EVENT_CLOSE,      // window manager close request, Alt+F4
    PLAT_EVENT_KEYDOWN,    // a: Windows virtual-key code
    PLAT_EVENT_KEYUP,      // a: Windows virtual-key code
    PLAT_EVENT_QUIT,       // a: exit code; only posted by platPostQuit
};

struct PlatEvent {
    PlatEventType type;
    int a, b;
};

// True when an event is waiting; does not remove it.
bool platPeekEvent();
// Removes the next event into *ev; false when none is waiting.
bool platNextEvent(PlatEvent* ev);
void platPostQuit(int code);
// Injects an event as if the system had sent it (tests, fault runs).
void platPushEvent(const PlatEvent& ev);

// ---- Ended from outside ----------------------------------------------------

// SIGINT, SIGTERM and SIGHUP (the terminal that started the program closed,
// the user logged out) are caught once the video subsystem is up
// (platWindowRegisterClass calls platCatchEndSignals). While the window
// exists the first such signal becomes an Escape key press in the event
// queue, so the show ends through its whole shutdown: music stopped, the
// desktop's display mode restored. A signal once the shutdown has begun
// (platBeginShutdown), or while no window of ours exists (nothing to give
// back), ends the process at once with status 128 + the signal's number.
void platCatchEndSignals();
void platBeginShutdown();
// The signal that asked the show to end, 0 when none did.
int platEndSignal();

// ---- Message box ------------------------------------------------------------

typedef void (*PlatMessageHook)(const char* caption, const char* text);
// Shows a modal message box with an OK button and a warning icon, or hands
// it to the hook when one is set.
void platMessageBox(const char* caption, const char* text);
void platSetMessageHook(PlatMessageHook hook);

// ---- Clock ----------------------------------------------------------------

// Monotonic high-resolution counter and its ticks per second; false when no
// such counter is available.
bool platCounterFrequency(int64_t* frequency);
int64_t platCounter();
// Milliseconds, wrapping at 2^32.
uint32_t platMilliseconds();

// ---- Setup dialog ---------------------------------------------------------

// Callback of the launch button: opens the window with the chosen mode and
// returns 0 on success (the dialog then ends with 0), anything else keeps the
// dialog open.
// width and height 0: the desktop's own size (the dialog's "(desktop)"
// choice). samples: multisampled edges ("Smooth edges"), 0 for none.
// smoothMotion: pictures at the display's rate ("Smooth motion").
struct PlatLaunchChoice {
    int width, height, bits;
    int samples;
    bool smoothMotion;
};
typedef int (*PlatLaunchFn)(const PlatLaunchChoice& choice);

// Script for driving the dialog without a person (tests): a list of
// actions run in order once the dialog is up, ended by DIALOG_END.
enum {
    DIALOG_END = 0,
    DIALOG_PRESS = 1,  // press " Launch Demo !"
    DIALOG_CLOSE = 2,  // the close box
    // 1000..1010: select that radio button (resolutions 1000..1007, depths 1008..1010)
    DIALOG_DESKTOP_SIZE = 1011,  // select the desktop's own size
    DIALOG_SMOOTH_EDGES = 1012,  // tick "Smooth edges"
    DIALOG_SMOOTH_MOTION = 1013, // tick "Smooth motion"
};
struct PlatDialogScript {
    int actions[16];
};

// The dialog's picture (150x200, 256 colours) and icon (32x32, 16 colours) as
// BMP files in memory, kept by the caller. Without them the dialog shows no
// picture and the system's icon.
void platSetDialogArt(const uint8_t* pictureBmp, size_t pictureSize, const uint8_t* iconBmp, size_t iconSize);

// Runs the modal setup dialog. Returns 0 when the launch callback succeeded,
// -1 when the dialog was closed, -2 when no display could be opened. A host
// whose dialog cannot block (a browser page's start screen) shows it and
// returns PLAT_DIALOG_LATER at once; the launch callback is then called from
// the dialog's button, later.
enum { PLAT_DIALOG_LATER = 1 };
int platRunSetupDialog(PlatLaunchFn launch, const PlatDialogScript* script);

// ---- The host's frame loop -----------------------------------------------------

// What a frame function reports: whether to go on, and whether its next
// call is due only at wakeAt (a time on the caller's clock, in its units).
struct PlatFrame {
    bool running;
    bool wait;
    float wakeAt;
};
typedef PlatFrame (*PlatFrameFn)(void* user);
// Waits until the caller's clock has reached `until`.
typedef void (*PlatWaitFn)(void* user, float until);
// Calls fn(user) until it reports the end. The desktop calls it back to
// back, and where a call is due later, first waits through wait(user,
// wakeAt); it returns when fn has ended. A browser calls fn once per frame
// from its frame callback, returning to the page between calls (a call that
// is not due yet simply does nothing), and platRunFrameLoop returns at once
// there (wait is never called, and may be null). fn itself never waits.
void platRunFrameLoop(PlatFrameFn fn, PlatWaitFn wait, void* user);
// The host asked for its test mode (a browser page's query parameter): the
// show runs on a virtual clock stepped by the test. Never on the desktop.
bool platHostTestMode();

// ---- Smooth motion: the swap's wait for the display, and its refresh ----------

// How swaps meet the display's refresh.
enum PlatSwapSync {
    PLAT_SWAP_IMMEDIATE = 0,  // no wait (what a window starts with)
    PLAT_SWAP_ADAPTIVE = 1,   // waits for the refresh, but a late picture is shown at once
    PLAT_SWAP_VSYNC = 2,      // waits for the refresh
};
// With wait on, asks the GL of the current window to wait for the display's
// refresh at each swap, adaptively where it offers that; returns what it
// got (PLAT_SWAP_IMMEDIATE when it offers no wait). With wait off, swaps at
// once again.
PlatSwapSync platSetSwapSync(bool wait);
// The refresh rate of the display the current window is on, in Hz; 0 when
// the display does not say.
float platDisplayRefreshRate();
// The host asked for smooth motion (a browser page's start screen); never
// on the desktop, where the setup dialog and the command line ask.
bool platHostSmoothMotion();
