// Running a shell command from a test: its standard output and exit status.
#pragma once

#include <string>

struct CommandRun {
    int status = -1;   // exit status; -1 when it could not start or died of a signal
    std::string out;   // standard output
};

CommandRun runCommand(const std::string& command);

// Standard output alone, for commands whose status the caller does not check.
inline std::string commandOutput(const std::string& command) { return runCommand(command).out; }
