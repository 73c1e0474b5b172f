// The ES renderer's start and stop: its entry points looked up from the
// context (or linked, under emscripten), the context's version checked, the
// front's state made and the backend set up; and its table, each entry the
// front's function of the same name.
#include <cstring>
#include <string>

#include "gfx/es2_api.h"  // first: the ES prototypes come with the first GL header
#include "gfx/es2_backend.h"
#include "gfx/es2_front.h"
#include "gfx/es2_programs.h"
#include "gfx/gl_backends.h"

namespace {

const GlFunctions es2Functions = {
#define ES2_ENTRY(ret, name, function, params) es2::es2##name,
    GL_ENTRY_POINTS(ES2_ENTRY)
#undef ES2_ENTRY
};

bool loadEntryPoints(GlProcLoader loader, Es2Api& api, std::string& error) {
#ifdef __EMSCRIPTEN__
    (void)loader;
    (void)error;
#define ES2_LOAD(name) api.name = &::name;
    ES2_ENTRY_POINTS(ES2_LOAD)
#undef ES2_LOAD
    return true;
#else
    std::string missing;
#define ES2_LOAD(name)                                                                    \
    api.name = loader ? reinterpret_cast<decltype(api.name)>(loader(#name)) : nullptr; \
    if (!api.name) missing += std::string(missing.empty() ? "" : ", ") + #name;
    ES2_ENTRY_POINTS(ES2_LOAD)
#undef ES2_LOAD
    if (!missing.empty()) {
        error = "the GL context lacks OpenGL ES 2.0 entry points: " + missing;
        return false;
    }
    return true;
#endif
}

// "OpenGL ES 3.2 Mesa ...", "OpenGL ES 2.0 (WebGL 1.0)": ES of version 2 or later.
bool isEs2OrLater(const char* version) {
    if (!version) return false;
    const char* p = std::strstr(version, "OpenGL ES");
    if (!p) return false;
    // Steps over the nine characters of "OpenGL ES". The loop below then skips to the version, so
    // "OpenGL ES-CM 1.1" stops at the 1 and is refused. Only that first digit is looked at.
    p += 9;
    while (*p == ' ' || *p == '-' || (*p >= 'A' && *p <= 'Z')) p++;  // "-CM ", "-CL " profiles of ES 1
    return *p >= '2' && *p <= '9';
}

}  // namespace

bool es2Start(GlProcLoader loader, GlFunctions& table, std::string& error) {
    using namespace es2;
    error.clear();
    Es2Api api;
    if (!loadEntryPoints(loader, api, error)) return false;
    const char* version = (const char*)api.glGetString(GL_VERSION);
    if (!isEs2OrLater(version)) {
        error = std::string("the GL context is not OpenGL ES 2.0 or later (it is \"") + (version ? version : "unknown") +
                "\")";
        return false;
    }
    es2Stop();
    es = api;
    F = new Es2Front();
    for (int w = 0; w < 3; w++) F->stack[w][0] = mat4Identity();
    F->lights[0].diffuse[0] = F->lights[0].diffuse[1] = F->lights[0].diffuse[2] = 1.0f;
    F->lights[0].specular[0] = F->lights[0].specular[1] = F->lights[0].specular[2] = 1.0f;
    // A first shader, so that a context whose compiler fails is refused now.
    if (!backendStart(currentKey(DRAW_TRIANGLES), F->viewport, F->maxViewport, error)) {
        delete F;
        F = nullptr;
        return false;
    }
    table = es2Functions;
    return true;
}

bool es2Started() { return es2::F != nullptr; }

void es2Stop() {
    using namespace es2;
    if (!F) return;
    backendStop();
    delete F;
    F = nullptr;
}

void es2BreakShaders(bool broken) { es2::breakShaderSources(broken); }

RendererCounts es2Counts() {
    const es2::Es2Counts& c = es2::backendCounts();
    return {c.replays, c.uploads, c.draws};
}
