// The capture's reports: the progress line, the per-scene tables of live
// runs and render times, and the summary at the end.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "app/engine.h"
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
    return std::max(1.0, (cap.songSeconds - musicAtScene0) * UPDATES_PER_SECOND);  // steps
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
        // Without smoothing a pass draws at most one picture; with it, passes
        // without one are counted as they end.
        unsigned skipped = cap.opt.fps != UPDATES_PER_SECOND ? l.skipped : l.passes > l.renders ? l.passes - l.renders : 0;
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
    printMotionStats();
    printf("peak memory %.1f MB\n", peakMemoryKb() / 1024.0);
}

// How the pictures moved on a display refreshing 60 times a second in step
// with the loop (a refresh just before each 1/60 s point of the loop's time
// from the first picture's render on): at each refresh the last picture
// swapped before it is on screen, so a picture that took longer than a
// refresh to draw and swap misses its refresh; the camera's step
// from one refresh's picture to the next, over a scene, has a spread (its
// standard deviation over its mean, the judder) that is 0 for motion as even
// as the camera's own and about 1 when every picture is held for two
// refreshes. Only the refreshes where the camera moves count (a step within
// two refreshes of a non-zero one), and not a cut's jump (a step more than 8
// times the median moving step). Pictures a second per scene are its
// pictures over its length (its updates at 30 a second); dropped are grid
// pictures dropped as late.
static double judder(const std::vector<double>& steps) {
    std::vector<double> moving;
    for (size_t i = 0; i < steps.size(); i++) {
        bool near = false;
        for (size_t j = i >= 2 ? i - 2 : 0; j <= i + 2 && j < steps.size(); j++) near = near || steps[j] > 1e-6;
        if (near) moving.push_back(steps[i]);
    }
    std::vector<double> nonzero;
    for (double d : moving)
        if (d > 1e-6) nonzero.push_back(d);
    if (nonzero.empty()) return -1;
    std::nth_element(nonzero.begin(), nonzero.begin() + nonzero.size() / 2, nonzero.end());
    double limit = 8 * nonzero[nonzero.size() / 2];
    double sum = 0, squares = 0;
    size_t n = 0;
    for (double d : moving) {
        if (d > limit) continue;
        sum += d;
        squares += d * d;
        n++;
    }
    double mean = sum / n;
    return mean > 0 ? std::sqrt(std::max(0.0, squares / n - mean * mean)) / mean : -1;
}

void printMotionStats() {
    const std::vector<LivePicture>& p = cap.livePictures;
    if (p.size() < 2) return;
    const double refresh = 1000.0 / 60.0;
    std::vector<double> steps[SCENE_COUNT];
    size_t shown = 0, before = SIZE_MAX;
    for (double t = p[0].start + refresh - 0.25; t <= p.back().ms; t += refresh) {
        while (shown + 1 < p.size() && p[shown + 1].ms <= t) shown++;
        if (before != SIZE_MAX && p[shown].scene == p[before].scene)
            steps[p[shown].scene].push_back((p[shown].eye - p[before].eye).length());
        before = shown;
    }
    printf("motion at a 60 Hz display (%d pictures a second asked): scene pictures/s dropped judder\n", cap.opt.fps);
    for (int s = 0; s < SCENE_COUNT; s++) {
        const LiveScene& l = cap.live[s];
        if (l.updates == 0) continue;
        double perSecond = l.renders / ((double)l.updates / UPDATES_PER_SECOND);
        double j = judder(steps[s]);
        if (j >= 0)
            printf("motion scene %d %.1f %u %.3f\n", s, perSecond, l.dropped, j);
        else
            printf("motion scene %d %.1f %u -\n", s, perSecond, l.dropped);  // the camera stands still
    }
}

bool writeFrameTimes(const std::string& path) {
    const std::vector<LivePicture>& p = cap.livePictures;
    FILE* f = fopen(path.c_str(), "w");
    if (!f) {
        fprintf(stderr, "capture: cannot write %s: %s\n", path.c_str(), strerror(errno));
        return false;
    }
    fprintf(f, "# ms since the first picture\tms since the picture before\tscene\n");
    for (size_t i = 1; i < p.size(); i++)
        fprintf(f, "%.3f\t%.3f\t%u\n", p[i].ms - p[0].ms, p[i].ms - p[i - 1].ms, p[i].scene);
    bool ok = fclose(f) == 0;
    if (!ok) {
        fprintf(stderr, "capture: cannot write %s: %s\n", path.c_str(), strerror(errno));
        return false;
    }
    if (path.find_first_of("'\"\n") != std::string::npos) {
        fprintf(stderr, "capture: no frame-time graph: gnuplot cannot take the name %s\n", path.c_str());
        return true;
    }
    if (system("command -v gnuplot >/dev/null 2>&1") != 0) {
        fprintf(stderr, "capture: no frame-time graph: gnuplot is not installed\n");
        return true;
    }
    FILE* g = popen("gnuplot", "w");
    if (!g) {
        fprintf(stderr, "capture: no frame-time graph: cannot start gnuplot\n");
        return true;
    }
    fprintf(g, "set terminal pngcairo size 1400,500 background '#ffffff'\n");
    fprintf(g, "set output '%s.png'\n", path.c_str());
    fprintf(g, "set title 'Live run at %dx%d, %d pictures a second asked: time of every picture since the one before'\n",
            cap.opt.width, cap.opt.height, cap.opt.fps);
    fprintf(g, "set xlabel 'seconds since the first picture'\nset ylabel 'ms'\nset yrange [0:%g]\nset key top right\n",
            std::max(60.0, 3 * 1000.0 / cap.opt.fps));
    for (size_t i = 1; i < p.size(); i++)
        if (p[i].scene != p[i - 1].scene)
            fprintf(g, "set arrow from %.3f, graph 0 to %.3f, graph 1 nohead dt 3 lc rgb '#888888'\n"
                       "set label 'scene %u' at %.3f, graph 0.95 offset 0.5,0\n",
                    (p[i].ms - p[0].ms) / 1000, (p[i].ms - p[0].ms) / 1000, p[i].scene, (p[i].ms - p[0].ms) / 1000);
    fprintf(g, "set label 'scene 0' at 0, graph 0.95 offset 0.5,0\n");
    fprintf(g, "plot '%s' using ($1/1000):2 with points pt 7 ps 0.2 lc rgb '#1f5fbf' title 'picture', "
               "%.4f with lines lw 2 lc rgb '#2a9d2a' title 'display period (60 Hz)', "
               "%.4f with lines lw 2 lc rgb '#d0402a' title 'update period (%d Hz)'\n",
            path.c_str(), 1000.0 / 60.0, 1000.0 / UPDATES_PER_SECOND, (int)UPDATES_PER_SECOND);
    int status = pclose(g);
    if (status != 0) fprintf(stderr, "capture: gnuplot failed on %s.png (status %d)\n", path.c_str(), status);
    return true;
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
    if (cap.opt.fps != UPDATES_PER_SECOND) fprintf(stderr, ", %u pictures at %d a second", cap.picture, cap.opt.fps);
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
