// Test helper: offers one more display mode, WIDTHxHEIGHT, on the first
// output of the screen, so a program can switch an Xvfb screen (which starts
// with one mode only) to a mode other than the desktop's. A mode belongs to
// the client that made it and goes when that client disconnects, unless the
// client's resources are kept (RetainPermanent), as here: the mode stays for
// the server's lifetime.
// Usage: xrandr_add_mode WIDTH HEIGHT
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: xrandr_add_mode WIDTH HEIGHT\n");
        return 2;
    }
    int width = atoi(argv[1]), height = atoi(argv[2]);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        fprintf(stderr, "xrandr_add_mode: cannot open the display\n");
        return 1;
    }
    XRRScreenResources* res = XRRGetScreenResources(display, DefaultRootWindow(display));
    if (!res || res->noutput < 1) {
        fprintf(stderr, "xrandr_add_mode: the screen has no RandR output\n");
        return 1;
    }
    XSetCloseDownMode(display, RetainPermanent);
    std::string name = std::to_string(width) + "x" + std::to_string(height);
    XRRModeInfo mode = {};
    mode.width = (unsigned)width;
    mode.height = (unsigned)height;
    mode.hSyncStart = mode.width + 40;  // any plausible timings: a virtual screen shows nothing
    mode.hSyncEnd = mode.width + 168;
    mode.hTotal = mode.width + 256;
    mode.vSyncStart = mode.height + 1;
    mode.vSyncEnd = mode.height + 5;
    mode.vTotal = mode.height + 28;
    mode.dotClock = (unsigned long)mode.hTotal * mode.vTotal * 60;
    mode.name = &name[0];
    mode.nameLength = (unsigned)name.size();
    RRMode id = XRRCreateMode(display, DefaultRootWindow(display), &mode);
    XRRAddOutputMode(display, res->outputs[0], id);
    XSync(display, False);
    XRRFreeScreenResources(res);
    XCloseDisplay(display);
    return 0;
}
