/*
 * Forwards each phase report to the one installed hook, if any.
 */
#include "app/trace.h"

static TracePhaseHook phaseHook;  // null in the demo

void setTracePhaseHook(TracePhaseHook hook) { phaseHook = hook; }

void tracePhase(unsigned scene, unsigned phase) {
    if (phaseHook) phaseHook(scene, phase);
}
