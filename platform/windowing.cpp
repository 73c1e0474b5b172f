#include "platform/windowing.h"

#include <cstdlib>
#include <cstring>

namespace {

// x11 or wayland when the variable names one of them (GDK_BACKEND may list
// several, "wayland,x11": the first counts).
const char* named(const char* variable) {
    const char* v = getenv(variable);
    if (!v) return nullptr;
    if (!strncmp(v, "wayland", 7)) return "wayland";
    if (!strncmp(v, "x11", 3)) return "x11";
    return nullptr;
}

bool set(const char* variable) {
    const char* v = getenv(variable);
    return v && *v;
}

}  // namespace

const char* platWindowingSystem() {
    if (const char* sdl = named("SDL_VIDEODRIVER")) return sdl;
    if (const char* gdk = named("GDK_BACKEND")) return gdk;
    if (set("WAYLAND_DISPLAY")) return "wayland";
    if (set("DISPLAY")) return "x11";
    return nullptr;
}
