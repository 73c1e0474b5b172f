// Music: the looping XM soundtrack, played on a thread of its own.
//
// The player is libopenmpt (decoding and mixing) behind the sound output of
// platform/audio.h (an SDL2 audio device, or a silent output thread that
// consumes the mix at the real-time rate when the system has no device).
// The shell calls the ten operations below from its loading and shutdown
// sequences; the main loop never calls the player, the output thread mixes
// by itself.
//
// Format read: XM ("Extended Module: " at the start of the file, version
// 0x0104 layout). A file is accepted only when the text is there, every
// header, pattern and sample the file declares is present in full, and
// libopenmpt opens it as type "xm".
//
// Handles: modules and plays are named by small numbers that are never reused
// during a run, 0 meaning none. A stale or zero handle is refused (false or 0)
// and never touches anything, so every stop operation is harmless in any
// state and any number of times.
//
// Gain: amplification is in percent of libopenmpt's default gain, applied as
// its master gain (2000 * log10(percent / 100) millibel) inside the mixer;
// the float mix is then clamped to [-1, 1], so loud peaks are limited, never
// wrapped. 16-bit renders use libopenmpt's own clipping with dithering off.
//
// Threads: every operation is called from one thread (the main thread). The
// output thread takes the player's lock for each mix; the operations take it
// around every use of a libopenmpt module, and never call the output while
// holding it.
#pragma once

#include <cstdint>

typedef unsigned MusicModuleHandle;  // what loadModule gives; 0 = no module
typedef unsigned MusicPlayHandle;    // what playModule gives; 0 = not playing

enum {
    MUSIC_MIX_RATE = 44100,        // frames per second of the live mix
    MUSIC_DEFAULT_POLL_RATE = 50,  // mixes per second for startBackgroundPlay(0)
    MUSIC_MAX_MODULES = 8,         // modules loaded at the same time
};

// Stops and frees everything (as musicClose) and resets the settings to their
// defaults: amplification 100, no module playing, no player thread.
bool musicStartup();
// Opens the sound output: the first real SDL audio driver with a device,
// else the silent output. The SDL "dummy" and "disk" drivers are never used.
// True once an output is open (the silent output always opens).
bool musicInit();
// Output gain in percent of the default (100); 200 doubles it (+6.02 dB).
// False for percent <= 0. Applies at once to the playing module.
bool setAmplification(int percent);
// Starts mixing on the output's thread, pollRate mixes per second (0 = the
// default, one every 20 ms). False before musicInit or for pollRate < 0.
bool startBackgroundPlay(int pollRate);
// Whether a module file can be played, without loading it into the player:
// it is read, checked and opened as loadModule does, then let go. Failures
// are reported once, as loadModule's are.
enum MusicCheck {
    MUSIC_PLAYABLE = 0,
    MUSIC_UNREADABLE = -1,  // missing or unreadable
    MUSIC_DAMAGED = 1,      // not an XM module, or truncated
};
MusicCheck checkModule(const char* fileName);
// Reads an XM module from the working directory. 0 (with one line
// `music: what failed: file` on stderr) when the file is missing, unreadable,
// not an XM module, truncated, or no slot is free.
MusicModuleHandle loadModule(const char* fileName);
// Plays the module from the start of its song; loop != 0 continues from the
// module's restart position at the end of the song, without a gap, forever.
// Replaces whatever played before. 0 when module is not a loaded module.
MusicPlayHandle playModule(MusicModuleHandle module, int loop);
// Stops that play. False when it is not the current play.
bool stopModule(MusicPlayHandle play);
// Frees a loaded module (stopping it first if it plays). False when the
// handle names no loaded module.
bool freeModule(MusicModuleHandle module);
// Stops the mixing thread if it runs; returns once no mix is running.
bool stopBackgroundPlay();
// Stops the thread, frees every module still loaded and closes the output.
bool musicClose();

// ---- Inspection (tests, tools) ----------------------------------------------

// Never open a sound device, always the silent output (tests, capture). Takes
// effect at the next musicInit.
void musicForceSilentOutput(bool silent);
// Name of the open output: the SDL driver name, "silent", or "" when closed.
const char* musicOutputName();
// Song position of the current play in seconds, -1 when nothing plays.
double musicPositionSeconds();
// The song position being heard now: the mixer's position less what of its
// last mix has not been played yet (a mix plays over the period after it is
// made; a sound device adds its own buffer on top). -1 when nothing plays.
double musicHeardSeconds();
// Frames mixed by the output thread since musicInit.
int64_t musicFramesMixed();

// ---- Offline rendering ------------------------------------------------------

struct openmpt_module;  // libopenmpt's module, owned by the renderer

// Renders a module file through the same decoding path as the live player,
// at the same gain, into memory: stereo interleaved frames, float or 16-bit,
// at any rate libopenmpt supports (44100 or 48000 in this program).
struct MusicRenderer {
    openmpt_module* module = nullptr;
    int rate = 0;
    bool ended = false;  // the song ended (only without loop)

    MusicRenderer() = default;
    MusicRenderer(const MusicRenderer&) = delete;
    MusicRenderer& operator=(const MusicRenderer&) = delete;
    ~MusicRenderer() { close(); }

    // 0 on success; -1 when the file cannot be read; 1 when it is not an
    // accepted XM module, or rate is outside 8000..192000, or
    // amplificationPercent <= 0 (reported once on stderr, the renderer left
    // empty).
    int open(const char* fileName, int rate, int amplificationPercent, bool loop);
    // Renders frames stereo frames (2 * frames values). Returns the frames the
    // song gave; the rest is zero (song end without loop, or not open).
    int renderFloat(float* stereo, int frames);
    int render16(int16_t* stereo, int frames);
    // Jumps to a song position in seconds; returns the position reached.
    double seek(double seconds);
    double positionSeconds() const;
    double durationSeconds() const;  // one pass through the song
    int order() const;               // current order index, -1 when closed
    int row() const;                 // current row, -1 when closed
    void close();
};

// One-shot form: renders frames stereo float frames of fileName starting at
// startSeconds, looping. Returns the frames rendered, -1 when the file cannot
// be read, -2 when it is not an accepted module.
int renderModuleOffline(const char* fileName, int rate, int amplificationPercent,
                        double startSeconds, float* out, int frames);
