// Synth: the soundtrack's instruments, computed sample by sample.
//
// Melodic voices are band-limited: every partial of a looped voice is a whole
// number of cycles of the loop, so the loop joins without a seam, and no
// partial lies above the voice's highest frequency at the top note of its
// key range. An instrument is split into key ranges (one sample each); each
// sample stores a waveform whose fundamental period is `period` frames, and
// its XM relative note and finetune make C-4 sound at middle C (261.63 Hz),
// so every instrument plays in tune with the others at the notes written.
//
// Voices:
//   additive  saw, square/pulse and sine partials through a resonant low-pass
//             whose cut-off falls from `cutoffStart` to `cutoffEnd` over the
//             sample's attack part; several detuned oscillators give chorus
//             (oscillator o runs `cycles + detune[o]` cycles per loop);
//   fm        two-operator FM (carrier and modulator at whole or half
//             multiples of the fundamental) whose index falls over the
//             attack part;
// and one-shot drums (kick, snare, hats, cymbal, tom, riser, impact) made of
// shaped noise and swept sines at DRUM_RATE.
//
// Determinism: every random value comes from Rng with a fixed seed, and
// nothing reads the clock or the locale.
#pragma once

#include <cstdint>
#include <vector>

#include "xm_writer.h"

// Deterministic noise source (xorshift32).
struct Rng {
    uint32_t state;
    explicit Rng(uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {}
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    double uniform() { return (next() >> 8) * (1.0 / 16777216.0); }  // [0, 1)
    double bipolar() { return uniform() * 2.0 - 1.0; }                // [-1, 1)
};

// Direct-form biquad (RBJ cookbook), run sample by sample.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    void setLowPass(double hz, double q, double rate);
    void setHighPass(double hz, double q, double rate);
    void setBandPass(double hz, double q, double rate);  // 0 dB peak gain
    double run(double x);
};

double midiHz(double midiNote);  // A4 = 69 = 440 Hz

enum VoiceKind { VOICE_ADDITIVE, VOICE_FM };

struct VoiceSpec {
    VoiceKind kind = VOICE_ADDITIVE;
    int lowNote = 36, highNote = 84;  // MIDI key range the instrument plays
    int split = 12;                   // semitones per sample
    double maxHz = 18000;             // no partial above this at the top of a range
    double attackSeconds = 0;         // unlooped part before the loop
    // additive
    double saw = 1, square = 0, sine = 0;  // partial mixes
    double pulseWidth = 0.5;               // duty of the square part
    double cutoffStart = 20000, cutoffEnd = 20000, resonance = 0.7;
    int poles = 2;                         // 2 or 4
    int cycles = 1;                        // fundamental cycles per loop
    std::vector<int> detune = {0};         // extra cycles per loop, per oscillator
    // fm
    double carrier = 1, modulator = 1;     // multiples of the fundamental (halves allowed)
    double indexStart = 0, indexEnd = 0;
    double indexSeconds = 0.1;             // index falls over this time
    uint32_t seed = 1;                     // phases of the oscillators
};

// Fills ins.samples and ins.keymap from the voice. All samples of the
// instrument share one gain so that their peaks stay below peak (0..1).
void buildVoice(XmInstrument& ins, const VoiceSpec& spec, double peak);

// One-shot drums, computed at rate frames per second: drumRate(k) is the
// rate that C-4 plays at relative note DRUM_RATE_NOTE - 12 k (k octaves
// below about 44.6 kHz, for sounds without high partials).
enum { DRUM_RATE_NOTE = 29 };
double drumRate(int octavesDown = 0);
std::vector<float> makeKick(double rate);
std::vector<float> makeSnare(double rate);
std::vector<float> makeHat(double rate, double decaySeconds, uint32_t seed);
std::vector<float> makeCymbal(double rate);
std::vector<float> makeTom(double rate);  // pitch A-2
std::vector<float> makeRiser(double rate, double seconds);
std::vector<float> makeImpact(double rate);
std::vector<float> makeBell(double rate, double seconds);  // inharmonic FM strike, pitch C-5

// An unlooped sample from float frames scaled to peak (0..1) of full scale,
// computed at drumRate(octavesDown). naturalNote is the MIDI note at which
// it plays at that rate (60: C-4).
XmSample oneShot(const char* name, const std::vector<float>& frames, double peak, bool sixteenBit,
                 int naturalNote = 60, int octavesDown = 0);
// Maps every key of ins to sample 0.
void mapAllKeys(XmInstrument& ins);
