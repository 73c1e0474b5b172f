// Music: the live player behind the audio output seam. See music.h for the
// contract; this note is about the inside.
//
// The live player: musicPlayer below. The output thread calls mixPlayer()
// once per period; it takes musicPlayer.lock and mixes the playing module or
// silence. Every operation that touches a module takes the same lock; none
// calls the output (start, stop, close) while holding it, since the output's
// own stop waits for a running mix to finish.
#include "music/music.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

#include "music/music_module.h"
#include "platform/audio.h"

namespace {

// A loaded module: its libopenmpt object and the handle it was given.
struct MusicSlot {
    openmpt_module* module;
    MusicModuleHandle handle;  // 0 = free slot
};

// The player. One per process because the output is one per process; the
// lock is what the output thread shares with the main thread.
struct MusicPlayer {
    std::mutex lock;                       // guards the modules and the fields below it
    MusicSlot slots[MUSIC_MAX_MODULES] = {};
    openmpt_module* playing = nullptr;     // module being mixed, one of the slots' or null
    MusicModuleHandle playingModule = 0;   // its module handle
    MusicPlayHandle play = 0;              // current play handle, 0 = none
    int amplification = 100;               // percent of the default gain
    int rate = 0;                          // mix rate of the open output
    std::chrono::steady_clock::time_point lastMix;  // when the last mix was made
    int lastMixFrames = 0;                 // and how many frames it made

    // Main thread only.
    MusicModuleHandle nextModule = 1;      // handles are never reused in a run
    MusicPlayHandle nextPlay = 1;
    bool outputOpen = false;
    bool forceSilent = false;
    std::atomic<int64_t> framesMixed{0};   // written by the output thread
};

MusicPlayer musicPlayer;

// The output thread's mix, one period at a time.
void mixPlayer(void*, float* stereo, int frames) {
    {
        std::lock_guard<std::mutex> hold(musicPlayer.lock);
        if (musicPlayer.playing)
            mixModule(musicPlayer.playing, musicPlayer.rate, stereo, frames);
        else
            std::memset(stereo, 0, sizeof(float) * 2 * (size_t)frames);
        musicPlayer.lastMix = std::chrono::steady_clock::now();
        musicPlayer.lastMixFrames = frames;
    }
    musicPlayer.framesMixed += frames;
}

MusicSlot* findSlot(MusicModuleHandle handle) {
    if (handle == 0) return nullptr;
    for (MusicSlot& slot : musicPlayer.slots)
        if (slot.handle == handle) return &slot;
    return nullptr;
}

}  // namespace

bool musicStartup() {
    musicClose();
    std::lock_guard<std::mutex> hold(musicPlayer.lock);
    musicPlayer.amplification = 100;
    return true;
}

bool musicInit() {
    if (musicPlayer.outputOpen) return true;
    int period = MUSIC_MIX_RATE / MUSIC_DEFAULT_POLL_RATE;
    if (!platAudioOpen(MUSIC_MIX_RATE, period, mixPlayer, nullptr, !musicPlayer.forceSilent)) return false;
    musicPlayer.rate = platAudioRate();
    musicPlayer.framesMixed = 0;
    musicPlayer.outputOpen = true;
    return true;
}

bool setAmplification(int percent) {
    if (percent <= 0) return false;
    std::lock_guard<std::mutex> hold(musicPlayer.lock);
    musicPlayer.amplification = percent;
    for (MusicSlot& slot : musicPlayer.slots)
        if (slot.module) setModuleGain(slot.module, percent);
    return true;
}

bool startBackgroundPlay(int pollRate) {
    if (!musicPlayer.outputOpen || pollRate < 0) return false;
    int perSecond = pollRate > 0 ? pollRate : MUSIC_DEFAULT_POLL_RATE;
    int period = std::max(1, musicPlayer.rate / perSecond);
    if (!platAudioStart(period)) return false;
    // A lost device falls back to the silent output, perhaps at another rate.
    std::lock_guard<std::mutex> hold(musicPlayer.lock);
    musicPlayer.rate = platAudioRate();
    return true;
}

MusicModuleHandle loadModule(const char* fileName) {
    MusicSlot* empty = nullptr;
    for (MusicSlot& slot : musicPlayer.slots)
        if (slot.handle == 0) {
            empty = &slot;
            break;
        }
    if (!empty) {
        reportMusicFailure("no free module slot", fileName);
        return 0;
    }
    openmpt_module* module = nullptr;
    if (openXmModule(fileName, &module) != 0) return 0;
    std::lock_guard<std::mutex> hold(musicPlayer.lock);
    setModuleGain(module, musicPlayer.amplification);
    empty->module = module;
    empty->handle = musicPlayer.nextModule++;
    return empty->handle;
}

MusicPlayHandle playModule(MusicModuleHandle module, int loop) {
    MusicSlot* slot = findSlot(module);
    if (!slot) return 0;
    std::lock_guard<std::mutex> hold(musicPlayer.lock);
    setModuleGain(slot->module, musicPlayer.amplification);
    startSong(slot->module, loop != 0);
    musicPlayer.playing = slot->module;
    musicPlayer.playingModule = slot->handle;
    musicPlayer.play = musicPlayer.nextPlay++;
    return musicPlayer.play;
}

bool stopModule(MusicPlayHandle play) {
    std::lock_guard<std::mutex> hold(musicPlayer.lock);
    if (play == 0 || play != musicPlayer.play) return false;
    musicPlayer.playing = nullptr;
    musicPlayer.playingModule = 0;
    musicPlayer.play = 0;
    return true;
}

bool freeModule(MusicModuleHandle module) {
    MusicSlot* slot = findSlot(module);
    if (!slot) return false;
    openmpt_module* data = slot->module;
    {
        std::lock_guard<std::mutex> hold(musicPlayer.lock);
        if (musicPlayer.playingModule == module) {
            musicPlayer.playing = nullptr;
            musicPlayer.playingModule = 0;
            musicPlayer.play = 0;
        }
        slot->module = nullptr;
        slot->handle = 0;
    }
    openmpt_module_destroy(data);  // out of the mixer's reach now
    return true;
}

bool stopBackgroundPlay() {
    platAudioStop();
    return true;
}

bool musicClose() {
    platAudioClose();  // ends the output thread first: nothing mixes after this
    musicPlayer.outputOpen = false;
    std::lock_guard<std::mutex> hold(musicPlayer.lock);
    musicPlayer.playing = nullptr;
    musicPlayer.playingModule = 0;
    musicPlayer.play = 0;
    for (MusicSlot& slot : musicPlayer.slots) {
        if (slot.module) openmpt_module_destroy(slot.module);
        slot.module = nullptr;
        slot.handle = 0;
    }
    return true;
}

void musicForceSilentOutput(bool silent) { musicPlayer.forceSilent = silent; }

const char* musicOutputName() { return platAudioName(); }

double musicPositionSeconds() {
    std::lock_guard<std::mutex> hold(musicPlayer.lock);
    if (!musicPlayer.playing) return -1.0;
    return openmpt_module_get_position_seconds(musicPlayer.playing);
}

double musicHeardSeconds() {
    std::lock_guard<std::mutex> hold(musicPlayer.lock);
    if (!musicPlayer.playing) return -1.0;
    double position = openmpt_module_get_position_seconds(musicPlayer.playing);
    if (musicPlayer.lastMixFrames <= 0 || musicPlayer.rate <= 0) return position;
    // The last mix plays over the period after it was made.
    double period = (double)musicPlayer.lastMixFrames / musicPlayer.rate;
    double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - musicPlayer.lastMix).count();
    return std::max(0.0, position - period + std::min(std::max(since, 0.0), period));
}

int64_t musicFramesMixed() { return musicPlayer.framesMixed; }
