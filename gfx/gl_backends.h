// The renderers behind the drawing seam, for gfx/gl.cpp alone: it chooses
// one, fills the table from it and releases it. Neither backend knows the
// other or the choice: the calls go one way, from gl.cpp down.
#pragma once

#include <string>

#include "gfx/gl.h"

// gl11.cpp: the desktop's GL 1.1 entry points (empty in a browser).
extern const GlFunctions gl11Functions;

// es2_renderer.cpp: starts the ES renderer on the current context (its entry
// points through `loader`, the version checked, a first shader built) and
// gives its table; false with the reason when it cannot. One already running
// is kept when the context is refused (entry points, version) and replaced
// once the new one is accepted.
bool es2Start(GlProcLoader loader, GlFunctions& table, std::string& error);
bool es2Started();
// Deletes its GL objects and its state; nothing when it is not started.
void es2Stop();
// Its counts (gfx/gl.h's rendererCounts).
RendererCounts es2Counts();
// Shader sources that do not compile, to show how a failing shader is reported.
void es2BreakShaders(bool broken);
