// Test harness for the scene timelines: the demo's content when it has been
// generated (OMBRIXAL_CONTENT_DIR), a recorder for the trace hook, and a
// frame grabber on the swap hook. Scene state lives in module-level records
// that start does not reset, so each test program plays its scene once and
// its tests read the recording.
#pragma once

#include "gfx/gl.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/trace.h"
#include "app/engine.h"
#include "app/window.h"
#include "archive/archive.h"
#include "gfx/texture_archive.h"
#include "gfx/glstate.h"
#include "support/gl_context.h"

namespace harness {

inline std::string contentPath(const char* name) { return std::string(OMBRIXAL_CONTENT_DIR) + "/" + name; }

inline bool fileExists(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (f) fclose(f);
    return f != nullptr;
}

// A hidden 800 x 600 window with the GL start-up state, the hooks installed.
inline bool openScene(int width = 800, int height = 600);

// Registers the generated archives, as the loading sequence does. False (and
// nothing registered: the scenes then run on empty objects) when they are
// not there yet.
inline bool openContent() {
    std::string textures = contentPath("gltexture.mdf"), objects = contentPath("globject.mdf");
    if (!fileExists(textures) || !fileExists(objects)) return false;
    setActiveTexturePack(&TexturePack);
    setActiveObjectPack(&ObjectPack);
    if (TexturePack.open(textures.c_str()) != 0) return false;
    return ObjectPack.open(objects.c_str(), false, nullptr, nullptr) == 0;
}

// Phase reports, stamped with the number of the update that made them.
struct TraceEvent {
    unsigned scene, phase, update;
};
inline std::vector<TraceEvent>& traceEvents() {
    static std::vector<TraceEvent> events;
    return events;
}
inline unsigned& currentUpdate() {
    static unsigned update;
    return update;
}
inline void recordPhase(unsigned scene, unsigned phase) { traceEvents().push_back({scene, phase, currentUpdate()}); }

// The finished frame, read from the back buffer just before the swap.
struct Frame {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;  // bottom row first
    const unsigned char* at(int x, int y) const { return &rgba[4 * (y * width + x)]; }
};
inline Frame& grabbed() {
    static Frame frame;
    return frame;
}
inline void grabFrame() {
    Frame& f = grabbed();
    f.width = windowState.width;
    f.height = windowState.height;
    f.rgba.assign((size_t)f.width * f.height * 4, 0);
    readTestPixels(0, 0, f.width, f.height, f.rgba.data());
}

// With OMBRIXAL_SCENE_FRAMES set to a folder, writes the grabbed frame there
// as <name>.ppm (for looking at while developing).
inline void dumpFrame(const char* name) {
    const char* dir = getenv("OMBRIXAL_SCENE_FRAMES");
    const Frame& f = grabbed();
    if (!dir || f.width == 0) return;
    std::string path = std::string(dir) + "/" + name + ".ppm";
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) return;
    fprintf(out, "P6\n%d %d\n255\n", f.width, f.height);
    for (int y = f.height - 1; y >= 0; y--)
        for (int x = 0; x < f.width; x++) fwrite(f.at(x, y), 1, 3, out);
    fclose(out);
}

inline bool openScene(int width, int height) {
    if (!openTestGLContext(width, height)) return false;
    initGL();
    setFrameRate(UPDATES_PER_SECOND);  // the fixed step; tests call update directly
    setTracePhaseHook(recordPhase);
    setSwapHook(grabFrame);
    return true;
}

}  // namespace harness
