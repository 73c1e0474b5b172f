// Timeline trace: scenes report their phase changes here. The demo installs
// no hook, so a report costs one test of a null pointer; the capture tool
// prints them.
#pragma once

typedef void (*TracePhaseHook)(unsigned scene, unsigned phase);

void setTracePhaseHook(TracePhaseHook hook);
void tracePhase(unsigned scene, unsigned phase);
