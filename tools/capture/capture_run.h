// The capture tool's run: its state, shared by the main loop's hooks, the
// offline and live modes (capture_offline.cpp, capture_live.cpp) and the
// reports (capture_report.cpp). See capture.cpp for what a run makes.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "music/music.h"
#include "math/vec.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/capture_output.h"
#include "tools/capture/capture_pictures.h"
#include "tools/capture/capture_sync.h"

const int AUDIO_RATE = 48000;
const int AUDIO_FRAMES_PER_PICTURE = AUDIO_RATE / UPDATES_PER_SECOND;  // at the default picture per update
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
    unsigned skipped;   // passes without a picture
    unsigned dropped;   // pictures of the grid dropped as late (smooth motion)
};

// A live run's picture as shown: when its swap returned, and the camera it showed.
struct LivePicture {
    double start;  // its render began, since the run's start (the loop's time for it)
    double ms;     // its swap returned, since the run's start
    unsigned scene;
    Vec3 eye;
};

// The capture run's state, shared by the hooks.
struct Capture {
    Options opt;
    float virtualTime;
    unsigned totalUpdates;
    unsigned frame;  // steps of the main loop since scene 0 started: frame N is the N-th step's picture
    unsigned picture;  // pictures the main loop rendered: frame numbers with --fps (at 30, frame N is picture N)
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
    size_t videoFrames;   // 1/30 s slots filled so far, with or without a video: the sound's length
    long firstFrame;      // the first frame written as PNG (0: none yet), and the slot it starts at
    size_t firstFrameSlot;
    size_t wavFrames;     // sample frames written to --wav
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
    std::vector<LivePicture> livePictures;
};

extern Capture cap;

inline bool needVideo() { return !cap.opt.video.empty(); }
// Sample frames of sound per picture, and a picture's slot in milliseconds.
inline int soundPerPicture() { return AUDIO_RATE / cap.opt.fps; }
inline float pictureSlotMs() { return 1000.0f / (float)cap.opt.fps; }
// The main loop's picture rate: 0 (one per update, the loop of old) at the update rate.
inline unsigned loopPictureRate() { return cap.opt.fps == UPDATES_PER_SECOND ? 0u : (unsigned)cap.opt.fps; }


// The main loop's hooks and the trace's (capture.cpp).
void onUpdate(unsigned scene, bool finished);
// After the main loop: the run's last pass has no pass after it to notice
// that it skipped its render (a run that --to ends on a late pass), so it is
// listed here.
void closeLastPass();
void onBeforeRender(unsigned scene);
void onAfterRender(unsigned scene);
void onPhase(unsigned scene, unsigned phase);
void checkGlErrors(const char* step, unsigned scene);
// The host sequence started with the hooks above at the capture's picture
// rate, and the loading sequence run to its end on the run's clock.
void startShowAndLoad();

// The two modes; each returns the exit status.
int runOffline();
int runLive();
// --frame-times: the live run's pictures and their graph. False after saying why.
bool writeFrameTimes(const std::string& path);
void printMotionStats();

// Reports (capture_report.cpp).
std::string clockText(double seconds);
double framesPerSecond(Clock::time_point now);
void progress();
void printLiveStats();
void printStats();
void printSummary(bool ok);

// The soundtrack rendered offline (capture_offline.cpp).
bool openSoundtrack(MusicRenderer& r);
bool writeSoundtrack(const char* path, size_t frames);
