// Music: libopenmpt behind the audio output seam. See music.h for the
// contract; this note is about the inside.
//
// Loading: the whole file is read into memory, checked (the text
// "Extended Module:" at the start; for the version 0x0104 layout, a walk over
// the header, the patterns, the instruments, their sample headers and sample
// data, each of which must be present in full), then handed to libopenmpt,
// which must report the type "xm". libopenmpt keeps its own copy of the data.
// Each module is created with dithering off, so 16-bit renders are the same
// run to run, with sample-synchronous seeking (a render that starts mid-song
// hears the notes already playing), and with libopenmpt's log silenced: failures are reported here,
// once, as `music: what failed: file`.
//
// Mixing: mixModule() is the one decoding path, shared by the live player and
// MusicRenderer: libopenmpt renders interleaved float stereo at the module's
// master gain, and the result is clamped to [-1, 1].
//
// The live player: musicPlayer below. The output thread calls mixPlayer()
// once per period; it takes musicPlayer.lock and mixes the playing module or
// silence. Every operation that touches a module takes the same lock; none
// calls the output (start, stop, close) while holding it, since the output's
// own stop waits for a running mix to finish.
#include "app/music.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/audio.h"

namespace {

const char XM_MAGIC[] = "Extended Module:";  // 16 characters at the start of an XM file
const int XM_MAGIC_LENGTH = 16;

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

    // Main thread only.
    MusicModuleHandle nextModule = 1;      // handles are never reused in a run
    MusicPlayHandle nextPlay = 1;
    bool outputOpen = false;
    bool forceSilent = false;
    std::atomic<int64_t> framesMixed{0};   // written by the output thread
};

MusicPlayer musicPlayer;

// ---- Shared decoding path ------------------------------------------------------

uint32_t readLe32(const unsigned char* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

uint16_t readLe16(const unsigned char* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

// Walks an XM file of version 0x0104 and tells whether everything it
// declares lies inside the size bytes. Other versions are left to libopenmpt.
bool xmComplete(const unsigned char* data, size_t size) {
    if (size < 64) return false;
    if (readLe16(data + 58) != 0x0104) return true;
    uint64_t headerSize = readLe32(data + 60);
    if (headerSize < 20 || 60 + headerSize > size) return false;
    unsigned patterns = readLe16(data + 70);
    unsigned instruments = readLe16(data + 72);
    uint64_t pos = 60 + headerSize;
    for (unsigned p = 0; p < patterns; p++) {
        if (pos + 9 > size) return false;
        uint32_t patternHeader = readLe32(data + pos);
        uint16_t packedSize = readLe16(data + pos + 7);
        if (patternHeader < 9) return false;
        pos += patternHeader;
        pos += packedSize;
        if (pos > size) return false;
    }
    for (unsigned i = 0; i < instruments; i++) {
        if (pos + 29 > size) return false;
        uint32_t instrumentHeader = readLe32(data + pos);
        unsigned samples = readLe16(data + pos + 27);
        if (samples == 0) {
            if (instrumentHeader < 29) return false;
            pos += instrumentHeader;
            if (pos > size) return false;
            continue;
        }
        if (instrumentHeader < 33 || pos + 33 > size) return false;
        uint32_t sampleHeader = readLe32(data + pos + 29);
        if (sampleHeader < 40) sampleHeader = 40;
        pos += instrumentHeader;
        uint64_t sampleBytes = 0;
        for (unsigned s = 0; s < samples; s++) {
            if (pos + 40 > size) return false;
            sampleBytes += readLe32(data + pos);
            pos += sampleHeader;
        }
        pos += sampleBytes;
        if (pos > size) return false;
    }
    return true;
}

void reportFailure(const char* what, const char* fileName) {
    std::fprintf(stderr, "music: %s: %s\n", what, fileName ? fileName : "(null)");
}

// Reads, checks and opens an XM file. 0 with *out set, -1 when the file
// cannot be read, 1 when it is not an accepted XM module; failures are
// reported once.
int openXmModule(const char* fileName, openmpt_module** out) {
    *out = nullptr;
    FILE* file = fileName ? std::fopen(fileName, "rb") : nullptr;
    if (!file) {
        reportFailure("cannot read", fileName);
        return -1;
    }
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (readError) {
        reportFailure("cannot read", fileName);
        return -1;
    }
    if (bytes.size() < (size_t)XM_MAGIC_LENGTH || std::memcmp(bytes.data(), XM_MAGIC, XM_MAGIC_LENGTH) != 0) {
        reportFailure("not an XM module", fileName);
        return 1;
    }
    if (!xmComplete(bytes.data(), bytes.size())) {
        reportFailure("XM module truncated", fileName);
        return 1;
    }
    const openmpt_module_initial_ctl ctls[] = {
        {"dither", "0"},             // 16-bit output identical run to run
        {"seek.sync_samples", "1"},  // a seek restores the notes already sounding
        {nullptr, nullptr},
    };
    int error = 0;
    const char* errorMessage = nullptr;
    openmpt_module* module = openmpt_module_create_from_memory2(
        bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr, openmpt_error_func_ignore, nullptr,
        &error, &errorMessage, ctls);
    if (errorMessage) openmpt_free_string(errorMessage);
    if (!module) {
        reportFailure("not an XM module", fileName);
        return 1;
    }
    const char* type = openmpt_module_get_metadata(module, "type");
    bool isXm = type && std::strcmp(type, "xm") == 0;
    if (type) openmpt_free_string(type);
    if (!isXm) {
        openmpt_module_destroy(module);
        reportFailure("not an XM module", fileName);
        return 1;
    }
    *out = module;
    return 0;
}

void setModuleGain(openmpt_module* module, int percent) {
    double millibel = 2000.0 * std::log10((double)percent / 100.0);
    openmpt_module_set_render_param(module, OPENMPT_MODULE_RENDER_MASTERGAIN_MILLIBEL, (int32_t)std::lround(millibel));
}

// Starts the song of module from its beginning; loop continues at the
// module's restart position when the song ends, forever.
void startSong(openmpt_module* module, bool loop) {
    openmpt_module_set_repeat_count(module, loop ? -1 : 0);
    openmpt_module_set_position_seconds(module, 0.0);
}

// The decoding path: frames of float stereo, clamped. Returns the frames the
// song gave; the rest of out is zero.
int mixModule(openmpt_module* module, int rate, float* out, int frames) {
    int done = 0;
    while (done < frames) {
        size_t got = openmpt_module_read_interleaved_float_stereo(module, rate, (size_t)(frames - done),
                                                                  out + 2 * done);
        if (got == 0) break;
        done += (int)got;
    }
    for (int i = 0; i < 2 * done; i++) out[i] = std::min(1.0f, std::max(-1.0f, out[i]));
    std::memset(out + 2 * done, 0, sizeof(float) * 2 * (size_t)(frames - done));
    return done;
}

// ---- Live player ------------------------------------------------------------------

// The output thread's mix, one period at a time.
void mixPlayer(void*, float* stereo, int frames) {
    {
        std::lock_guard<std::mutex> hold(musicPlayer.lock);
        if (musicPlayer.playing)
            mixModule(musicPlayer.playing, musicPlayer.rate, stereo, frames);
        else
            std::memset(stereo, 0, sizeof(float) * 2 * (size_t)frames);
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
        reportFailure("no free module slot", fileName);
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

int64_t musicFramesMixed() { return musicPlayer.framesMixed; }

// ---- Offline rendering -------------------------------------------------------------

int MusicRenderer::open(const char* fileName, int rate_, int amplificationPercent, bool loop) {
    close();
    if (rate_ < 8000 || rate_ > 192000 || amplificationPercent <= 0) {
        reportFailure("bad render settings", fileName);
        return 1;
    }
    int result = openXmModule(fileName, &module);
    if (result != 0) return result;
    rate = rate_;
    setModuleGain(module, amplificationPercent);
    startSong(module, loop);
    return 0;
}

int MusicRenderer::renderFloat(float* stereo, int frames) {
    if (frames <= 0) return 0;
    if (!module) {
        std::memset(stereo, 0, sizeof(float) * 2 * (size_t)frames);
        return 0;
    }
    int done = mixModule(module, rate, stereo, frames);
    if (done < frames) ended = true;
    return done;
}

int MusicRenderer::render16(int16_t* stereo, int frames) {
    if (frames <= 0) return 0;
    int done = 0;
    if (module) {
        while (done < frames) {
            size_t got = openmpt_module_read_interleaved_stereo(module, rate, (size_t)(frames - done),
                                                                stereo + 2 * done);
            if (got == 0) break;
            done += (int)got;
        }
    }
    std::memset(stereo + 2 * done, 0, sizeof(int16_t) * 2 * (size_t)(frames - done));
    if (module && done < frames) ended = true;
    return done;
}

double MusicRenderer::seek(double seconds) {
    if (!module) return 0.0;
    ended = false;
    return openmpt_module_set_position_seconds(module, seconds);
}

double MusicRenderer::positionSeconds() const {
    return module ? openmpt_module_get_position_seconds(module) : 0.0;
}

double MusicRenderer::durationSeconds() const {
    return module ? openmpt_module_get_duration_seconds(module) : 0.0;
}

int MusicRenderer::order() const { return module ? openmpt_module_get_current_order(module) : -1; }

int MusicRenderer::row() const { return module ? openmpt_module_get_current_row(module) : -1; }

void MusicRenderer::close() {
    if (module) openmpt_module_destroy(module);
    module = nullptr;
    rate = 0;
    ended = false;
}

int renderModuleOffline(const char* fileName, int rate, int amplificationPercent, double startSeconds,
                        float* out, int frames) {
    MusicRenderer renderer;
    int result = renderer.open(fileName, rate, amplificationPercent, true);
    if (result != 0) return result < 0 ? -1 : -2;
    if (startSeconds > 0.0) renderer.seek(startSeconds);
    return renderer.renderFloat(out, frames);
}
