/*
 * Keeps a stop flag and its exit code; the first request's code holds until clearStopRequest.
 */
#include "base/stop.h"

static bool stopWanted;
static int stopCode;

void requestStop(int exitCode) {
    if (!stopWanted) stopCode = exitCode;
    stopWanted = true;
}

bool stopRequested() { return stopWanted; }
int stopExitCode() { return stopCode; }

void clearStopRequest() {
    stopWanted = false;
    stopCode = 0;
}
