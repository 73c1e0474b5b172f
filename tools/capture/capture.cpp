// ombrixal-capture: plays the production on a virtual clock, frame-exact.
//
// The demo's own loading sequence and scene table run in a hidden window.
// The clock is replaced: time moves only when the program waits, and every
// wait ends at once at its target, so every update is on time and followed
// by its render. Pictures, sound and a timeline trace come out of the run:
//
//   frame N   the picture rendered after the N-th update since scene 0
//             started (N from 1). A handover pass (the update that ends a
//             scene and the first update of the next) renders once, so the
//             numbers skip one there.
//   video     one picture per 1/30 s of program time, starting with the
//             loading caption's fade (where the program starts its music)
//             and holding each picture until the next is shown, so the
//             1250 ms pause before scene 0 is in it too; the soundtrack is
//             rendered offline at the program's gain (200 %), 48 000 Hz,
//             1600 sample frames per picture, and encoded with the pictures
//             by one ffmpeg process (capture_output.h).
//   --supersample N  renders every picture in a window N times wider and
//             taller and filters it down (capture_pictures.h); everything the
//             program draws is proportional to the window, and line widths
//             follow `pixelScale`, so the picture is the plain one, smoothed.
//
//   trace     `scene S phase P update U` for each phase change a scene
//             reports, `scene S updates U` when a scene finishes, and
//             `total updates T` at the end.
//   check-gl  glGetError after loading, after every update and after every
//             render; the first error ends the run with a failure naming
//             the scene, its update and the step.
//
// With --realtime the clock is not replaced: the production plays on the
// real clock through the demo's own main loop, in a visible fullscreen
// window of the chosen size, with the music playing, exactly as a viewer
// sees it (busy-waits, skipped renders and all). The tool then reports,
// per scene, the updates, the renders, the renders skipped because the
// step was late, the render-plus-swap time and the process's peak memory.
#include <GL/gl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/clock.h"
#include "app/music.h"
#include "app/show.h"
#include "app/trace.h"
#include "app/window.h"
#include "gfx/glstate.h"
#include "math/vec.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/capture_output.h"
#include "tools/capture/capture_pictures.h"
#include "tools/capture/capture_sync.h"

namespace {

const int AUDIO_RATE = 48000;
const int AUDIO_FRAMES_PER_PICTURE = 1600;  // 48000 / 30
const int AMPLIFICATION = 200;              // the program's own gain
const size_t PICTURE_MEMORY = 256u << 20;  // read-back buffers in flight, at most (2 at the least)
const size_t MAX_PICTURES = 32;

typedef std::chrono::steady_clock Clock;

// What a live run saw of one scene. A pass of the main loop is one frame
// step: it renders when on time and skips the render when late; the pass
// that hands over to the next scene runs two updates and counts once, for
// the new scene (whose picture it renders).
struct LiveScene {
    unsigned updates, passes, renders;
    unsigned skippedAt[8], skippedListed;  // the scene's update of the first skipped renders
};

// The capture run's state, shared by the hooks.
struct Capture {
    Options opt;
    float virtualTime;
    unsigned totalUpdates;
    unsigned sceneUpdates[SCENE_COUNT];
    bool inRender;
    unsigned renderScene;
    Clock::time_point renderStart;
    std::vector<double> renderMs[SCENE_COUNT];
    PicturePipeline pictures;
    bool picturesStarted;
    PictureJob shown;  // the picture on screen, handed over once the next one replaces it
    bool haveShown;
    bool anyPicture;
    float firstPictureTime;  // program time of the first picture: the music and the video start with it
    size_t videoFrames;
    VideoEncoder video;
    MusicRenderer sound;
    long framesWritten;
    bool failed;
    bool terminal;  // stderr is a terminal: one progress line, rewritten
    Clock::time_point started, firstUpdate, lastProgress;
    double readMs, waitMs;  // render thread's time reading back, and waiting for a free buffer
    double songSeconds;     // one pass of the soundtrack (0: unknown), for the expected length
    float firstUpdateTime;  // program time of scene 0's first update
    long reads;
    LiveScene live[SCENE_COUNT];
    bool lastUpdateFinished;  // the previous update ended its scene
    bool passOpen, passRendered;  // the current pass of the main loop, and whether it rendered
    unsigned passScene, passUpdate;
    SyncReport sync;  // live runs: picture against sound at every cue
} cap;

float virtualNow(void*) { return cap.virtualTime; }
void virtualWait(void*, float target) {
    if (cap.virtualTime < target) cap.virtualTime = target;
}

bool wantedFrame(long n) {
    if (n < cap.opt.from) return false;
    if (cap.opt.to >= 0 && n > cap.opt.to) return false;
    return (n - cap.opt.from) % cap.opt.every == 0;
}

bool needVideo() { return !cap.opt.video.empty(); }

// Hands the picture on screen to the outputs for every 1/30 s slot before
// time t; it leaves the screen.
void advanceVideoTo(float t) {
    if (!cap.haveShown) return;
    size_t slots = 0;
    while (cap.firstPictureTime + (float)(cap.videoFrames + slots) * (1000.0f / 30.0f) < t - 0.01f) slots++;
    cap.shown.repeats = slots;
    cap.videoFrames += slots;
    cap.pictures.submit(cap.shown);
    cap.haveShown = false;
}

std::string clockText(double seconds) {
    char text[32];
    long s = std::lround(std::max(seconds, 0.0));
    snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

// Frames per second since scene 0 started.
double framesPerSecond(Clock::time_point now) {
    if (cap.totalUpdates == 0) return 0;
    double elapsed = std::chrono::duration<double>(now - cap.firstUpdate).count();
    return cap.totalUpdates / std::max(elapsed, 1e-6);
}

// Updates the run will have: --to, or else the production's length, which
// is scored to end with one pass of its soundtrack: the song's length from
// the music's start (the first picture) less the time to scene 0. 0 when
// unknown.
double expectedUpdates() {
    if (cap.opt.to > 0) return (double)cap.opt.to;
    if (cap.songSeconds <= 0 || !cap.anyPicture) return 0;
    double musicAtScene0 = (cap.firstUpdateTime - cap.firstPictureTime) / 1000.0;
    return std::max(1.0, (cap.songSeconds - musicAtScene0) * 30.0);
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
    double total = expectedUpdates();
    if (total > 0) {
        // The production's length is an estimate: never past 99 % before the end.
        double done = std::min(cap.totalUpdates / total, cap.opt.to > 0 ? 1.0 : 0.99);
        double left = std::max(0.0, total - cap.totalUpdates) / std::max(fps, 1e-6);
        snprintf(line, sizeof line, "capture: frame %u of %s%.0f (%.0f %%), scene %u, %.1f frames/s, %s left",
                 cap.totalUpdates, cap.opt.to > 0 ? "" : "about ", total, 100.0 * done, sceneIndex, fps,
                 clockText(left).c_str());
    } else {
        snprintf(line, sizeof line, "capture: frame %u (scene %u), video %s, %.1f frames/s", cap.totalUpdates,
                 sceneIndex, clockText(cap.videoFrames / 30.0).c_str(), fps);
    }
    if (cap.terminal) fprintf(stderr, "\r%s\033[K", line);
    else fprintf(stderr, "%s\n", line);
}

void onSwap() {
    float t = cap.virtualTime;
    if (!cap.anyPicture) {
        cap.anyPicture = true;
        cap.firstPictureTime = t;
    }
    long frame = cap.inRender ? (long)cap.totalUpdates : 0;
    if (cap.inRender && cap.opt.stats) glFinish();
    if (cap.inRender) {
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - cap.renderStart).count();
        cap.renderMs[cap.renderScene].push_back(ms);
    }
    if (cap.pictures.failed && !cap.failed) {
        cap.failed = true;
        requestStop(1);
    }
    bool png = frame > 0 && !cap.opt.framesDir.empty() && wantedFrame(frame);
    if (!cap.picturesStarted || (!png && !needVideo()) || cap.failed) return;
    Clock::time_point t0 = Clock::now();
    int b = cap.pictures.acquire();
    Clock::time_point t1 = Clock::now();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, windowWidth, windowHeight, GL_BGRA, GL_UNSIGNED_BYTE, cap.pictures.pool[b].data());
    cap.waitMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    cap.readMs += std::chrono::duration<double, std::milli>(Clock::now() - t1).count();
    cap.reads++;
    PictureJob job = {b, png ? frame : 0, 0};
    if (png) cap.framesWritten++;
    if (!needVideo()) {
        cap.pictures.submit(job);
        return;
    }
    advanceVideoTo(t);
    cap.shown = job;
    cap.haveShown = true;
}

// --check-gl: fails the run on a pending GL error, naming where it was found
// (step "loading", "update" or "render"; the update is the scene's last one).
void checkGlErrors(const char* step, unsigned scene) {
    if (!cap.opt.checkGl) return;
    GLenum error = glGetError();
    if (error == GL_NO_ERROR) return;
    if (!strcmp(step, "loading"))
        fprintf(stderr, "capture: GL error 0x%04X after loading\n", (unsigned)error);
    else
        fprintf(stderr, "capture: GL error 0x%04X after the %s of scene %u, update %u of the scene (%u in all)\n",
                (unsigned)error, step, scene, cap.sceneUpdates[scene], cap.totalUpdates);
    while (glGetError() != GL_NO_ERROR) {
    }
    cap.failed = true;
    requestStop(1);
}

void onUpdate(unsigned scene, bool finished) {
    if (cap.totalUpdates == 0) {
        cap.firstUpdate = Clock::now();
        cap.firstUpdateTime = cap.virtualTime;
    }
    cap.totalUpdates++;
    cap.sceneUpdates[scene]++;
    cap.live[scene].updates++;
    if (!cap.lastUpdateFinished) {  // a new pass: did the last one render?
        if (cap.passOpen && !cap.passRendered) {
            LiveScene& l = cap.live[cap.passScene];
            if (l.skippedListed < 8) l.skippedAt[l.skippedListed++] = cap.passUpdate;
        }
        cap.passOpen = true;
        cap.passRendered = false;
    }
    cap.passScene = scene;
    cap.passUpdate = cap.live[scene].updates;
    if (cap.lastUpdateFinished) cap.live[scene - 1].passes--;  // the handover pass counts for the new scene
    if (!(finished && scene + 1 == SCENE_COUNT)) cap.live[scene].passes++;  // the last update ends the run unrendered
    cap.lastUpdateFinished = finished;
    checkGlErrors("update", scene);
    if (cap.opt.realtime) cap.sync.update(scene, finished, musicPositionSeconds());
    if (finished && cap.opt.trace) printf("scene %u updates %u\n", scene, cap.sceneUpdates[scene]);
    if (cap.opt.to >= 0 && (long)cap.totalUpdates >= cap.opt.to) requestStop(0);  // ends after this pass
    progress();
}

void onBeforeRender(unsigned scene) {
    cap.inRender = true;
    cap.renderScene = scene;
    cap.renderStart = Clock::now();
}

void onAfterRender(unsigned scene) {
    cap.inRender = false;
    cap.live[scene].renders++;
    cap.passRendered = true;
    if (cap.opt.realtime) {
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - cap.renderStart).count();
        cap.renderMs[scene].push_back(ms);
    }
    checkGlErrors("render", scene);
}


void onPhase(unsigned scene, unsigned phase) {
    if (cap.opt.realtime) cap.sync.phase(scene, phase);
    if (cap.opt.trace) printf("scene %u phase %u update %u\n", scene, phase, cap.sceneUpdates[scene] + 1);
}

// Peak resident memory of the process so far, in kB (0 when unknown).
long peakMemoryKb() {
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
    fprintf(stderr, "capture: %s: %u frames at %dx%d", ok ? "done" : "FAILED", cap.totalUpdates, cap.opt.width,
            cap.opt.height);
    if (cap.opt.supersample > 1) fprintf(stderr, " (supersample %d)", cap.opt.supersample);
    fprintf(stderr, ", %.1f frames/s; took %s\n", framesPerSecond(now), clockText(took).c_str());
    if (needVideo() && ok) {
        struct stat st;
        double mb = stat(cap.opt.video.c_str(), &st) == 0 ? st.st_size / 1e6 : 0;
        fprintf(stderr, "capture: %s: %zu pictures, %s of video (%.3f s), %.1f MB, %s preset\n",
                cap.opt.video.c_str(), cap.videoFrames, clockText(cap.videoFrames / 30.0).c_str(),
                cap.videoFrames / 30.0, mb, cap.opt.preset == PRESET_WEB ? "web" : "archive");
    }
    if (cap.reads > 0)
        fprintf(stderr, "capture: per picture %.2f ms reading back, %.2f ms waiting for the encoder\n",
                cap.readMs / cap.reads, cap.waitMs / cap.reads);
    if (cap.framesWritten > 0) fprintf(stderr, "capture: %ld PNG frames in %s\n", cap.framesWritten, cap.opt.framesDir.c_str());
}

bool openSoundtrack(MusicRenderer& r) {
    if (r.open("TARVO.XM", AUDIO_RATE, AMPLIFICATION, true) == 0) return true;
    fprintf(stderr, "capture: no soundtrack (TARVO.XM): the sound stays silent\n");
    return false;
}

// Renders `frames` sample frames of the soundtrack, from the music's start.
bool writeSoundtrack(const char* path, size_t frames) {
    std::vector<int16_t> samples(frames * 2, 0);
    MusicRenderer r;
    if (openSoundtrack(r)) r.render16(samples.data(), (int)frames);
    if (!writeWav(path, samples.data(), frames, AUDIO_RATE)) {
        fprintf(stderr, "capture: cannot write %s: %s\n", path, strerror(errno));
        return false;
    }
    return true;
}

// Absolute form of a path given relative to where the tool was started.
std::string absolute(const std::string& path, const std::string& base) {
    if (path.empty() || path[0] == '/') return path;
    return base + "/" + path;
}

bool makeDirectory(const std::string& dir) {
    std::string partial;
    for (size_t i = 0; i <= dir.size(); i++) {
        if (i == dir.size() || dir[i] == '/') {
            if (!partial.empty() && mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return false;
        }
        if (i < dir.size()) partial += dir[i];
    }
    return access(dir.c_str(), W_OK) == 0;
}

// The GL's limits, read in a window of the output size before the larger
// one is asked for: a picture that does not fit is refused before anything
// that large is allocated. False after saying why.
bool renderSizeFits(const Options& o, const char* what) {
    const int n = o.supersample, w = o.width * n, h = o.height * n;
    if (openWindow("Ombrixal capture", o.width, o.height, 32, WINDOW_HIDDEN) != 0) {
        fprintf(stderr, "capture: cannot open a GL window (%s)\n", platLastError());
        return false;
    }
    GLint viewport[2] = {0, 0};
    GLfloat lines[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, lines);
    std::string renderer = (const char*)glGetString(GL_RENDERER);
    closeWindow(nullptr);
    // The widest line the program draws: scene 0's edge glow.
    float widest = std::ceil(o.height / 150.0f) * n;
    if (w <= viewport[0] && h <= viewport[1] && widest <= lines[1]) return true;
    fprintf(stderr,
            "capture: this OpenGL (%s) cannot draw a %dx%d picture%s: it draws at most %dx%d, lines up to %.0f pixels "
            "wide (%.0f needed); choose a smaller --size or --supersample\n",
            renderer.c_str(), w, h, what, viewport[0], viewport[1], lines[1], widest);
    return false;
}

// Opens the hidden window at the render size (the output size times the
// supersampling). False after saying why.
bool openRenderWindow(const Options& o) {
    const int n = o.supersample, w = o.width * n, h = o.height * n;
    char what[96] = "";
    if (n > 1) snprintf(what, sizeof what, " (%dx%d supersampled %d times)", o.width, o.height, n);
    if (n > 1 && !renderSizeFits(o, what)) return false;
    if (openWindow("Ombrixal capture", w, h, 32, WINDOW_HIDDEN | WINDOW_READBACK) != 0) {
        fprintf(stderr, "capture: cannot open a %dx%d GL window%s (%s)\n", w, h, what, platLastError());
        return false;
    }
    if (windowWidth != w || windowHeight != h) {
        fprintf(stderr, "capture: the display gave %dx%d instead of %dx%d%s\n", windowWidth, windowHeight, w, h, what);
        closeWindow(nullptr);
        return false;
    }
    pixelScale = (float)n;
    return true;
}

// The production on the real clock in a visible fullscreen window, as the
// demo plays it after its setup dialog.
int runLive() {
    const Options& o = cap.opt;
    if (openWindow("Ombrixal", o.width, o.height, 32, WINDOW_FULLSCREEN) != 0) {
        fprintf(stderr, "capture: cannot open a %dx%d fullscreen window (%s)\n", o.width, o.height, platLastError());
        return 1;
    }
    if (windowWidth != o.width || windowHeight != o.height) {
        fprintf(stderr, "capture: the display gave %dx%d instead of %dx%d\n", windowWidth, windowHeight, o.width,
                o.height);
        closeWindow(nullptr);
        return 1;
    }
    setTracePhaseHook(onPhase);
    cap.sync.open();
    cap.started = cap.lastProgress = std::chrono::steady_clock::now();
    platHideCursor();
    initGL();
    setFrameRate(30.0f);
    loadDemo();
    checkGlErrors("loading", 0);
    ShellHooks hooks = {onUpdate, onBeforeRender, onAfterRender};
    int code = runMainLoop(SceneTable, SCENE_COUNT, &hooks);
    if (cap.failed) code = 1;
    freeDemo();
    closeWindow(nullptr);
    setTracePhaseHook(nullptr);
    if (o.trace) printf("total updates %u\n", cap.totalUpdates);
    printLiveStats();
    cap.sync.print(stdout, o.width, o.height);
    fflush(stdout);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    Options& o = cap.opt;
    if (!parseOptions(argc, argv, o)) return 2;

    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return 1;
    o.framesDir = absolute(o.framesDir, cwd);
    o.video = absolute(o.video, cwd);
    o.wav = absolute(o.wav, cwd);
    struct stat st;
    if (stat(o.data.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        fprintf(stderr, "capture: no data folder %s\n", o.data.c_str());
        return 2;
    }
    if (!o.framesDir.empty() && !makeDirectory(o.framesDir)) {
        fprintf(stderr, "capture: cannot write to the frames folder %s: %s\n", o.framesDir.c_str(), strerror(errno));
        return 1;
    }
    if (chdir(o.data.c_str()) != 0) {
        fprintf(stderr, "capture: cannot enter %s: %s\n", o.data.c_str(), strerror(errno));
        return 2;
    }

    if (o.realtime) return runLive();

    // The soundtrack alone.
    bool capturePictures = !o.framesDir.empty() || !o.video.empty() || o.trace || o.stats || o.checkGl;
    if (!o.wav.empty() && !capturePictures) {
        double seconds = o.seconds > 0 ? o.seconds : 60.0;
        return writeSoundtrack(o.wav.c_str(), (size_t)std::llround(seconds * AUDIO_RATE)) ? 0 : 1;
    }

    cap.terminal = isatty(2);
    cap.started = cap.lastProgress = Clock::now();
    if (needVideo() && !cap.video.open(o.video.c_str(), o.width, o.height, AUDIO_RATE, o.preset, o.crf)) return 1;
    if (!openRenderWindow(o)) {
        cap.video.abandon();
        return 1;
    }
    if (needVideo() || !o.framesDir.empty()) {
        PicturePipeline& p = cap.pictures;
        p.width = o.width;
        p.height = o.height;
        p.factor = o.supersample;
        p.framesDir = o.framesDir;
        if (needVideo()) {
            p.video = &cap.video;
            p.sound = openSoundtrack(cap.sound) ? &cap.sound : nullptr;
            if (p.sound) cap.songSeconds = cap.sound.durationSeconds();
            p.soundPerPicture = AUDIO_FRAMES_PER_PICTURE;
        }
        p.start((int)std::min<size_t>(MAX_PICTURES, std::max<size_t>(2, PICTURE_MEMORY / p.renderBytes())));
        cap.picturesStarted = true;
    }

    if (!needVideo() && !o.checkGl) {
        MusicRenderer song;  // only its length, for the progress line
        if (song.open("TARVO.XM", AUDIO_RATE, AMPLIFICATION, false) == 0) cap.songSeconds = song.durationSeconds();
    }

    TimeSource clock = {virtualNow, virtualWait, nullptr};
    setTimeSource(&clock);
    musicForceSilentOutput(true);
    setSwapHook(onSwap);
    setTracePhaseHook(onPhase);
    resetRandom();

    initGL();
    setFrameRate(30.0f);
    loadDemo();
    checkGlErrors("loading", 0);
    ShellHooks hooks = {onUpdate, onBeforeRender, onAfterRender};
    runMainLoop(SceneTable, SCENE_COUNT, &hooks);
    // The last picture stays on screen for its own slot.
    advanceVideoTo(cap.virtualTime + 1000.0f / 30.0f);
    freeDemo();
    closeWindow(nullptr);
    setSwapHook(nullptr);
    setTracePhaseHook(nullptr);
    setTimeSource(nullptr);
    pixelScale = 1.0f;

    bool ok = cap.pictures.finish() && !cap.failed;
    if (needVideo()) {
        if (ok) ok = cap.video.finish();
        else cap.video.abandon();
    }
    if (o.trace) printf("total updates %u\n", cap.totalUpdates);
    if (o.stats) printStats();

    size_t audioFrames = cap.videoFrames * AUDIO_FRAMES_PER_PICTURE;
    if (!o.wav.empty()) {
        size_t frames = o.seconds > 0 ? (size_t)std::llround(o.seconds * AUDIO_RATE) : audioFrames;
        ok = writeSoundtrack(o.wav.c_str(), frames) && ok;
    }
    printSummary(ok);
    fflush(stdout);
    return ok ? 0 : 1;
}
