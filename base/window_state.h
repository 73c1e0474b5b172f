// The window-and-input record: what the window layer (app/window.h) keeps
// about the window it opened and the keys that are down, for everyone below
// the shell to read. Written only by the window layer and the hosts (the
// capture tool sets pixelScale); read by the loop, the GL state and scenes.
#pragma once

#include <cstdint>

enum {
    WINDOW_FULLSCREEN = 0x001,  // bit 0: covers the screen, at the desktop's own mode
                                //   unless WINDOW_SWITCH_MODE
    WINDOW_HIDDEN     = 0x002,  // never shown (tests, capture)
    WINDOW_DESKTOP    = 0x004,  // a window on the desktop, no mode switch; its close box ends the run
    WINDOW_READBACK   = 0x008,  // pictures are read back: the frame buffer keeps an alpha channel,
                                // so reading BGRA is a plain copy (the picture is the same)
    WINDOW_ES2        = 0x010,  // an OpenGL ES 2.0 context, drawn through the ES renderer
    WINDOW_SWITCH_MODE = 0x020, // with WINDOW_FULLSCREEN: the display is switched to the
                                //   chosen mode (ombrixal --switch-mode); restored on close
    WINDOW_ACTIVE     = 0x100,  // bit 8: the main loop updates and renders
};

enum { VK_ESCAPE = 27 };

// A display mode: what the last openWindow asked for.
struct DisplayMode {
    int width, height, bits;
};

struct WindowState {
    DisplayMode mode;   // asked for by the last openWindow
    int width, height;  // the picture the show draws, in pixels (see platPictureSize)
    int bits;
    uint32_t flags;     // WINDOW_*
    uint8_t keys[256];  // 1 while the key with that virtual-key code is down
    // Window pixels per pixel of the picture shown: 1, or the capture's
    // supersampling factor (it renders N times larger and filters down).
    float pixelScale;

    // Height of the picture shown, in its own pixels.
    float pictureHeight() const { return (float)height / pixelScale; }
};

extern WindowState windowState;  // zero but pixelScale 1 until the window opens
