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
//             1600 sample frames per picture.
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
#include "app/shell.h"
#include "app/trace.h"
#include "app/window.h"
#include "gfx/glstate.h"
#include "math/vec.h"
#include "tools/capture/capture_output.h"

namespace {

const int AUDIO_RATE = 48000;
const int AUDIO_FRAMES_PER_PICTURE = 1600;  // 48000 / 30
const int AMPLIFICATION = 200;              // the program's own gain

struct Options {
    std::string data = ".";
    int width = 640, height = 480;
    long from = 1, to = -1, every = 1;
    std::string framesDir, video, wav;
    double seconds = -1;
    bool trace = false, stats = false;
    bool realtime = false;
    bool checkGl = false;  // --check-gl: fail on the first GL error
};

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
    std::chrono::steady_clock::time_point renderStart;
    std::vector<double> renderMs[SCENE_COUNT];
    std::vector<uint8_t> pixels, flipped, shown;
    bool haveShown;
    float firstSwapTime;
    bool anySwap;
    size_t videoFrames;
    VideoWriter video;
    long framesWritten;
    bool failed;
    std::chrono::steady_clock::time_point started, lastProgress;
    LiveScene live[SCENE_COUNT];
    bool lastUpdateFinished;  // the previous update ended its scene
    bool passOpen, passRendered;  // the current pass of the main loop, and whether it rendered
    unsigned passScene, passUpdate;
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

void readPicture() {
    const int w = windowWidth, h = windowHeight;
    cap.pixels.resize((size_t)w * h * 4);
    cap.flipped.resize(cap.pixels.size());
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, cap.pixels.data());
    for (int y = 0; y < h; y++)  // GL rows are bottom first
        memcpy(&cap.flipped[(size_t)y * w * 4], &cap.pixels[(size_t)(h - 1 - y) * w * 4], (size_t)w * 4);
}

// Emits the picture on screen for every 1/30 s slot before time t.
void advanceVideoTo(float t) {
    if (!cap.haveShown) return;
    while (true) {
        float slot = cap.firstSwapTime + (float)cap.videoFrames * (1000.0f / 30.0f);
        if (slot >= t - 0.01f) break;
        if (!cap.video.addFrame(cap.shown.data())) {
            fprintf(stderr, "capture: writing the video failed\n");
            cap.failed = true;
            keys[VK_ESCAPE] = 1;
            return;
        }
        cap.videoFrames++;
    }
}

void progress() {
    auto now = std::chrono::steady_clock::now();
    if (now - cap.lastProgress < std::chrono::seconds(2)) return;
    cap.lastProgress = now;
    double elapsed = std::chrono::duration<double>(now - cap.started).count();
    double fps = cap.totalUpdates / std::max(elapsed, 1e-6);
    if (cap.opt.to > 0) {
        double left = (cap.opt.to - (double)cap.totalUpdates) / std::max(fps, 1e-6);
        fprintf(stderr, "capture: frame %u of %ld, %.1f fps, about %.0f s left\n", cap.totalUpdates, cap.opt.to, fps,
                std::max(left, 0.0));
    } else {
        fprintf(stderr, "capture: frame %u, %.1f fps\n", cap.totalUpdates, fps);
    }
}

void onSwap() {
    float t = cap.virtualTime;
    long frame = cap.inRender ? (long)cap.totalUpdates : 0;
    if (cap.inRender && cap.opt.stats) glFinish();
    if (cap.inRender) {
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - cap.renderStart).count();
        cap.renderMs[cap.renderScene].push_back(ms);
    }
    bool picture = needVideo() || (frame > 0 && !cap.opt.framesDir.empty() && wantedFrame(frame));
    if (!picture) return;
    readPicture();
    if (needVideo()) {
        if (!cap.anySwap) {
            cap.anySwap = true;
            cap.firstSwapTime = t;
        }
        advanceVideoTo(t);
        cap.shown = cap.flipped;
        cap.haveShown = true;
    }
    if (frame > 0 && !cap.opt.framesDir.empty() && wantedFrame(frame)) {
        char path[4096];
        snprintf(path, sizeof path, "%s/frame-%06ld.png", cap.opt.framesDir.c_str(), frame);
        if (!writePng(path, cap.flipped.data(), windowWidth, windowHeight)) {
            fprintf(stderr, "capture: cannot write %s: %s\n", path, strerror(errno));
            cap.failed = true;
            keys[VK_ESCAPE] = 1;
        }
        cap.framesWritten++;
    }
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
    keys[VK_ESCAPE] = 1;
}

void onUpdate(unsigned scene, bool finished) {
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
    if (finished && cap.opt.trace) printf("scene %u updates %u\n", scene, cap.sceneUpdates[scene]);
    if (cap.opt.to >= 0 && (long)cap.totalUpdates >= cap.opt.to) keys[VK_ESCAPE] = 1;  // ends after this pass
    progress();
}

void onBeforeRender(unsigned scene) {
    cap.inRender = true;
    cap.renderScene = scene;
    cap.renderStart = std::chrono::steady_clock::now();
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

// Renders `frames` sample frames of the soundtrack, from the music's start.
bool writeSoundtrack(const char* path, size_t frames) {
    std::vector<int16_t> samples(frames * 2, 0);
    MusicRenderer r;
    if (r.open("TARVO.XM", AUDIO_RATE, AMPLIFICATION, true) != 0)
        fprintf(stderr, "capture: no soundtrack (TARVO.XM): the sound stays silent\n");
    else
        r.render16(samples.data(), (int)frames);
    if (!writeWav(path, samples.data(), frames, AUDIO_RATE)) {
        fprintf(stderr, "capture: cannot write %s: %s\n", path, strerror(errno));
        return false;
    }
    return true;
}

void usage() {
    fputs("usage: ombrixal-capture [OPTION...]\n"
          "Plays the production on a virtual clock in a hidden window and writes its\n"
          "pictures, video, sound and timeline. Frame N is the picture after the N-th\n"
          "update since scene 0 started (30 updates a second).\n"
          "\n"
          "  --data DIR     content folder with gltexture.mdf, globject.mdf and TARVO.XM\n"
          "                 (default: the current folder; the installed command: the\n"
          "                 installed content)\n"
          "  --size WxH     picture size, 16..8192 each (default: 640x480)\n"
          "  --from N       first frame written to --frames (default: 1)\n"
          "  --to M         last frame: the run ends there (default: the whole production)\n"
          "  --every K      write every K-th frame from N on (default: 1, every frame)\n"
          "  --frames DIR   write the chosen frames as DIR/frame-NNNNNN.png (default: none)\n"
          "  --video FILE   write a video with the soundtrack through ffmpeg (default: none)\n"
          "  --wav FILE     write the soundtrack as 48 kHz stereo WAV (default: none)\n"
          "  --seconds S    length of the --wav sound in seconds, up to 3600 (default: as\n"
          "                 long as the video, or 60 when only --wav is given)\n"
          "  --trace        print the scenes' phase changes and update counts\n"
          "  --stats        print render times per scene\n"
           "  --realtime     play live instead: the real clock, the demo's main loop, a\n"
           "                 visible fullscreen window of --size (the display must offer\n"
           "                 that size) and the music; print per scene the updates, the\n"
           "                 renders, the renders skipped as late, the render-plus-swap\n"
           "                 time and the peak memory (no --frames, --video, --wav, --stats)\n"
          "  --check-gl     check for GL errors after loading, after every update and\n"
          "                 after every render; the first one ends the run with a\n"
          "                 failure naming the scene, the update and the step\n"
          "  --help         show this help and exit\n"
          "  --version      show the version and exit\n",
          stdout);
}

bool parseLong(const char* s, long* out, long min) {
    char* end;
    errno = 0;
    long v = strtol(s, &end, 10);
    if (errno || end == s || *end || v < min) return false;
    *out = v;
    return true;
}

bool parseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                fprintf(stderr, "capture: %s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        const char* v = nullptr;
        if (a == "--trace") o.trace = true;
        else if (a == "--stats") o.stats = true;
        else if (a == "--realtime") o.realtime = true;
        else if (a == "--check-gl") o.checkGl = true;
        else if (a == "--help" || a == "-h") usage(), exit(0);
        else if (a == "--version") printf("ombrixal-capture %s\n", OMBRIXAL_VERSION), exit(0);
        else if (a == "--data" || a == "--frames" || a == "--video" || a == "--wav") {
            if (!(v = value(a.c_str()))) return false;
            (a == "--data" ? o.data : a == "--frames" ? o.framesDir : a == "--video" ? o.video : o.wav) = v;
        } else if (a == "--size") {
            if (!(v = value("--size"))) return false;
            int w, h;
            char extra;
            if (sscanf(v, "%dx%d%c", &w, &h, &extra) != 2 || w < 16 || h < 16 || w > 8192 || h > 8192) {
                fprintf(stderr, "capture: bad --size \"%s\": give WIDTHxHEIGHT, 16..8192 each\n", v);
                return false;
            }
            o.width = w;
            o.height = h;
        } else if (a == "--from" || a == "--to" || a == "--every") {
            if (!(v = value(a.c_str()))) return false;
            long* dst = a == "--from" ? &o.from : a == "--to" ? &o.to : &o.every;
            if (!parseLong(v, dst, 1)) {
                fprintf(stderr, "capture: bad %s \"%s\": give a whole number of 1 or more\n", a.c_str(), v);
                return false;
            }
        } else if (a == "--seconds") {
            if (!(v = value("--seconds"))) return false;
            char* end;
            o.seconds = strtod(v, &end);
            if (end == v || *end || !(o.seconds > 0) || o.seconds > 3600) {
                fprintf(stderr, "capture: bad --seconds \"%s\"\n", v);
                return false;
            }
        } else {
            fprintf(stderr, "capture: unknown option %s (see ombrixal-capture --help)\n", a.c_str());
            return false;
        }
    }
    if (o.realtime && (!o.framesDir.empty() || !o.video.empty() || !o.wav.empty() || o.stats)) {
        fprintf(stderr, "capture: --realtime plays live and takes no --frames, --video, --wav or --stats\n");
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

    char tempDir[] = "/tmp/ombrixal-capture-XXXXXX";
    if (needVideo() && !mkdtemp(tempDir)) {
        fprintf(stderr, "capture: cannot make a temporary folder\n");
        return 1;
    }
    if (needVideo() && !cap.video.open(o.video.c_str(), o.width, o.height, tempDir)) return 1;

    if (openWindow("Ombrixal capture", o.width, o.height, 32, WINDOW_HIDDEN) != 0) {
        fprintf(stderr, "capture: cannot open a GL window (%s)\n", platLastError());
        cap.video.abandon();
        return 1;
    }
    if (windowWidth != o.width || windowHeight != o.height) {
        fprintf(stderr, "capture: the display gave %dx%d instead of %dx%d\n", windowWidth, windowHeight, o.width,
                o.height);
        closeWindow(nullptr);
        cap.video.abandon();
        return 1;
    }

    TimeSource clock = {virtualNow, virtualWait, nullptr};
    setTimeSource(&clock);
    musicForceSilentOutput(true);
    setSwapHook(onSwap);
    setTracePhaseHook(onPhase);
    resetRandom();
    cap.started = cap.lastProgress = std::chrono::steady_clock::now();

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

    if (o.trace) printf("total updates %u\n", cap.totalUpdates);
    if (o.stats) printStats();

    bool ok = !cap.failed;
    size_t audioFrames = cap.videoFrames * AUDIO_FRAMES_PER_PICTURE;
    if (!o.wav.empty()) {
        size_t frames = o.seconds > 0 ? (size_t)std::llround(o.seconds * AUDIO_RATE) : audioFrames;
        ok = writeSoundtrack(o.wav.c_str(), frames) && ok;
    }
    if (needVideo()) {
        std::string wav = std::string(tempDir) + "/sound.wav";
        if (ok && writeSoundtrack(wav.c_str(), audioFrames))
            ok = cap.video.finish(wav.c_str());
        else
            cap.video.abandon(), ok = false;
        unlink(wav.c_str());
        rmdir(tempDir);
    }
    fflush(stdout);
    return ok ? 0 : 1;
}
