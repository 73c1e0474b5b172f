// Ended from outside: SIGINT, SIGTERM and SIGHUP while the window is up turn
// into one Escape key press (the show then ends through its whole shutdown);
// another signal once the shutdown has begun, or any while no window of ours
// exists, ends the process at once with 128 + the signal's number. Each case
// runs in a child process, which the signals may end.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "app/window.h"

namespace {

// What the child saw, written to the pipe before it raises the last signal.
struct Report {
    bool windowOpened;
    bool escapeQueued;   // the first signal became an Escape key press
    bool oneEscape;      // and only one, however many came before it was taken
    int endSignal;       // platEndSignal() then
};

enum Stage { SHUTTING_DOWN, WINDOW_CLOSED };

// In the child: a hidden window, `first` raised (twice: the second before the
// loop took the first is still just a request), the event queue read, then
// the stage entered and `last` raised. Reaching the end is a failure: _exit(99).
void child(int fd, int first, int last, Stage stage) {
    Report r = {};
    r.windowOpened = openWindow("signals", 64, 48, 32, WINDOW_DESKTOP | WINDOW_HIDDEN) == 0;
    raise(first);
    raise(first);
    int escapes = 0;
    PlatEvent ev;
    while (platPeekEvent() && platNextEvent(&ev))
        if (ev.type == PLAT_EVENT_KEYDOWN && ev.a == VK_ESCAPE) escapes++;
    r.escapeQueued = escapes >= 1;
    r.oneEscape = escapes == 1;
    r.endSignal = platEndSignal();
    if (stage == SHUTTING_DOWN) platBeginShutdown();
    if (stage == WINDOW_CLOSED) closeWindow(nullptr);
    if (write(fd, &r, sizeof r) != (ssize_t)sizeof r) _exit(98);
    raise(last);
    _exit(99);
}

TEST(EndSignals, FirstBecomesEscapeAnotherDuringShutdownEndsAtOnce) {
    struct Case {
        int first, last;
        Stage stage;
    } cases[] = {
        {SIGHUP, SIGHUP, SHUTTING_DOWN},  {SIGINT, SIGTERM, SHUTTING_DOWN}, {SIGTERM, SIGINT, SHUTTING_DOWN},
        {SIGTERM, SIGHUP, WINDOW_CLOSED}, {SIGHUP, SIGTERM, WINDOW_CLOSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.first)) + " then " + strsignal(c.last) +
                     (c.stage == SHUTTING_DOWN ? " during shutdown" : " with the window closed"));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        fflush(nullptr);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            child(fds[1], c.first, c.last, c.stage);
        }
        close(fds[1]);
        Report r = {};
        ssize_t got = read(fds[0], &r, sizeof r);
        close(fds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_EQ(got, (ssize_t)sizeof r) << "the child died before its report: status " << status;
        ASSERT_TRUE(r.windowOpened) << "no display?";
        EXPECT_TRUE(r.escapeQueued);
        EXPECT_TRUE(r.oneEscape);
        EXPECT_EQ(r.endSignal, c.first);
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.last);
    }
}

}  // namespace
