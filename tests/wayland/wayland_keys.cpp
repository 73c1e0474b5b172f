// Presses keys on a Wayland compositor as a keyboard does: a virtual keyboard
// (zwp_virtual_keyboard_manager_v1, as wlroots compositors offer it) on the
// first seat, with a US keymap made by xkbcommon, whose presses and releases
// go to the focused surface.
//
//   wayland_keys KEY...        presses and releases each key in turn
//   wayland_keys               reads keys from standard input, one a line,
//                              until it ends (one keyboard for a whole test)
//
// KEY is a name (Escape, Return, Tab, Up, Down, Left, Right, space, a letter
// or digit), "wait:MS" for a pause, or "hold:NAME" for a key kept down until
// "release:NAME". Exit status 0 when every key was delivered to the
// compositor, 1 on an unknown name or a failed connection.
//
// Modifiers (Shift_L, Control_L, Alt_L held) go with the keys as a keyboard
// sends them.
//
// A keyboard that has just appeared on the seat is not yet known to the
// focused client, so the first key goes after a short settling pause.
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

namespace {

struct Globals {
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
};

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* g = static_cast<Globals*>(data);
    if (!g->seat && std::strcmp(interface, wl_seat_interface.name) == 0)
        g->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        g->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}
void onGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

struct KeyName {
    const char* name;
    int code;
};
const KeyName keyNames[] = {
    {"Escape", KEY_ESC},   {"Return", KEY_ENTER}, {"Tab", KEY_TAB},     {"space", KEY_SPACE},
    {"Up", KEY_UP},        {"Down", KEY_DOWN},    {"Left", KEY_LEFT},   {"Right", KEY_RIGHT},
    {"BackSpace", KEY_BACKSPACE}, {"Shift_L", KEY_LEFTSHIFT}, {"Alt_L", KEY_LEFTALT},
    {"Control_L", KEY_LEFTCTRL},  {"F4", KEY_F4},  {"F11", KEY_F11},
};
const char letterRow[] = "qwertyuiopasdfghjklzxcvbnm";
const int letterCodes[] = {KEY_Q, KEY_W, KEY_E, KEY_R, KEY_T, KEY_Y, KEY_U, KEY_I, KEY_O, KEY_P, KEY_A, KEY_S, KEY_D,
                           KEY_F, KEY_G, KEY_H, KEY_J, KEY_K, KEY_L, KEY_Z, KEY_X, KEY_C, KEY_V, KEY_B, KEY_N, KEY_M};
const int digitCodes[] = {KEY_0, KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9};

// The evdev code of a key name, or -1.
int keyCode(const std::string& name) {
    for (const KeyName& k : keyNames)
        if (name == k.name) return k.code;
    if (name.size() == 1) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
        if (const char* p = std::strchr(letterRow, c); p && c) return letterCodes[p - letterRow];
        if (c >= '0' && c <= '9') return digitCodes[c - '0'];
    }
    return -1;
}

uint32_t nowMs() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The US keymap, and its text in a memory file; the file's descriptor, or -1.
int keymapFile(xkb_context* ctx, xkb_keymap** out, size_t* size) {
    xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(ctx, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    *out = keymap;
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    int fd = -1;
    if (text) {
        *size = std::strlen(text) + 1;
        fd = memfd_create("wayland-keys-keymap", MFD_CLOEXEC);
        if (fd >= 0 && write(fd, text, *size) != static_cast<ssize_t>(*size)) {
            close(fd);
            fd = -1;
        }
    }
    free(text);
    return fd;
}

// The compositor passes a virtual keyboard's keys on as they come and takes
// its modifiers (Shift held, say) only from the client: the keyboard keeps
// its own XKB state and sends the modifiers after every key that changes them.
class Keyboard {
public:
    Keyboard(wl_display* display, zwp_virtual_keyboard_v1* kb, xkb_state* state)
        : display_(display), kb_(kb), state_(state) {}

    // Sends one token; false on an unknown name or a lost connection.
    bool send(const std::string& token) {
        if (token.empty()) return true;
        if (token.rfind("wait:", 0) == 0) {
            pause(std::stoi(token.substr(5)));
            return true;
        }
        bool hold = token.rfind("hold:", 0) == 0;
        bool release = token.rfind("release:", 0) == 0;
        std::string name = hold ? token.substr(5) : release ? token.substr(8) : token;
        int code = keyCode(name);
        if (code < 0) {
            std::fprintf(stderr, "wayland_keys: unknown key \"%s\"\n", name.c_str());
            return false;
        }
        if (!release) key(code, true);
        if (!release && !hold) {
            if (wl_display_roundtrip(display_) < 0) return lost();
            pause(40);  // a key held for a moment, as a finger holds it
        }
        if (!hold) key(code, false);
        if (wl_display_roundtrip(display_) < 0) return lost();
        pause(40);
        return true;
    }

private:
    void key(int code, bool down) {
        zwp_virtual_keyboard_v1_key(kb_, nowMs(), code, down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
        // XKB numbers keys 8 above evdev.
        if (xkb_state_update_key(state_, code + 8, down ? XKB_KEY_DOWN : XKB_KEY_UP) & XKB_STATE_MODS_EFFECTIVE)
            zwp_virtual_keyboard_v1_modifiers(kb_, xkb_state_serialize_mods(state_, XKB_STATE_MODS_DEPRESSED),
                                              xkb_state_serialize_mods(state_, XKB_STATE_MODS_LATCHED),
                                              xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED),
                                              xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE));
    }
    bool lost() {
        std::fprintf(stderr, "wayland_keys: the compositor closed the connection\n");
        return false;
    }
    wl_display* display_;
    zwp_virtual_keyboard_v1* kb_;
    xkb_state* state_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("usage: wayland_keys [KEY|wait:MS|hold:KEY|release:KEY]...\n"
                    "  without keys, reads them from standard input, one a line\n");
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        std::string t = argv[i];
        if (t.rfind("wait:", 0) == 0) continue;
        std::string name = t.rfind("hold:", 0) == 0 ? t.substr(5) : t.rfind("release:", 0) == 0 ? t.substr(8) : t;
        if (keyCode(name) < 0) {
            std::fprintf(stderr, "wayland_keys: unknown key \"%s\"\n", name.c_str());
            return 1;
        }
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "wayland_keys: cannot connect to the Wayland display \"%s\"\n",
                     getenv("WAYLAND_DISPLAY") ? getenv("WAYLAND_DISPLAY") : "wayland-0");
        return 1;
    }
    Globals g;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &g);
    wl_display_roundtrip(display);
    if (!g.seat || !g.manager) {
        std::fprintf(stderr, "wayland_keys: the compositor offers no %s\n",
                     g.seat ? "virtual keyboard (zwp_virtual_keyboard_manager_v1)" : "seat");
        return 1;
    }
    zwp_virtual_keyboard_v1* kb = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(g.manager, g.seat);
    size_t size = 0;
    xkb_context* ctx = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* keymap = nullptr;
    int fd = ctx ? keymapFile(ctx, &keymap, &size) : -1;
    xkb_state* state = keymap ? xkb_state_new(keymap) : nullptr;
    if (fd < 0 || !state) {
        std::fprintf(stderr, "wayland_keys: cannot make a US keymap with xkbcommon\n");
        return 1;
    }
    zwp_virtual_keyboard_v1_keymap(kb, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<uint32_t>(size));
    close(fd);
    zwp_virtual_keyboard_v1_modifiers(kb, 0, 0, 0, 0);
    if (wl_display_roundtrip(display) < 0) {
        std::fprintf(stderr, "wayland_keys: the compositor refused the keyboard\n");
        return 1;
    }
    pause(300);  // the focused client binds the seat's new keyboard

    Keyboard keyboard(display, kb, state);
    bool ok = true;
    if (argc > 1) {
        for (int i = 1; i < argc && ok; ++i) ok = keyboard.send(argv[i]);
    } else {
        std::string line;
        while (ok && std::getline(std::cin, line)) ok = keyboard.send(line);
    }
    zwp_virtual_keyboard_v1_destroy(kb);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    xkb_state_unref(state);
    xkb_keymap_unref(keymap);
    xkb_context_unref(ctx);
    return ok ? 0 : 1;
}
