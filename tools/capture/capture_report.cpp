// The capture's reports: the progress line, the per-scene tables of live
// runs and render times, and the summary at the end.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <unistd.h>

#include "app/shell.h"
#include "tools/capture/capture_run.h"

std::string clockText(double seconds) {
    char text[32];
    long s = std::lround(std::max(seconds, 0.0));
    snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

// Frames per second since scene 0 started.
double framesPerSecond(Clock::time_point now) {
    if (cap.frame == 0) return 0;
    double elapsed = std::chrono::duration<double>(now - cap.firstUpdate).count();
    return cap.frame / std::max(elapsed, 1e-6);
}

// Frames the run will have: --to, or else the production's length, which
// is scored to end with one pass of its soundtrack: the song's length from
// the music's start (the first picture) less the time to scene 0. 0 when
// unknown.
static double expectedFrames() {
    if (cap.opt.to > 0) return (double)cap.opt.to;
    if (cap.songSeconds <= 0 || !cap.anyPicture) return 0;
    double musicAtScene0 = (cap.firstUpdateTime - cap.firstPictureTime) / 1000.0;
    return std::max(1.0, (cap.songSeconds - musicAtScene0) * 30.0);  // steps
}

// On a terminal one line, rewritten twice a second; otherwise a plain line
// every 5 s.
void progress() {
    Clock::time_point now = Clock::now();
    if (now - cap.lastProgress < std::chrono::milliseconds(cap.terminal ? 500 : 5000)) return;
    if (now - cap.firstUpdate < std::chrono::seconds(1)) return;  // too early for a rate
    cap.lastProgress = now;
    double fps = framesPerSecond(now);
    char line[256];
    double total = expectedFrames();
    if (total > 0) {
        // The production's length is an estimate: never past 99 % before the end.
        double done = std::min(cap.frame / total, cap.opt.to > 0 ? 1.0 : 0.99);
        double left = std::max(0.0, total - cap.frame) / std::max(fps, 1e-6);
        snprintf(line, sizeof line, "capture: frame %u of %s%.0f (%.0f %%), scene %u, %.1f frames/s, %s left",
                 cap.frame, cap.opt.to > 0 ? "" : "about ", total, 100.0 * done, sceneIndex, fps,
                 clockText(left).c_str());
    } else {
        snprintf(line, sizeof line, "capture: frame %u (scene %u), video %s, %.1f frames/s", cap.frame,
                 sceneIndex, clockText(cap.videoFrames / (double)cap.opt.fps).c_str(), fps);
    }
    if (cap.terminal) fprintf(stderr, "\r%s\033[K", line);
    else fprintf(stderr, "%s\n", line);
}

// Peak resident memory of the process so far, in kB (0 when unknown).
static long peakMemoryKb() {
    FILE* f = fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kb = 0;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    fclose(f);
    return kb;
}

void printLiveStats() {
    printf("live run at %dx%d: scene updates renders skipped skipped%% render+swap ms: mean p99 max\n", cap.opt.width,
           cap.opt.height);
    for (int s = 0; s < SCENE_COUNT; s++) {
        const LiveScene& l = cap.live[s];
        if (l.updates == 0) continue;
        std::vector<double> v = cap.renderMs[s];
        std::sort(v.begin(), v.end());
        double sum = 0;
        for (double x : v) sum += x;
        unsigned skipped = l.passes > l.renders ? l.passes - l.renders : 0;
        double mean = v.empty() ? 0 : sum / v.size();
        double p99 = v.empty() ? 0 : v[std::min(v.size() - 1, (size_t)std::ceil(0.99 * v.size()) - 1)];
        double max = v.empty() ? 0 : v.back();
        printf("scene %d %u %u %u %.1f %.2f %.2f %.2f\n", s, l.updates, l.renders, skipped,
               l.passes ? 100.0 * skipped / l.passes : 0.0, mean, p99, max);
    }
    for (int s = 0; s < SCENE_COUNT; s++) {
        const LiveScene& l = cap.live[s];
        if (l.skippedListed == 0) continue;
        printf("scene %d skipped after updates", s);
        for (unsigned i = 0; i < l.skippedListed; i++) printf(" %u", l.skippedAt[i]);
        printf("%s\n", l.passes - l.renders > l.skippedListed ? " ..." : "");
    }
    printf("peak memory %.1f MB\n", peakMemoryKb() / 1024.0);
}

void printStats() {
    printf("render time at %dx%d (ms): scene frames mean p99 max\n", cap.opt.width, cap.opt.height);
    for (int s = 0; s < SCENE_COUNT; s++) {
        std::vector<double> v = cap.renderMs[s];
        if (v.empty()) continue;
        std::sort(v.begin(), v.end());
        double sum = 0;
        for (double x : v) sum += x;
        size_t p99 = std::min(v.size() - 1, (size_t)std::ceil(0.99 * v.size()) - 1);
        printf("scene %d %zu %.2f %.2f %.2f\n", s, v.size(), sum / v.size(), v[p99], v.back());
    }
}

// The end of the run on stderr: what was made and how long it took.
void printSummary(bool ok) {
    Clock::time_point now = Clock::now();
    if (cap.terminal) fprintf(stderr, "\r\033[K");
    double took = std::chrono::duration<double>(now - cap.started).count();
    fprintf(stderr, "capture: %s: %u frames at %dx%d", ok ? "done" : "FAILED", cap.frame, cap.opt.width,
            cap.opt.height);
    if (cap.opt.fps != 30) fprintf(stderr, ", %u pictures at %d a second", cap.picture, cap.opt.fps);
    if (cap.opt.supersample > 1) fprintf(stderr, " (supersample %d)", cap.opt.supersample);
    fprintf(stderr, ", %.1f frames/s; took %s\n", framesPerSecond(now), clockText(took).c_str());
    if (needVideo() && ok) {
        struct stat st;
        double mb = stat(cap.opt.video.c_str(), &st) == 0 ? st.st_size / 1e6 : 0;
        fprintf(stderr, "capture: %s: %zu pictures, %s of video (%.3f s), %.1f MB, %s preset\n",
                cap.opt.video.c_str(), cap.videoFrames, clockText(cap.videoFrames / (double)cap.opt.fps).c_str(),
                cap.videoFrames / (double)cap.opt.fps, mb, cap.opt.preset == PRESET_WEB ? "web" : "archive");
    }
    if (cap.reads > 0)
        fprintf(stderr, "capture: per picture %.2f ms reading back, %.2f ms waiting for the encoder\n",
                cap.readMs / cap.reads, cap.waitMs / cap.reads);
    if (cap.framesWritten > 0) fprintf(stderr, "capture: %ld PNG frames in %s\n", cap.framesWritten, cap.opt.framesDir.c_str());
    // Where the frames go in the sound, for putting the two together.
    if (cap.wavFrames > 0) {
        fprintf(stderr, "capture: %s: %.3f s of sound from the music's start", cap.opt.wav.c_str(),
                (double)cap.wavFrames / AUDIO_RATE);
        if (cap.firstFrame > 0)
            fprintf(stderr, "; frame %ld starts %.3f s into it", cap.firstFrame, cap.firstFrameSlot / (double)cap.opt.fps);
        fputc('\n', stderr);
    }
}
