/*
 * Runs a placeholder scene: start zeroes the update count and sets the clear colour, and render
 * only clears and swaps, so it shows whatever clear colour was set last.
 */
#include "scenes/unfinished.h"

#include "gfx/glstate.h"
#include "gfx/lights.h"
#include "scenes/scenes.h"

void unfinishedStart(UnfinishedScene& s) {
    s.updates = 0;
    setClearColor(s.r, s.g, s.b, 1.0f);
}

// The count rises before the test, so calls 1 to 90 return false and the 91st returns true.
bool unfinishedUpdate(UnfinishedScene& s) { return ++s.updates > 90; }

void unfinishedRender(const UnfinishedScene& s) {
    letterbox(0.0f);
    clearScreen();
    swapScreen();
}

// Stand-in rows, one per scene not yet written.
#define UNFINISHED_SCENE(n, r, g, b)                                   \
    static UnfinishedScene unfinished##n = {r, g, b, 0};               \
    void scene##n##Load() {}                                           \
    void scene##n##Unload() {}                                         \
    void scene##n##Start() { unfinishedStart(unfinished##n); }         \
    bool scene##n##Update() { return unfinishedUpdate(unfinished##n); } \
    void scene##n##Render() { unfinishedRender(unfinished##n); }

