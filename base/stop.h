// The stop request: how a host (the capture tool, a test, a browser page)
// ends the show after the pass that is running, with an exit code, without
// pretending a key was pressed. The show clears it when it opens.
#pragma once

void requestStop(int exitCode);
bool stopRequested();
int stopExitCode();
void clearStopRequest();
