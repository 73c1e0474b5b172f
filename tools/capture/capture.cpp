// ombrixal-capture: plays the production on a virtual clock, frame-exact.
//
// The demo's own loading sequence and scene table run in a hidden window.
// The clock is replaced: time moves only when the program waits, and every
// wait ends at once at its target, so every update is on time and followed
// by its render. Pictures, sound and a timeline trace come out of the run:
//
//   frame N   the picture of the N-th step of the main loop since scene 0
//             started (N from 1): one a 1/30 s, so the numbers never skip
//             and frame N is the video's picture of that moment. A step is
//             one update, except the handover from one scene to the next,
//             which runs the ending update and the new scene's first one
//             and shows the latter: from the k-th scene change on, frame N
//             shows update N + k. --from, --to and --every count frames.
//   video     one picture per 1/30 s of program time, starting with the
//             loading caption's fade (where the program starts its music)
//             and holding each picture until the next is shown, so the
//             1250 ms pause before scene 0 is in it too; the soundtrack is
//             rendered offline at the program's gain (200 %), 48 000 Hz,
//             1600 sample frames per picture, and encoded with the pictures
//             by one ffmpeg process (capture_output.h).
//   sound     the soundtrack from the music's start, as long as the video
//             is, or would be: through the last frame's 1/30 s.
//   --supersample N  renders every picture in a window N times wider and
//             taller and filters it down (capture_pictures.h); everything the
//             program draws is proportional to the window, and line widths
//             follow `windowState.pixelScale`, so the picture is the plain one, smoothed.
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
#include "gfx/gl.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "app/host.h"
#include "app/show.h"
#include "base/trace.h"
#include "math/camera.h"
#include "tools/capture/capture_run.h"
#include "app/host.h"

Capture cap;

// --check-gl: fails the run on a pending GL error, naming where it was found
// (step "loading", "update" or "render"; the update is the scene's last one).
void checkGlErrors(const char* step, unsigned scene) {
    if (!cap.opt.checkGl) return;
    GLenum error = gl.GetError();
    if (error == GL_NO_ERROR) return;
    if (!strcmp(step, "loading"))
        fprintf(stderr, "capture: GL error 0x%04X after loading\n", (unsigned)error);
    else
        fprintf(stderr, "capture: GL error 0x%04X after the %s of scene %u, update %u of the scene (%u in all)\n",
                (unsigned)error, step, scene, cap.sceneUpdates[scene], cap.totalUpdates);
    while (gl.GetError() != GL_NO_ERROR) {
    }
    cap.failed = true;
    requestStop(1);
}

// The pass that just ended did not render: list it under its scene.
static void listSkippedPass() {
    if (cap.passOpen && !cap.passRendered) {
        LiveScene& l = cap.live[cap.passScene];
        l.skipped++;
        if (l.skippedListed < 8) l.skippedAt[l.skippedListed++] = cap.passUpdate;
    }
}

void closeLastPass() {
    listSkippedPass();
    cap.passOpen = false;
}

void onUpdate(unsigned scene, bool finished) {
    if (cap.totalUpdates == 0) {
        cap.firstUpdate = Clock::now();
        cap.firstUpdateTime = cap.virtualTime;
    }
    cap.totalUpdates++;
    if (!cap.lastUpdateFinished) cap.frame++;  // a handover's second update is in the same step
    cap.sceneUpdates[scene]++;
    cap.live[scene].updates++;
    if (!cap.lastUpdateFinished) {  // a new pass: did the last one render?
        listSkippedPass();
        cap.passOpen = true;
        cap.passRendered = false;
    }
    cap.passScene = scene;
    cap.passUpdate = cap.live[scene].updates;
    if (cap.lastUpdateFinished) cap.live[scene - 1].passes--;  // the handover pass counts for the new scene
    if (!(finished && scene + 1 == SCENE_COUNT)) cap.live[scene].passes++;  // the last update ends the run unrendered
    else cap.passOpen = false;                                                // and is no pass that could skip
    cap.lastUpdateFinished = finished;
    checkGlErrors("update", scene);
    if (cap.opt.realtime) cap.sync.update(scene, finished, musicHeardSeconds());
    if (finished && cap.opt.trace) printf("scene %u updates %u\n", scene, cap.sceneUpdates[scene]);
    // Live, frame --to is the step's picture (it may be skipped); offline the
    // picture itself ends the run (onAfterRender).
    if (cap.opt.realtime && cap.opt.to >= 0 && (long)cap.frame >= cap.opt.to) requestStop(0);  // ends after this pass
    progress();
}

void startShowAndLoad() {
    static const ShellHooks hooks = {onUpdate, onBeforeRender, onAfterRender};
    HostSettings settings = {};
    settings.hooks = &hooks;
    settings.pictureRate = loopPictureRate();
    hostInit(settings);
    hostLoad();
    checkGlErrors("loading", 0);
}

void onBeforeRender(unsigned scene) {
    cap.inRender = true;
    cap.picture++;
    cap.renderScene = scene;
    cap.renderStart = Clock::now();
}

void onAfterRender(unsigned scene) {
    cap.inRender = false;
    cap.live[scene].renders++;
    cap.passRendered = true;
    if (cap.opt.realtime) {
        std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
        double ms = std::chrono::duration<double, std::milli>(now - cap.renderStart).count();
        cap.renderMs[scene].push_back(ms);
        // The camera as this picture showed it (the render's blend).
        cap.livePictures.push_back(
            {std::chrono::duration<double, std::milli>(cap.renderStart - cap.started).count(),
             std::chrono::duration<double, std::milli>(now - cap.started).count(), scene, camera.position});
    }
    checkGlErrors("render", scene);
    if (!cap.opt.realtime && cap.opt.to >= 0 && (long)cap.picture >= cap.opt.to) requestStop(0);  // after this pass
}


void onPhase(unsigned scene, unsigned phase) {
    if (cap.opt.realtime) cap.sync.phase(scene, phase);
    if (cap.opt.trace) printf("scene %u phase %u update %u\n", scene, phase, cap.sceneUpdates[scene] + 1);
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

    // The soundtrack alone; with --to it is as long as the frames to there,
    // so the run is played.
    bool capturePictures = !o.framesDir.empty() || !o.video.empty() || o.trace || o.stats || o.checkGl ||
                           (o.to >= 0 && o.seconds <= 0);
    if (!o.wav.empty() && !capturePictures) {
        double seconds = o.seconds > 0 ? o.seconds : 60.0;
        return writeSoundtrack(o.wav.c_str(), (size_t)std::llround(seconds * AUDIO_RATE)) ? 0 : 1;
    }

    return runOffline();
}
