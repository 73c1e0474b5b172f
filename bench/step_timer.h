// Cost of each drawing step of a render, by the names the scenes mark with
// traceDraw: a glFinish at every mark, so each step's rasterisation is done
// before the next begins (which serialises the renders a little: their sum
// is somewhat more than the render alone).
#pragma once

#include "gfx/gl.h"

#include <chrono>
#include <map>
#include <string>

#include "base/trace.h"

namespace bench {

struct StepTimes {
    std::map<std::string, double> ms;  // summed over the renders timed
    int renders = 0;
};

inline StepTimes*& activeSteps() {
    static StepTimes* steps;
    return steps;
}

inline void markStep(const char* step) {
    static std::string current;
    static std::chrono::steady_clock::time_point since;
    gl.Finish();
    auto now = std::chrono::steady_clock::now();
    if (!current.empty() && activeSteps())
        activeSteps()->ms[current] += std::chrono::duration<double, std::milli>(now - since).count();
    current = step;
    since = std::chrono::steady_clock::now();
}

// One render with every step timed into `steps`.
inline void timeSteps(void (*render)(), StepTimes& steps) {
    activeSteps() = &steps;
    setTraceDrawHook(markStep);
    markStep("");
    render();
    markStep("");
    setTraceDrawHook(nullptr);
    activeSteps() = nullptr;
    steps.renders++;
}

}  // namespace bench
