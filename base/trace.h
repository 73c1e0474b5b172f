// Timeline trace: scenes report their phase changes here. The demo installs
// no hook, so a report costs one test of a null pointer; the capture tool
// prints them.
#pragma once

typedef void (*TracePhaseHook)(unsigned scene, unsigned phase);

void setTracePhaseHook(TracePhaseHook hook);
void tracePhase(unsigned scene, unsigned phase);

// Drawing steps: a render marks where each of its steps begins ("land",
// "site glow", "credits", ...); the step lasts until the next mark or the
// end of the render. The render benchmarks time each step by name.
typedef void (*TraceDrawHook)(const char* step);

void setTraceDrawHook(TraceDrawHook hook);
void traceDraw(const char* step);
