// The audio output: opening it says nothing on standard error, whatever the
// back ends SDL probes would print (on a machine without a sound device,
// sndio's ALSA back end prints "couldn't open play stream"), and standard
// error works as before afterwards.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/audio.h"

namespace {

void silence(void*, float* stereo, int frames) {
    for (int i = 0; i < frames * 2; i++) stereo[i] = 0;
}

// Standard error of the process into a file while `body` runs; its text.
template <class Body>
std::string stderrDuring(Body body) {
    char path[] = "/tmp/ombrixal-audio-stderr-XXXXXX";
    int file = mkstemp(path);
    EXPECT_GE(file, 0);
    fflush(stderr);
    int saved = dup(2);
    dup2(file, 2);
    body();
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string text;
    char buf[512];
    lseek(file, 0, SEEK_SET);
    for (ssize_t n; (n = read(file, buf, sizeof buf)) > 0;) text.append(buf, (size_t)n);
    close(file);
    unlink(path);
    return text;
}

TEST(Audio, OpeningTheDeviceWritesNothingOnStandardErrorAndLeavesItWorking) {
    std::string during = stderrDuring([] {
        EXPECT_TRUE(platAudioOpen(48000, 1024, silence, nullptr, true));
        EXPECT_NE(platAudioKind(), PLAT_AUDIO_CLOSED);
        EXPECT_TRUE(platAudioStart(1024));
        platAudioClose();
    });
    EXPECT_EQ(during, "") << "output: " << platAudioName();
    std::string after = stderrDuring([] { fprintf(stderr, "still here\n"); });
    EXPECT_EQ(after, "still here\n");
}

}  // namespace
