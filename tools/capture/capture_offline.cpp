// The capture's offline mode: the production on a virtual clock in a hidden
// window, every update on time and followed by its render; pictures go to
// the picture pipeline (PNG frames, video), the soundtrack is rendered
// offline beside them.
#include "gfx/gl.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "base/clock.h"
#include "app/engine.h"
#include "app/host.h"
#include "base/trace.h"
#include "app/window.h"
#include "gfx/glstate.h"
#include "math/vec.h"
#include "scenes/scenes.h"
#include "tools/capture/capture_run.h"

namespace {

float virtualNow(void*) { return cap.virtualTime; }
void virtualWait(void*, float target) {
    if (cap.virtualTime < target) cap.virtualTime = target;
}

bool wantedFrame(long n) {
    if (n < cap.opt.from) return false;
    if (cap.opt.to >= 0 && n > cap.opt.to) return false;
    return (n - cap.opt.from) % cap.opt.every == 0;
}


// The picture on screen fills every picture slot (1/30 s, or 1/fps) that starts before time t,
// when the next one replaces it: counted with or without a video (the
// sound is as long), and handed to the video, leaving the screen.
void advanceVideoTo(float t) {
    if (!cap.anyPicture) return;
    size_t slots = 0;
    while (cap.firstPictureTime + (float)(cap.videoFrames + slots) * pictureSlotMs() < t - 0.01f) slots++;
    cap.videoFrames += slots;
    if (!cap.haveShown) return;
    cap.shown.repeats = slots;
    cap.pictures.submit(cap.shown);
    cap.haveShown = false;
}

void onSwap() {
    float t = cap.virtualTime;
    if (!cap.anyPicture) {
        cap.anyPicture = true;
        cap.firstPictureTime = t;
    }
    long frame = cap.inRender ? (long)cap.picture : 0;
    if (cap.inRender && cap.opt.stats) gl.Finish();
    if (cap.inRender) {
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - cap.renderStart).count();
        cap.renderMs[cap.renderScene].push_back(ms);
    }
    if (cap.pictures.failed && !cap.failed) {
        cap.failed = true;
        requestStop(1);
    }
    advanceVideoTo(t);  // the picture before this one leaves the screen
    bool png = frame > 0 && !cap.opt.framesDir.empty() && wantedFrame(frame);
    if (png && cap.firstFrame == 0) {
        cap.firstFrame = frame;
        cap.firstFrameSlot = cap.videoFrames;
    }
    if (!cap.picturesStarted || (!png && !needVideo()) || cap.failed) return;
    Clock::time_point t0 = Clock::now();
    int b = cap.pictures.acquire();
    Clock::time_point t1 = Clock::now();
    gl.ReadBuffer(GL_BACK);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, windowState.width, windowState.height, GL_BGRA, GL_UNSIGNED_BYTE, cap.pictures.pool[b].data());
    cap.waitMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    cap.readMs += std::chrono::duration<double, std::milli>(Clock::now() - t1).count();
    cap.reads++;
    PictureJob job = {b, png ? frame : 0, 0};
    if (png) cap.framesWritten++;
    if (!needVideo()) {
        cap.pictures.submit(job);
        return;
    }
    cap.shown = job;
    cap.haveShown = true;
}

// The GL's limits, read in a window of the output size before the larger
// one is asked for: a picture that does not fit is refused before anything
// that large is allocated. False after saying why.
bool renderSizeFits(const Options& o, const char* what) {
    const int n = o.supersample, w = o.width * n, h = o.height * n;
    if (openWindow("Ombrixal capture", o.width, o.height, 32, WINDOW_HIDDEN | o.rendererFlags) != 0) {
        fprintf(stderr, "capture: cannot open a GL window (%s)\n", platLastError());
        return false;
    }
    GLint viewport[2] = {0, 0};
    GLfloat lines[2] = {0, 0};
    gl.GetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    gl.GetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, lines);
    std::string renderer = (const char*)gl.GetString(GL_RENDERER);
    closeWindow(nullptr);
    float widest = scene0EdgeGlowWidth((float)o.height) * n;  // the widest line the program draws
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
    if (openWindow("Ombrixal capture", w, h, 32, WINDOW_HIDDEN | WINDOW_READBACK | o.rendererFlags) != 0) {
        fprintf(stderr, "capture: cannot open a %dx%d GL window%s (%s)\n", w, h, what, platLastError());
        return false;
    }
    if (windowState.width != w || windowState.height != h) {
        fprintf(stderr, "capture: the display gave %dx%d instead of %dx%d%s\n", windowState.width, windowState.height, w, h, what);
        closeWindow(nullptr);
        return false;
    }
    windowState.pixelScale = (float)n;
    return true;
}

}  // namespace

bool openSoundtrack(MusicRenderer& r) {
    if (r.open(OMBRIXAL_SOUNDTRACK, AUDIO_RATE, SOUNDTRACK_GAIN_PERCENT, true) == 0) return true;
    fprintf(stderr, "capture: no soundtrack (%s): the sound stays silent\n", OMBRIXAL_SOUNDTRACK);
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

// --wav after a run: --seconds long, or as long as the video is or would
// be (from the music's start through the last frame's slot). A run that
// made no picture has no length to give it: that is a failure, not an
// empty file.
static bool writeRunSoundtrack() {
    const Options& o = cap.opt;
    size_t frames = (size_t)std::llround(o.seconds * AUDIO_RATE);
    if (o.seconds <= 0) {
        frames = cap.videoFrames * (size_t)soundPerPicture();
        if (frames == 0) {
            fprintf(stderr, "capture: no picture was made, so %s has no length: give --seconds\n", o.wav.c_str());
            return false;
        }
    }
    if (!writeSoundtrack(o.wav.c_str(), frames)) return false;
    cap.wavFrames = frames;
    return true;
}

// The production on the virtual clock in a hidden window: frames, video,
// sound, trace and render times as the options ask.
int runOffline() {
    const Options& o = cap.opt;
    cap.terminal = isatty(2);
    cap.started = cap.lastProgress = Clock::now();
    cap.video.pictureRate = o.fps;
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
            p.soundPerPicture = soundPerPicture();
        }
        p.start((int)std::min<size_t>(MAX_PICTURES, std::max<size_t>(2, PICTURE_MEMORY / p.renderBytes())));
        cap.picturesStarted = true;
    }

    if (!needVideo() && !o.checkGl) {
        MusicRenderer song;  // only its length, for the progress line
        if (song.open(OMBRIXAL_SOUNDTRACK, AUDIO_RATE, SOUNDTRACK_GAIN_PERCENT, false) == 0) cap.songSeconds = song.durationSeconds();
    }

    TimeSource clock = {virtualNow, virtualWait, nullptr};
    setTimeSource(&clock);
    musicForceSilentOutput(true);
    setSwapHook(onSwap);
    setTracePhaseHook(onPhase);
    resetRandom();

    startShowAndLoad();
    hostRun();
    // The last picture stays on screen for its own slot.
    advanceVideoTo(cap.virtualTime + pictureSlotMs());
    hostCleanup();
    setSwapHook(nullptr);
    setTracePhaseHook(nullptr);
    setTimeSource(nullptr);
    windowState.pixelScale = 1.0f;

    bool ok = cap.pictures.finish() && !cap.failed;
    if (needVideo()) {
        if (ok) ok = cap.video.finish();
        else cap.video.abandon();
    }
    if (o.trace) printf("total updates %u\n", cap.totalUpdates);
    if (o.stats) printStats();

    if (!o.wav.empty()) ok = writeRunSoundtrack() && ok;
    printSummary(ok);
    fflush(stdout);
    return ok ? 0 : 1;
}
