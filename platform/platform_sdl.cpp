// Linux port of the platform seam on SDL2: the OpenGL window, its events,
// the message box and the clocks.
//
// This file supplies, for platform/platform.h:
//   platWindowRegisterClass .. platWindowShow  the opening steps of the window
//   platWindowReleaseContext, platWindowDestroy, platWindowUnregisterClass,
//   platRestoreDesktopMode, platEnterFullscreenMode  the closing side
//   platPeekEvent, platNextEvent, platPostQuit, platPushEvent  the event queue
//   platSwapBuffers, platHideCursor, platMessageBox, platSetMessageHook
//   platCounterFrequency, platCounter, platMilliseconds
//
// How the Win32 steps map onto SDL:
//   register class      video subsystem up, and a real display driver (the
//                       offscreen and dummy drivers are refused: the demo
//                       needs a display)
//   display mode        only when switching modes (--switch-mode): SDL's
//                       closest-mode query must find a mode at least as
//                       large as the one asked for (SDL_SetWindowDisplayMode
//                       reports success even when nothing matches)
//   create window       GL attributes (the pixel format request) set, then
//                       the window made, hidden until shown: fullscreen at the
//                       desktop's own mode (SDL's desktop fullscreen), or in
//                       the found mode when switching, or on the desktop
//   device context      the window's native handles are reachable
//   choose/set format   the window has a known pixel format; when switching
//                       modes, the display is switched to the found mode
//   rendering context   SDL_GL_CreateContext, SDL_GL_MakeCurrent
//   picture buffer      (no Win32 step) the show's picture, at the chosen size
//                       and depth, fitted to the window at every swap
//                       (platform/present.h)
// SDL itself gives the desktop its mode back while a fullscreen window is
// minimised and when it is destroyed, so restoring the desktop mode needs no
// call of ours; re-entering the mode on restore checks that the window is
// fullscreen (in the chosen mode, when switching) again.
//
// X11 or Wayland: platform/windowing.h chooses, the same for the dialog.
//
// The screen saver is held off by SDL for as long as the video subsystem is
// up. SIGINT, SIGTERM and SIGHUP are turned into an Escape key press, so a
// run ended from outside ends like one ended by the viewer (see platform.h).
#include "platform/platform.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/present.h"
#include "platform/windowing.h"

// Window state of the port: what the opening steps made, so the closing side
// releases exactly that.
static struct {
    bool videoUp;
    SDL_Window* window;
    SDL_GLContext context;
    SDL_DisplayMode mode;  // the found fullscreen mode (switching modes)
    bool fullscreen;       // covers the screen
    bool switchMode;       // in the found mode rather than the desktop's
    bool hidden;
} sdl;

// Events the program injected (quit, tests), served before SDL's own.
static struct {
    PlatEvent items[64];
    int head, count;
} injected;

static PlatMessageHook messageHook;
static int forcedFailure;  // opening step made to fail (tests), 0: none

void platForceWindowStepFailure(int step) { forcedFailure = step; }

// Ending from outside. The handler only sets these and, when ending at once,
// writes one line and calls _exit (both safe in a signal handler).
static volatile sig_atomic_t interruptRequested;  // an Escape is still to be queued
static volatile sig_atomic_t endSignal;           // the first signal that asked for the end
static volatile sig_atomic_t windowUp;            // our window exists: a mode to give back
static volatile sig_atomic_t shuttingDown;

static void onEndSignal(int sig) {
    if (shuttingDown || !windowUp) {
        if (shuttingDown) {
            static const char line[] = "platform: signal during shutdown: ending at once\n";
            ssize_t ignored = write(2, line, sizeof line - 1);
            (void)ignored;
        }
        _exit(128 + sig);
    }
    if (!endSignal) endSignal = sig;
    interruptRequested = 1;
}

void platCatchEndSignals() {
    static const int caught[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = onEndSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : caught) sigaddset(&sa.sa_mask, sig);
    for (int sig : caught) sigaction(sig, &sa, nullptr);
}

void platBeginShutdown() { shuttingDown = 1; }

int platEndSignal() { return endSignal; }

// The X server went away mid-show (it ended, or the connection broke):
// nothing can be drawn, and no display mode is left to give back. Xlib would
// print a paragraph and exit(), running the destructors of globals while the
// music thread still mixes; instead one line, and the process ends at once.
static int onDisplayLost(Display*) {
    static const char line[] = "platform: the X display went away (connection lost); ending\n";
    ssize_t ignored = write(2, line, sizeof line - 1);
    (void)ignored;
    _exit(1);
}

// The next window is never shown (platWindowHiddenOnly): it needs no display.
static bool hiddenOnly;

void platWindowHiddenOnly(bool hidden) { hiddenOnly = hidden; }

static void chooseVideoDriver() {
    // Keep SDL and GTK on the same windowing system.
    if (getenv("SDL_VIDEODRIVER")) return;
    if (const char* system = platWindowingSystem()) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, system);
    } else if (hiddenOnly) {
        // No display at all (a server, a container): a hidden window is an
        // EGL surface of SDL's offscreen driver, on Mesa's surfaceless
        // platform, which needs no display server.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        setenv("EGL_PLATFORM", "surfaceless", 0);
    }
}

bool platWindowRegisterClass() {
    if (forcedFailure == 1) return false;
    if (sdl.videoUp) return true;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    chooseVideoDriver();
    if (!getenv("SDL_VIDEODRIVER") && !platWindowingSystem() && !hiddenOnly) {
        // Nothing to show a window on; SDL would only try each of its drivers.
        SDL_SetError("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
        fprintf(stderr, "platform: %s\n", SDL_GetError());
        return false;
    }
    // A display that is busy right then (a loaded X server) gets a second try.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "platform: no video: %s\n", SDL_GetError());
        SDL_Delay(250);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            fprintf(stderr, "platform: no video: %s\n", SDL_GetError());
            return false;
        }
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || !strcmp(driver, "dummy") || (!strcmp(driver, "offscreen") && !hiddenOnly)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_SetError("no display: the %s video driver cannot show a window", driver ? driver : "null");
        fprintf(stderr, "platform: %s\n", SDL_GetError());
        return false;
    }
    // Without a display the GL library stays loaded for the life of the
    // process: SDL would otherwise unload it with each window, terminating
    // the EGL display, and Mesa would unload its driver with what the driver
    // keeps for the process (found leaked then by LeakSanitizer). On X the
    // driver stays loaded anyway.
    if (!strcmp(driver, "offscreen")) SDL_GL_LoadLibrary(nullptr);
    SDL_DisableScreenSaver();
    if (!strcmp(driver, "x11")) XSetIOErrorHandler(onDisplayLost);
    platCatchEndSignals();
    sdl.videoUp = true;
    return true;
}

bool platWindowFindMode(int width, int height, int bits) {
    if (forcedFailure == 2) return false;
    SDL_DisplayMode want;
    std::memset(&want, 0, sizeof want);
    want.format = bits == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
    want.w = width;
    want.h = height;
    SDL_DisplayMode found;
    if (!SDL_GetClosestDisplayMode(0, &want, &found)) return false;
    sdl.mode = found;
    return true;
}

bool platDesktopSize(int* width, int* height) {
    *width = *height = 0;
    SDL_DisplayMode desktop;
    if (!sdl.videoUp || SDL_GetDesktopDisplayMode(0, &desktop) != 0) return false;
    *width = desktop.w;
    *height = desktop.h;
    return desktop.w > 0 && desktop.h > 0;
}

// A window on the desktop: its drawable in pixels as asked for, on a scaled
// desktop too, and no larger than the screen's usable area (shape kept).
static void fitDesktopWindow(int width, int height) {
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(sdl.window, &ww, &wh);
    SDL_GL_GetDrawableSize(sdl.window, &dw, &dh);
    double scale = ww > 0 && dw > 0 ? (double)dw / ww : 1.0;
    double w = width / scale, h = height / scale;  // in the desktop's units
    SDL_Rect usable;
    int display = SDL_GetWindowDisplayIndex(sdl.window);
    if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &usable) == 0 && usable.w > 0 && usable.h > 0 &&
        (w > usable.w || h > usable.h)) {
        double shrink = std::min(usable.w / w, usable.h / h);
        w *= shrink;
        h *= shrink;
        fprintf(stderr, "platform: a %dx%d window does not fit the screen (%dx%d): shown at %dx%d\n", width, height,
                (int)(usable.w * scale + 0.5), (int)(usable.h * scale + 0.5), (int)(w * scale + 0.5),
                (int)(h * scale + 0.5));
    }
    int lw = (int)(w + 0.5), lh = (int)(h + 0.5);
    if (lw != ww || lh != wh) SDL_SetWindowSize(sdl.window, lw < 1 ? 1 : lw, lh < 1 ? 1 : lh);
}

bool platWindowCreate(const char* title, int width, int height, int bits, unsigned flags) {
    if (forcedFailure == 3) return false;
    sdl.fullscreen = (flags & PLAT_FULLSCREEN) != 0;
    sdl.switchMode = sdl.fullscreen && (flags & PLAT_SWITCH_MODE) != 0;
    sdl.hidden = (flags & PLAT_HIDDEN) != 0;
    int channel = bits == 16 ? 5 : 8;
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, bits == 16 ? 6 : 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, (flags & PLAT_ALPHA) && bits == 32 ? 8 : 0);
    // At least 16 depth bits. An X server's visuals give Mesa's renderer a
    // 32-bit depth buffer for that request; a window drawn without a display
    // asks for the same, so its pictures are those drawn with one.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, strcmp(SDL_GetCurrentVideoDriver(), "offscreen") ? 16 : 32);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (flags & PLAT_ES2) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    } else {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    }
    Uint32 windowFlags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
    if (sdl.switchMode) windowFlags |= SDL_WINDOW_FULLSCREEN;
    else if (sdl.fullscreen) windowFlags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    int x = SDL_WINDOWPOS_UNDEFINED, y = SDL_WINDOWPOS_UNDEFINED;
    SDL_Rect screen;
    if (sdl.fullscreen && !sdl.switchMode && SDL_GetDisplayBounds(0, &screen) == 0) {
        // The screen's own place and size from the start: an X server with
        // no window manager honours no fullscreen request, and would leave
        // a window of the picture's size in a corner of the screen.
        x = screen.x;
        y = screen.y;
        width = screen.w;
        height = screen.h;
    }
    sdl.window = SDL_CreateWindow(title, x, y, width, height, windowFlags);
    windowUp = sdl.window != nullptr;
    if (sdl.window && !sdl.fullscreen && !sdl.hidden) fitDesktopWindow(width, height);
    return sdl.window != nullptr;
}

bool platWindowDeviceContext() {
    if (forcedFailure == 4) return false;
    if (!sdl.window) return false;
    // The offscreen driver's windows are EGL surfaces with no native handles.
    if (!strcmp(SDL_GetCurrentVideoDriver(), "offscreen")) return true;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(sdl.window, &info) == SDL_TRUE;
}

bool platWindowChoosePixelFormat(int) {
    if (forcedFailure == 5) return false;
    return sdl.window && SDL_GetWindowPixelFormat(sdl.window) != SDL_PIXELFORMAT_UNKNOWN;
}

bool platWindowSetPixelFormat() {
    if (forcedFailure == 6) return false;
    if (!sdl.window) return false;
    if (!sdl.switchMode) return true;
    return SDL_SetWindowDisplayMode(sdl.window, &sdl.mode) == 0;
}

bool platWindowCreateContext() {
    if (forcedFailure == 7) return false;
    if (!sdl.window) return false;
    sdl.context = SDL_GL_CreateContext(sdl.window);
    return sdl.context != nullptr;
}

bool platWindowMakeCurrent() {
    if (forcedFailure == 8) return false;
    if (!sdl.context || SDL_GL_MakeCurrent(sdl.window, sdl.context) != 0) return false;
    // The main loop paces itself on the clock; a swap never waits for the
    // vertical blank.
    SDL_GL_SetSwapInterval(0);
    return true;
}

void* platGlProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

bool platWindowPreparePicture(int width, int height, int bits, int samples) {
    if (!sdl.context || sdl.hidden) return true;  // hidden windows draw straight
    if (forcedFailure == 10) {
        fprintf(stderr, "platform: no picture buffer (refused for a test): drawing straight to the window\n");
        return false;
    }
    return presentInit(width, height, bits, samples);
}

void platPictureSize(int* width, int* height) {
    if (presentActive()) presentPictureSize(width, height);
    else platWindowDrawableSize(width, height);
}

int platPictureSamples() { return presentActive() ? presentSamples() : 0; }

void platWindowShow() {
    if (!sdl.window || sdl.hidden) return;
    SDL_ShowWindow(sdl.window);
    SDL_RaiseWindow(sdl.window);
    SDL_SetWindowInputFocus(sdl.window);
    SDL_PumpEvents();
}

void platWindowReleaseContext() {
    if (!sdl.context) return;
    presentRelease();
    SDL_GL_MakeCurrent(sdl.window, nullptr);
    SDL_GL_DeleteContext(sdl.context);
    sdl.context = nullptr;
}

void platWindowDestroy() {
    if (!sdl.window) return;
    SDL_CaptureMouse(SDL_FALSE);
    SDL_DestroyWindow(sdl.window);
    sdl.window = nullptr;
    windowUp = 0;
    // Drop events of the destroyed window.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_WINDOWEVENT, SDL_WINDOWEVENT);
}

void platWindowUnregisterClass() {}

void platRestoreDesktopMode() {}

bool platEnterFullscreenMode() {
    if (forcedFailure == 9) return false;
    if (!sdl.window) return false;
    if (!sdl.switchMode) {
        const Uint32 desktop = SDL_WINDOW_FULLSCREEN_DESKTOP;
        if ((SDL_GetWindowFlags(sdl.window) & desktop) == desktop) return true;
        return SDL_SetWindowFullscreen(sdl.window, desktop) == 0;
    }
    if (SDL_SetWindowDisplayMode(sdl.window, &sdl.mode) != 0) return false;
    if (!(SDL_GetWindowFlags(sdl.window) & SDL_WINDOW_FULLSCREEN)) {
        if (SDL_SetWindowFullscreen(sdl.window, SDL_WINDOW_FULLSCREEN) != 0) return false;
    }
    return true;
}

bool platWindowExists() { return sdl.window != nullptr; }

void platWindowDrawableSize(int* width, int* height) {
    *width = *height = 0;
    if (sdl.window) SDL_GL_GetDrawableSize(sdl.window, width, height);
}

void platSwapBuffers() {
    if (!sdl.window) return;
    if (presentActive()) {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(sdl.window, &w, &h);
        presentToWindow(w, h);
        SDL_GL_SwapWindow(sdl.window);
        presentRebind();
        return;
    }
    SDL_GL_SwapWindow(sdl.window);
}

// SDL gives its own windows a blank cursor: the pointer disappears over the
// demo's window only, and stays visible on the rest of a desktop.
void platHideCursor() {
    if (sdl.videoUp) SDL_ShowCursor(SDL_DISABLE);
}

const char* platLastError() { return SDL_GetError(); }

// ---- Events ---------------------------------------------------------------

static void inject(const PlatEvent& ev) {
    if (injected.count == 64) return;  // a full queue drops the newest
    injected.items[(injected.head + injected.count) % 64] = ev;
    injected.count++;
}

void platPushEvent(const PlatEvent& ev) { inject(ev); }

void platPostQuit(int code) {
    PlatEvent ev = {PLAT_EVENT_QUIT, code, 0};
    inject(ev);
}

static void takeInterrupt() {
    if (!interruptRequested) return;
    interruptRequested = 0;
    PlatEvent down = {PLAT_EVENT_KEYDOWN, 27, 0};
    inject(down);
}

bool platPeekEvent() {
    takeInterrupt();
    if (injected.count) return true;
    if (!sdl.videoUp) return false;
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
}

// Windows virtual-key code of an SDL key, 0 for keys the program has no use for.
static int virtualKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return 0x70 + (key - SDLK_F1);
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return 0x61 + (key - SDLK_KP_1);
    switch (key) {
    case SDLK_ESCAPE: return 27;
    case SDLK_RETURN: case SDLK_KP_ENTER: return 13;
    case SDLK_SPACE: return 32;
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return 16;
    case SDLK_LCTRL: case SDLK_RCTRL: return 17;
    case SDLK_LALT: case SDLK_RALT: return 18;
    case SDLK_PAUSE: return 19;
    case SDLK_PAGEUP: return 33;
    case SDLK_PAGEDOWN: return 34;
    case SDLK_END: return 35;
    case SDLK_HOME: return 36;
    case SDLK_LEFT: return 37;
    case SDLK_UP: return 38;
    case SDLK_RIGHT: return 39;
    case SDLK_DOWN: return 40;
    case SDLK_INSERT: return 45;
    case SDLK_DELETE: return 46;
    case SDLK_KP_0: return 0x60;
    default: return 0;
    }
}

bool platNextEvent(PlatEvent* ev) {
    takeInterrupt();
    ev->type = PLAT_EVENT_NONE;
    ev->a = ev->b = 0;
    if (injected.count) {
        *ev = injected.items[injected.head];
        injected.head = (injected.head + 1) % 64;
        injected.count--;
        return true;
    }
    if (!sdl.videoUp) return false;
    SDL_Event e;
    if (!SDL_PollEvent(&e)) return false;
    switch (e.type) {
    case SDL_QUIT:
        ev->type = PLAT_EVENT_CLOSE;  // the last window's close request
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // The picture keeps its size; the next swap fits it anew.
            if (presentActive()) break;
            ev->type = PLAT_EVENT_SIZE;
            platWindowDrawableSize(&ev->a, &ev->b);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            ev->type = PLAT_EVENT_MINIMIZE;
            break;
        case SDL_WINDOWEVENT_RESTORED:
            ev->type = PLAT_EVENT_RESTORE;
            break;
        case SDL_WINDOWEVENT_CLOSE:
            ev->type = PLAT_EVENT_CLOSE;
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        ev->a = virtualKey(e.key.keysym.sym);
        if (ev->a) ev->type = e.type == SDL_KEYDOWN ? PLAT_EVENT_KEYDOWN : PLAT_EVENT_KEYUP;
        break;
    default:
        break;
    }
    return true;
}

// ---- Message box -----------------------------------------------------------

void platSetMessageHook(PlatMessageHook hook) { messageHook = hook; }

void platMessageBox(const char* caption, const char* text) {
    if (messageHook) {
        messageHook(caption, text);
        return;
    }
    // A box needs a display to show on; without one (or on the offscreen
    // driver) the text goes to standard error. SDL's last error is what the
    // caller reports next, so the box's own troubles do not replace it.
    const char* driver = sdl.videoUp ? SDL_GetCurrentVideoDriver() : nullptr;
    bool shown = false;
    if (driver && strcmp(driver, "offscreen") && strcmp(driver, "dummy")) {
        char error[512];
        snprintf(error, sizeof error, "%s", SDL_GetError());
        shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, caption, text, nullptr) == 0;
        SDL_SetError("%s", error);
    }
    if (!shown) fprintf(stderr, "%s: %s\n", caption, text);
}

// ---- Clock ----------------------------------------------------------------

bool platCounterFrequency(int64_t* frequency) {
    Uint64 f = SDL_GetPerformanceFrequency();
    *frequency = (int64_t)f;
    return f != 0;
}

int64_t platCounter() { return (int64_t)SDL_GetPerformanceCounter(); }

uint32_t platMilliseconds() { return SDL_GetTicks(); }

// ---- The host's frame loop -----------------------------------------------------

void platRunFrameLoop(PlatFrameFn fn, PlatWaitFn wait, void* user) {
    for (;;) {
        PlatFrame f = fn(user);
        if (!f.running) return;
        if (f.wait) wait(user, f.wakeAt);
    }
}

bool platHostTestMode() { return false; }

// ---- Smooth motion: the swap's wait for the display, and its refresh ----------

PlatSwapSync platSetSwapSync(bool wait) {
    if (!wait) {
        SDL_GL_SetSwapInterval(0);
        return PLAT_SWAP_IMMEDIATE;
    }
    if (SDL_GL_SetSwapInterval(-1) == 0) return PLAT_SWAP_ADAPTIVE;
    if (SDL_GL_SetSwapInterval(1) == 0) return PLAT_SWAP_VSYNC;
    SDL_GL_SetSwapInterval(0);
    return PLAT_SWAP_IMMEDIATE;
}

float platDisplayRefreshRate() {
    if (!sdl.window) return 0.0f;
    int display = SDL_GetWindowDisplayIndex(sdl.window);
    SDL_DisplayMode mode;
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0.0f;
    return mode.refresh_rate > 0 ? (float)mode.refresh_rate : 0.0f;
}

bool platHostSmoothMotion() { return false; }
