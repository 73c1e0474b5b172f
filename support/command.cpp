/*
 * Reads a shell command's output to the end before pclose, since closing the pipe early could kill
 * a command still writing.
 */
#include "support/command.h"

#include <sys/wait.h>

#include <cstdio>

CommandRun runCommand(const std::string& command) {
    CommandRun r;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}
