#include "base/trace.h"

static TracePhaseHook phaseHook;  // null in the demo
static TraceDrawHook drawHook;    // null in the demo

void setTracePhaseHook(TracePhaseHook hook) { phaseHook = hook; }

void tracePhase(unsigned scene, unsigned phase) {
    if (phaseHook) phaseHook(scene, phase);
}

void setTraceDrawHook(TraceDrawHook hook) { drawHook = hook; }

void traceDraw(const char* step) {
    if (drawHook) drawHook(step);
}
