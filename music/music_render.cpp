// Music rendered offline into memory, through the live player's decoding
// path (music_module.h).
#include "music/music.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cstring>

#include "music/music_module.h"

// Closes whatever was open first, so after a failed call the renderer is empty and its render
// methods give silence and 0.
int MusicRenderer::open(const char* fileName, int rate_, int amplificationPercent, bool loop) {
    close();
    // A percentage of zero or less has no logarithm for setModuleGain() to take, so it is refused
    // before the file is read.
    if (rate_ < 8000 || rate_ > 192000 || amplificationPercent <= 0) {
        reportMusicFailure("bad render settings", fileName);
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
    // mixModule() comes up short only when libopenmpt gives 0 frames, so a short count marks the
    // song's end.
    if (done < frames) ended = true;
    return done;
}

// Takes 16-bit samples straight from libopenmpt instead of through mixModule(); this is where the
// dither setting of openXmModule() matters.
int MusicRenderer::render16(int16_t* stereo, int frames) {
    if (frames <= 0) return 0;
    int done = 0;
    if (module) {
        while (done < frames) {
            // A read may give less than asked: after 600 of 1000 frames, the next asks for 400 and
            // writes at stereo + 1200.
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
    // The song can be rendered again after it has ended.
    ended = false;
    return openmpt_module_set_position_seconds(module, seconds);
}

double MusicRenderer::positionSeconds() const {
    return module ? openmpt_module_get_position_seconds(module) : 0.0;
}

double MusicRenderer::durationSeconds() const {
    return module ? openmpt_module_get_duration_seconds(module) : 0.0;
}

// -1 stands for no module, since 0 is a valid order.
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
    // Failures are negative because 0 and up are frame counts; out is left unwritten then.
    if (result != 0) return result < 0 ? -1 : -2;
    if (startSeconds > 0.0) renderer.seek(startSeconds);
    return renderer.renderFloat(out, frames);
}
