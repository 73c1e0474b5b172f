// Browser port of the platform seam on emscripten's HTML5 API: the canvas and
// its WebGL context, keys, the page's messages, the clock, and the page's
// start screen standing in for the setup dialog.
//
// How the window steps map onto the page:
//   register class      the page has its canvas (#canvas)
//   display mode        any size fits a canvas; fullscreen is the page's to
//                       ask for (it needs the viewer's gesture)
//   create window       the canvas takes the chosen size in pixels
//   device context      the canvas is in the document
//   choose/set format   nothing to choose: WebGL's RGB colour and depth
//   rendering context   a WebGL 1 context without antialiasing or alpha, so
//                       pictures are the same as a desktop ES context's
// The page (platform/web/page.js) shows the start screen, loads the content,
// feeds the sound, and calls back into the exported functions below.
#include "platform/platform.h"

#include "platform/audio.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstring>

namespace {

const char* const canvasTarget = "#canvas";

struct {
    bool made;     // the canvas was sized for the show
    bool hidden;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context;
    int width, height;
} web;

// Events of the page, served in order.
const int queueSize = 128;
struct {
    PlatEvent items[queueSize];
    int head, count;
} queue;

PlatMessageHook messageHook;
int forcedFailure;  // opening step made to fail (tests), 0: none
char lastError[256];

PlatLaunchFn dialogLaunch;  // the start screen's launch, while it is up
PlatFrameFn frameFn;        // the running frame loop, null when none
void* frameUser;

void setError(const char* text) { std::snprintf(lastError, sizeof lastError, "%s", text); }

void push(const PlatEvent& ev) {
    if (queue.count == queueSize) return;  // full: dropped
    queue.items[(queue.head + queue.count) % queueSize] = ev;
    queue.count++;
}

// Windows virtual-key code of a DOM key code, 0 for keys the program has no
// use for. The DOM's keyCode values for these keys are the same numbers.
int virtualKey(const EmscriptenKeyboardEvent* e) {
    unsigned code = e->keyCode;
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return (int)code;
    if (code >= 0x70 && code <= 0x7B) return (int)code;  // F1..F12
    if (code >= 0x60 && code <= 0x69) return (int)code;  // keypad digits
    switch (code) {
    case 27: case 13: case 32: case 8: case 9: case 16: case 17: case 18: case 19:
    case 33: case 34: case 35: case 36: case 37: case 38: case 39: case 40: case 45: case 46:
        return (int)code;
    default:
        return 0;
    }
}

EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* e, void*) {
    if (!web.made || e->repeat) return EM_FALSE;
    int key = virtualKey(e);
    if (!key) return EM_FALSE;
    push({type == EMSCRIPTEN_EVENT_KEYDOWN ? PLAT_EVENT_KEYDOWN : PLAT_EVENT_KEYUP, key, 0});
    return key == 27 ? EM_FALSE : EM_TRUE;  // Escape also leaves the browser's fullscreen
}

EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    if (web.made) push({e->hidden ? PLAT_EVENT_MINIMIZE : PLAT_EVENT_RESTORE, 0, 0});
    return EM_FALSE;
}

EM_BOOL onContextLost(int, const void*, void*) {
    // The browser took the GL context away (the GPU was reset, too many
    // contexts): nothing more can be drawn, the show ends.
    std::fprintf(stderr, "platform: the WebGL context was lost; ending\n");
    platPostQuit(1);
    return EM_TRUE;
}

EM_BOOL onFrame(double, void*) {
    if (!frameFn) return EM_FALSE;
    platAudioPump();
    if (frameFn(frameUser).running) return EM_TRUE;
    frameFn = nullptr;
    return EM_FALSE;
}

}  // namespace

void platForceWindowStepFailure(int step) { forcedFailure = step; }

bool platWindowRegisterClass() {
    if (forcedFailure == 1) return false;
    int exists = EM_ASM_INT({ return document.querySelector(UTF8ToString($0)) ? 1 : 0; }, canvasTarget);
    if (!exists) {
        setError("the page has no canvas for the show");
        return false;
    }
    return true;
}

bool platWindowFindMode(int, int, int) { return forcedFailure != 2; }

void platWindowHiddenOnly(bool) {}  // the canvas is always shown

// The page always names a size; the browser's window stands for the desktop.
bool platDesktopSize(int* width, int* height) {
    *width = EM_ASM_INT({ return window.innerWidth; });
    *height = EM_ASM_INT({ return window.innerHeight; });
    return *width > 0 && *height > 0;
}

bool platWindowCreate(const char*, int width, int height, int, unsigned flags) {
    if (forcedFailure == 3) return false;
    if (width <= 0 || height <= 0 ||
        emscripten_set_canvas_element_size(canvasTarget, width, height) != EMSCRIPTEN_RESULT_SUCCESS) {
        setError("the canvas cannot take that size");
        return false;
    }
    web.width = width;
    web.height = height;
    web.hidden = (flags & PLAT_HIDDEN) != 0;
    web.made = true;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onKey);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, onVisibility);
    return true;
}

bool platWindowDeviceContext() { return forcedFailure != 4 && web.made; }
bool platWindowChoosePixelFormat(int) { return forcedFailure != 5 && web.made; }
bool platWindowSetPixelFormat() { return forcedFailure != 6 && web.made; }

bool platWindowCreateContext() {
    if (forcedFailure == 7) return false;
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_TRUE;
    attributes.stencil = EM_FALSE;
    attributes.antialias = EM_FALSE;
    attributes.premultipliedAlpha = EM_FALSE;
    attributes.preserveDrawingBuffer = EM_FALSE;
    attributes.majorVersion = 1;
    attributes.minorVersion = 0;
    web.context = emscripten_webgl_create_context(canvasTarget, &attributes);
    if (web.context <= 0) {
        setError("the browser gives no WebGL context (WebGL is off or unsupported)");
        web.context = 0;
        return false;
    }
    emscripten_set_webglcontextlost_callback(canvasTarget, nullptr, EM_FALSE,
                                             (em_webgl_context_callback)onContextLost);
    return true;
}

bool platWindowMakeCurrent() {
    if (forcedFailure == 8 || !web.context) return false;
    return emscripten_webgl_make_context_current(web.context) == EMSCRIPTEN_RESULT_SUCCESS;
}

// WebGL's entry points are linked, not looked up.
void* platGlProcAddress(const char*) { return nullptr; }

void platWindowShow() {
    if (!web.hidden) EM_ASM({ if (Module.ombrixalPage) Module.ombrixalPage.showCanvas(); });
}

void platWindowReleaseContext() {
    if (!web.context) return;
    emscripten_webgl_make_context_current(0);
    emscripten_webgl_destroy_context(web.context);
    web.context = 0;
}

void platWindowDestroy() {
    if (!web.made) return;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, nullptr);
    EM_ASM({ if (Module.ombrixalPage) Module.ombrixalPage.hideCanvas(); });
    web.made = false;
    queue.count = 0;
}

void platWindowUnregisterClass() {}
void platRestoreDesktopMode() {}
bool platEnterFullscreenMode() { return forcedFailure != 9; }
bool platWindowExists() { return web.made; }

void platWindowDrawableSize(int* width, int* height) {
    *width = web.width;
    *height = web.height;
}

// The browser shows what was drawn once the frame callback returns.
void platSwapBuffers() {}

// The canvas is the picture: its drawing buffer has the chosen size, and the
// page's style sheet fits it to the browser's window or the screen.
bool platWindowPreparePicture(int, int, int, int) { return true; }
void platPictureSize(int* width, int* height) { platWindowDrawableSize(width, height); }
int platPictureSamples() { return 0; }

void platHideCursor() {
    EM_ASM({
        var canvas = document.querySelector(UTF8ToString($0));
        if (canvas) canvas.style.cursor = 'none';
    }, canvasTarget);
}

const char* platLastError() { return lastError; }

// ---- Events -------------------------------------------------------------

void platPushEvent(const PlatEvent& ev) { push(ev); }

void platPostQuit(int code) { push({PLAT_EVENT_QUIT, code, 0}); }

bool platPeekEvent() { return queue.count > 0; }

bool platNextEvent(PlatEvent* ev) {
    if (queue.count == 0) {
        ev->type = PLAT_EVENT_NONE;
        return false;
    }
    *ev = queue.items[queue.head];
    queue.head = (queue.head + 1) % queueSize;
    queue.count--;
    return true;
}

// A page cannot be ended by a signal; closing its tab ends everything at once.
void platCatchEndSignals() {}
void platBeginShutdown() {}
int platEndSignal() { return 0; }

// ---- Message box, clock -----------------------------------------------------

void platSetMessageHook(PlatMessageHook hook) { messageHook = hook; }

void platMessageBox(const char* caption, const char* text) {
    if (messageHook) {
        messageHook(caption, text);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", caption, text);
    EM_ASM({
        if (Module.ombrixalPage) Module.ombrixalPage.message(UTF8ToString($0), UTF8ToString($1));
    }, caption, text);
}

// performance.now() in microseconds.
bool platCounterFrequency(int64_t* frequency) {
    *frequency = 1000000;
    return true;
}

int64_t platCounter() { return (int64_t)(emscripten_get_now() * 1000.0); }

uint32_t platMilliseconds() { return (uint32_t)(uint64_t)emscripten_get_now(); }

// ---- The start screen ------------------------------------------------------

void platSetDialogArt(const uint8_t*, size_t, const uint8_t*, size_t) {
    // The page shows the same picture, served beside it.
}

int platRunSetupDialog(PlatLaunchFn launch, const PlatDialogScript*) {
    dialogLaunch = launch;
    EM_ASM({ if (Module.ombrixalPage) Module.ombrixalPage.showStartScreen(); });
    return PLAT_DIALOG_LATER;
}

// ---- The host's frame loop ------------------------------------------------

void platRunFrameLoop(PlatFrameFn fn, PlatWaitFn, void* user) {
    frameFn = fn;
    frameUser = user;
    emscripten_request_animation_frame_loop(onFrame, nullptr);
}

bool platHostTestMode() {
    return EM_ASM_INT({ return Module.ombrixalPage && Module.ombrixalPage.testMode ? 1 : 0; }) != 0;
}

// ---- Called by the page -------------------------------------------------------

extern "C" {

// The start screen's " Launch Demo !": opens the show at that size. 0 when it
// started; anything else keeps the start screen up (the reason was shown).
EMSCRIPTEN_KEEPALIVE int platWebLaunch(int width, int height) {
    PlatLaunchFn launch = dialogLaunch;
    if (!launch) return -1;
    dialogLaunch = nullptr;  // one launch per start screen
    PlatLaunchChoice choice = {width, height, 32, 0, false};
    int result = launch(choice);
    if (result != 0 && !dialogLaunch) dialogLaunch = launch;  // still up: another try
    return result;
}

}  // extern "C"

// ---- Smooth motion: the swap's wait for the display, and its refresh ----------

// The browser shows a canvas at its own refresh, once per frame callback: a
// page never waits in a swap, and the callbacks come at the display's rate.
PlatSwapSync platSetSwapSync(bool) { return PLAT_SWAP_IMMEDIATE; }

// The page does not learn the display's rate; its frame callbacks keep it.
float platDisplayRefreshRate() { return 0.0f; }

bool platHostSmoothMotion() {
    return EM_ASM_INT({ return Module.ombrixalPage && Module.ombrixalPage.smooth ? 1 : 0; }) != 0;
}
