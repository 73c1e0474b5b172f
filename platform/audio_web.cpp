// The audio output seam in a browser: the mix goes into an AudioWorklet of
// the page (platform/web/audio.js) through a ring kept filled ahead.
//
// A page has one thread for the program, so the mix runs between frames
// rather than on a thread of its own: platAudioPump() is called from the
// page's frame callback and whenever the worklet reports what it has played,
// and mixes period after period until the ring holds `aheadSeconds` of sound
// not yet played. Fed that far ahead, the sound keeps going through frames
// that take long (software WebGL, a busy machine) without a gap, and the song
// position heard is the one the worklet plays: the ring adds no delay, since
// the worklet starts playing the first mix the moment it arrives. A page held
// up for longer still loses no sync: the worklet plays silence for what came
// late and skips it (platform/web/audio.js).
//
// Without the page's audio (no Web Audio, or the context could not start),
// the silent output mixes at the real-time rate by the clock and throws the
// frames away, as the desktop's silent thread does.
#include "platform/audio.h"

#include <emscripten.h>

#include <cstring>
#include <vector>

namespace {

const double aheadSeconds = 0.5;

struct {
    PlatAudioKind kind;
    PlatAudioMixFn mix;
    void* user;
    int rate;
    int period;
    bool running;
    int64_t framesMixed;   // since the start
    double startedAt;      // silent output: the clock at the start, ms
    std::vector<float> buffer;
} out;

int pageAudioRate() {
    return EM_ASM_INT({ return Module.ombrixalAudio ? Module.ombrixalAudio.rate() : 0; });
}

}  // namespace

bool platAudioOpen(int rate, int periodFrames, PlatAudioMixFn mix, void* user, bool allowDevice) {
    if (rate <= 0 || periodFrames <= 0 || !mix) return false;
    platAudioClose();
    int pageRate = allowDevice ? pageAudioRate() : 0;
    out.kind = pageRate > 0 ? PLAT_AUDIO_DEVICE : PLAT_AUDIO_SILENT;
    out.rate = pageRate > 0 ? pageRate : rate;
    out.mix = mix;
    out.user = user;
    out.period = periodFrames;
    return true;
}

bool platAudioStart(int periodFrames) {
    if (out.kind == PLAT_AUDIO_CLOSED) return false;
    if (periodFrames > 0) out.period = periodFrames;
    out.running = true;
    out.framesMixed = 0;
    out.startedAt = emscripten_get_now();
    // Nothing is mixed ahead here: what the mixer makes before a module plays
    // (the program starts the output first) would be queued silence that
    // delays the song's start by the whole ring. The first pump after the
    // module has started mixes from the song's first frame.
    if (out.kind == PLAT_AUDIO_DEVICE) EM_ASM({ Module.ombrixalAudio.start(); });
    return true;
}

void platAudioStop() {
    if (!out.running) return;
    out.running = false;
    if (out.kind == PLAT_AUDIO_DEVICE) EM_ASM({ Module.ombrixalAudio.stop(); });
}

void platAudioClose() {
    platAudioStop();
    out.kind = PLAT_AUDIO_CLOSED;
    out.mix = nullptr;
    out.user = nullptr;
    out.rate = 0;
}

PlatAudioKind platAudioKind() { return out.kind; }
int platAudioRate() { return out.rate; }

const char* platAudioName() {
    switch (out.kind) {
    case PLAT_AUDIO_DEVICE: return "webaudio";
    case PLAT_AUDIO_SILENT: return "silent";
    default: return "";
    }
}

void platAudioPump() {
    if (!out.running || !out.mix) return;
    int64_t wanted;
    if (out.kind == PLAT_AUDIO_DEVICE) {
        double played = EM_ASM_DOUBLE({ return Module.ombrixalAudio.played(); });
        wanted = (int64_t)played + (int64_t)(aheadSeconds * out.rate);
    } else {
        wanted = (int64_t)((emscripten_get_now() - out.startedAt) / 1000.0 * out.rate);
    }
    out.buffer.resize((size_t)out.period * 2);
    // A page that was in the background for minutes is not made up in one go.
    int budget = (int)(out.rate / out.period) + 1;
    while (out.framesMixed < wanted && budget-- > 0) {
        out.mix(out.user, out.buffer.data(), out.period);
        out.framesMixed += out.period;
        if (out.kind == PLAT_AUDIO_DEVICE)
            EM_ASM({ Module.ombrixalAudio.feed(HEAPF32.subarray($0 >> 2, ($0 >> 2) + $1 * 2)); },
                   out.buffer.data(), out.period);
    }
}

// A page has one output, the page's, and no driver to choose.
void platAudioTestDriver(const char*) {}

// The page's output going away and coming back: the silent output carries on
// from the same mix position by the clock, and the page's output takes over
// again where the mix has got to.
void platAudioSetDeviceGone(bool gone) {
    if (gone && out.kind == PLAT_AUDIO_DEVICE) {
        if (out.running) EM_ASM({ Module.ombrixalAudio.stop(); });
        out.kind = PLAT_AUDIO_SILENT;
        out.startedAt = emscripten_get_now() - (double)out.framesMixed * 1000.0 / out.rate;
    } else if (!gone && out.kind == PLAT_AUDIO_SILENT && pageAudioRate() == out.rate) {
        out.kind = PLAT_AUDIO_DEVICE;
        if (out.running) EM_ASM({ Module.ombrixalAudio.start(); });
    }
}

extern "C" EMSCRIPTEN_KEEPALIVE void platWebAudioPump() { platAudioPump(); }
