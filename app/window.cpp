#include "app/window.h"

#include "app/shell.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "gfx/gl.h"
#include "gfx/glstate.h"
#include "gfx/view.h"
#include "math/camera.h"

uint32_t dialogWindowFlags = WINDOW_FULLSCREEN;
int dialogSamples = -1;

int closeWindow(const char* message) {
    releaseRenderer();  // its GL objects go while their context is current
    platWindowReleaseContext();
    platWindowDestroy();
    platWindowUnregisterClass();
    if (windowState.flags & WINDOW_SWITCH_MODE) platRestoreDesktopMode();
    windowState.width = windowState.height = windowState.bits = 0;
    windowState.flags = 0;
    if (message) {
        platMessageBox("ERROR", message);
        return -1;
    }
    return 0;
}

int openWindow(const char* title, int width, int height, int bits, uint32_t flags, int samples) {
    if (!(flags & WINDOW_FULLSCREEN)) flags &= ~WINDOW_SWITCH_MODE;
    windowState.width = width;
    windowState.height = height;
    windowState.bits = bits;
    windowState.flags = flags;  // clears the active bit
    const bool fullscreen = (flags & WINDOW_FULLSCREEN) != 0, switchMode = (flags & WINDOW_SWITCH_MODE) != 0;
    unsigned platFlags = (fullscreen ? PLAT_FULLSCREEN : 0) | (switchMode ? PLAT_SWITCH_MODE : 0) |
                         ((flags & WINDOW_HIDDEN) ? PLAT_HIDDEN : 0) | ((flags & WINDOW_READBACK) ? PLAT_ALPHA : 0) |
                         ((flags & WINDOW_ES2) ? PLAT_ES2 : 0);
    const bool es2 = (flags & WINDOW_ES2) != 0;

    platWindowHiddenOnly((flags & WINDOW_HIDDEN) != 0);
    if (!platWindowRegisterClass()) return closeWindow("Failed To Register The Window Class.");
    // No size: the desktop's own, drawn natively.
    if ((width <= 0 || height <= 0) && !platDesktopSize(&width, &height))
        return closeWindow("The Requested Fullscreen Mode Is Not Supported");
    windowState.mode.width = width;
    windowState.mode.height = height;
    windowState.mode.bits = bits;
    if (switchMode && !platWindowFindMode(width, height, bits))
        return closeWindow("The Requested Fullscreen Mode Is Not Supported");
    if (!platWindowCreate(title, width, height, bits, platFlags)) return closeWindow("Cant Create Window.");
    if (!platWindowDeviceContext()) return closeWindow("Can't Create A GL Device Context.");
    if (!platWindowChoosePixelFormat(bits)) return closeWindow("Can't Find A Suitable PixelFormat.");
    if (!platWindowSetPixelFormat()) return closeWindow("Can't Set The PixelFormat.");
    if (!platWindowCreateContext()) {
        if (!es2) return closeWindow("Can't Create A GL Rendering Context.");
        std::string text = std::string("Can't Create An OpenGL ES 2.0 Rendering Context: ") + platLastError();
        std::fprintf(stderr, "ombrixal: %s\n", text.c_str());
        return closeWindow(text.c_str());
    }
    if (!platWindowMakeCurrent()) return closeWindow("Can't Activate The GL Rendering Context.");
    // The show draws at the chosen size into a picture of its own, which each
    // swap fits to the screen; without one (the GL offers none, one line said
    // so) it draws straight into the window.
    platWindowPreparePicture(width, height, bits, samples);
    // The drawing seam: the desktop GL 1.1 calls, or the ES renderer the
    // viewer chose (never one in place of the other).
    std::string error;
    if (es2 ? !useEs2Renderer(platGlProcAddress, error) : !useGl11Renderer(error)) {
        std::string text = std::string("The ") + (es2 ? "OpenGL ES 2.0" : "OpenGL 1.1") +
                           " Renderer Cannot Start: " + error;
        std::fprintf(stderr, "ombrixal: %s\n", text.c_str());
        return closeWindow(text.c_str());
    }

    platWindowShow();
    // The first size message: the picture's size, or without a picture the
    // drawable the system actually gave us.
    PlatEvent size = {PLAT_EVENT_SIZE, width, height};
    platPictureSize(&size.a, &size.b);
    windowProc(size);
    windowState.flags |= WINDOW_ACTIVE;
    return 0;
}

int windowProc(const PlatEvent& ev) {
    switch (ev.type) {
    case PLAT_EVENT_SIZE:
        camera.viewport[0] = 0;
        camera.viewport[1] = 0;
        camera.viewport[2] = ev.a;
        camera.viewport[3] = ev.b;
        windowState.width = ev.a;
        windowState.height = ev.b;
        applyProjection();
        break;
    case PLAT_EVENT_MINIMIZE:
        windowState.flags &= ~WINDOW_ACTIVE;
        if (windowState.flags & WINDOW_SWITCH_MODE) platRestoreDesktopMode();
        break;
    case PLAT_EVENT_RESTORE:
        windowState.flags |= WINDOW_ACTIVE;
        if ((windowState.flags & WINDOW_FULLSCREEN) && !platEnterFullscreenMode())
            return closeWindow("The Requested Fullscreen Mode Is Not Supported");
        break;
    case PLAT_EVENT_CLOSE:
        // Swallowed in fullscreen: only Escape or the end of the show ends the
        // run. A desktop window's close box ends it like Escape.
        if (windowState.flags & WINDOW_DESKTOP) platPostQuit(0);
        break;
    case PLAT_EVENT_KEYDOWN:
        if (ev.a > 0 && ev.a < 256) windowState.keys[ev.a] = 1;
        break;
    case PLAT_EVENT_KEYUP:
        if (ev.a > 0 && ev.a < 256) windowState.keys[ev.a] = 0;
        break;
    default:
        break;
    }
    return 0;
}

static int launchFromDialog(const PlatLaunchChoice& choice) {
    int samples = dialogSamples >= 0 ? dialogSamples : choice.samples;
    if (choice.smoothMotion) smoothMotion = true;  // (--smooth has set it already)
    return openWindow("Ombrixal", choice.width, choice.height, choice.bits, dialogWindowFlags, samples);
}

int runSetupDialog(const PlatDialogScript* script) {
    int r = platRunSetupDialog(launchFromDialog, script);
    return r == 0 ? 0 : r;
}
