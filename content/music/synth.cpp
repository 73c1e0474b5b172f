// Synth: see synth.h for the voices and their conventions.
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const double PI = 3.14159265358979323846;
const double XM_C4_RATE = 8363.0;      // C-4 at relative note 0, finetune 0
const double MIDDLE_C_HZ = 261.6255653005986;

// Relative note and finetune that make C-4 play the sample at rate.
void tuneToRate(XmSample& s, double rate) {
    // Rounding picks the nearest semitone, and what is left goes into finetune in 128ths of a
    // semitone. A rate of 64 * 261.63 = 16744 lies 12.019 semitones above 8363, which gives
    // relative note 12 and finetune 2.
    double semis = 12.0 * std::log2(rate / XM_C4_RATE);
    int rel = int(std::lround(semis));
    int fine = int(std::lround((semis - rel) * 128.0));
    if (fine > 127) {
        rel++;
        fine -= 128;
    }
    if (fine < -128) {
        rel--;
        fine += 128;
    }
    s.relativeNote = rel;
    s.finetune = fine;
}

// Magnitude of a resonant low-pass at hz.
double lowPassGain(double hz, double cutoff, double q, int poles) {
    // At the cut-off r is 1 and the gain equals q. Four poles square the gain, as two equal
    // sections in series would, so a resonance of 0.7 passes 0.7 of the cut-off frequency with two
    // poles and 0.49 with four.
    double r = hz / cutoff;
    double g = 1.0 / std::sqrt((1 - r * r) * (1 - r * r) + (r / q) * (r / q));
    return poles == 4 ? g * g : g;
}

// Cut-off at time t of the attack: a fall in the log domain that reaches
// the end value at the end of the attack and stays there.
double cutoffAt(const VoiceSpec& s, double t) {
    // The early return also keeps a voice without an attack from dividing by zero below.
    if (s.attackSeconds <= 0 || t >= s.attackSeconds) return s.cutoffEnd;
    double u = 1.0 - t / s.attackSeconds;
    // Squaring u makes the fall fast at first and slow near the end. From 8000 to 500 Hz the ratio
    // is 16; halfway through the attack u * u is 0.25, so the cut-off is already 500 * 2 = 1000
    // Hz. Both cut-offs must be above zero.
    return s.cutoffEnd * std::pow(s.cutoffStart / s.cutoffEnd, u * u);
}

struct Split {
    int low, high;   // MIDI notes
    double refHz;    // centre of the range, sets the filter and times
    double topHz;    // highest note, sets the band limit
    int period;      // frames per fundamental cycle
};

// The loop is the tail of frames: both renderers make loopStart + loopLength equal to
// frames.size(), and everything before loopStart is heard once.
struct Rendered {
    std::vector<float> frames;
    uint32_t loopStart = 0, loopLength = 0;
};

// Fundamental cycles in the loop: as the voice asks, and for a voice without
// detune enough whole periods to make the loop at least MIN_LOOP frames.
const int MIN_LOOP = 1024;
// Detune counts extra cycles per loop, so its depth is d / cycles. Adding cycles to lengthen the
// loop would narrow the chorus, which is why a detuned voice keeps the count it asks for. Without
// detune, a period of 100 frames gives 11 cycles and a loop of 1100 frames.
int loopCycles(const VoiceSpec& s, int period) {
    bool detuned = false;
    for (int d : s.detune) detuned = detuned || d != 0;
    int cycles = std::max(1, s.cycles);
    return detuned ? cycles : std::max(cycles, (MIN_LOOP + period - 1) / period);
}

// A voice struck at full volume starts from zero: a short raised-cosine
// fade over the first frames of the attack part (never into the loop).
void fadeIn(Rendered& r) {
    // With no attack part this is zero and nothing is faded; a fade inside the loop would come
    // back as a dip on every pass.
    const uint32_t frames = std::min<uint32_t>(r.loopStart, 64);
    const double pi = 3.14159265358979323846;
    for (uint32_t i = 0; i < frames; i++) r.frames[i] *= float(0.5 - 0.5 * std::cos(pi * i / frames));
}

// Additive voice: attack part then one loop of cycles * period frames.
Rendered renderAdditive(const VoiceSpec& s, const Split& sp) {
    const int P = sp.period;
    const int64_t L = int64_t(P) * loopCycles(s, P);
    const double rate = P * sp.refHz;  // frames per second near the range centre
    const int attack = int(std::ceil(s.attackSeconds * rate));
    std::vector<double> table(static_cast<size_t>(L));
    // One sine cycle spans the whole loop, so a partial that reads the table with a whole-number
    // step completes that many cycles in L frames and is back at its starting phase when the loop
    // restarts.
    for (int64_t i = 0; i < L; i++) table[size_t(i)] = std::sin(2 * PI * double(i) / double(L));

    struct Partial {
        int64_t step;   // table step per frame
        int64_t phase;  // table offset
        double wave;    // amplitude before the filter
        double hz;      // frequency near the range centre
    };
    std::vector<Partial> partials;
    Rng rng(s.seed);
    const double oscGain = 1.0 / std::sqrt(double(s.detune.size()));
    const int cycles = loopCycles(s, P);
    for (int d : s.detune) {
        // cycles + d must be above zero: the series below ends only when n * c grows past a limit.
        int64_t c = cycles + d;
        // Partial n is moved by n * shift, which slides the oscillator's whole waveform in time
        // without changing its shape. The draw depends on the seed and the order of the
        // oscillators, so reordering detune changes the sound.
        int64_t shift = int64_t(rng.uniform() * double(L));
        for (int n = 1;; n++) {
            double ratio = double(n) * double(c) / double(cycles);
            // Two limits end the series: a partial stays under 0.45 cycles per frame, short of the
            // 0.5 where it would fold back, and its pitch at the range's top note may not exceed
            // maxHz.
            if (n * c * 2 >= L * 9 / 10 || ratio * sp.topHz > s.maxHz) break;
            double a = s.saw / n;
            a += s.square * 2.0 * std::sin(n * PI * s.pulseWidth) / n;
            if (n == 1) a += s.sine;
            // Skips partials that cancel, such as the even ones of a pure square at pulse width
            // 0.5. The series has to go on, because the odd ones still follow.
            if (std::fabs(a) < 1e-9) continue;
            partials.push_back({n * c, (n * shift) % L, a * oscGain, ratio * sp.refHz});
        }
    }

    Rendered out;
    out.loopStart = uint32_t(attack);
    out.loopLength = uint32_t(L);
    out.frames.resize(size_t(attack + L));
    std::vector<double> gain(partials.size());
    const int block = 16;
    for (int64_t i = 0; i < attack + L; i++) {
        // The filter moves in steps of 16 frames to save work. The extra update at i == attack
        // matters: attack is rounded up, so cutoffAt returns cutoffEnd there, and the gains then
        // stay constant through the loop. Without it the loop could begin with an older gain and
        // click at the seam.
        if (i % block == 0 || i == attack) {
            double cutoff = cutoffAt(s, double(i) / rate);
            for (size_t p = 0; p < partials.size(); p++)
                gain[p] = partials[p].wave * lowPassGain(partials[p].hz, cutoff, s.resonance, s.poles);
        }
        double x = 0;
        for (size_t p = 0; p < partials.size(); p++)
            x += gain[p] * table[size_t((partials[p].step * i + partials[p].phase) % L)];
        out.frames[size_t(i)] = float(x);
    }
    fadeIn(out);
    return out;
}

// FM voice: carrier and modulator at half-multiples of the fundamental,
// so the steady part repeats every two periods.
Rendered renderFm(const VoiceSpec& s, const Split& sp) {
    const int P = sp.period;
    // The repeating unit is two periods, so loopCycles is asked about 2 * P frames. With P = 64
    // and no detune it returns 8 units, a loop of 1024 frames.
    const int64_t L = int64_t(2 * P) * loopCycles(s, 2 * P);
    const double rate = P * sp.refHz;
    const int attack = int(std::ceil(s.attackSeconds * rate));
    // Doubling turns half-multiples into whole cycles per two periods: carrier 1 and modulator 3.5
    // become 2 and 7. Other fractions are rounded to the nearest half.
    const int64_t c2 = std::lround(s.carrier * 2), m2 = std::lround(s.modulator * 2);
    Rendered out;
    out.loopStart = uint32_t(attack);
    out.loopLength = uint32_t(L);
    out.frames.resize(size_t(attack + L));
    for (int64_t i = 0; i < attack + L; i++) {
        double t = double(i) / rate;
        double index = s.indexEnd;
        // The index has to be constant inside the loop, so only attack frames follow the fall. It
        // meets indexEnd smoothly when indexSeconds is no longer than attackSeconds; otherwise it
        // jumps at the loop start.
        if (i < attack) {
            double u = std::max(0.0, 1.0 - t / s.indexSeconds);
            index = s.indexEnd + (s.indexStart - s.indexEnd) * u * u;
        }
        // Reducing the integer product before the division makes every pass of the loop compute
        // identical phases, with no rounding drift.
        double pm = std::sin(2 * PI * double((m2 * i) % (2 * P)) / double(2 * P));
        double pc = 2 * PI * double((c2 * i) % (2 * P)) / double(2 * P);
        out.frames[size_t(i)] = float(std::sin(pc + index * pm));
    }
    fadeIn(out);
    return out;
}

std::vector<int16_t> toPcm(const std::vector<float>& frames, double scale) {
    std::vector<int16_t> pcm(frames.size());
    for (size_t i = 0; i < frames.size(); i++) {
        // The clamp is symmetric, so -32768 is never produced and both polarities have the same
        // ceiling.
        long v = std::lround(frames[i] * scale);
        pcm[i] = int16_t(std::max(-32767L, std::min(32767L, v)));
    }
    return pcm;
}

double peakOf(const std::vector<float>& frames) {
    double p = 0;
    for (float v : frames) p = std::max(p, double(std::fabs(v)));
    return p;
}

}  // namespace

// ---- Filters -----------------------------------------------------------------

void Biquad::setLowPass(double hz, double q, double rate) {
    // Every coefficient is divided by a0, so run needs no division. The setters leave the stored
    // samples alone, which lets a filter be retuned while it runs, as makeRiser does. hz must lie
    // between 0 and half of rate.
    double w = 2 * PI * hz / rate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
    double a0 = 1 + alpha;
    b0 = (1 - c) / 2 / a0;
    b1 = (1 - c) / a0;
    b2 = b0;
    a1 = -2 * c / a0;
    a2 = (1 - alpha) / a0;
}

void Biquad::setHighPass(double hz, double q, double rate) {
    double w = 2 * PI * hz / rate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
    double a0 = 1 + alpha;
    b0 = (1 + c) / 2 / a0;
    // b1 cancels b0 + b2, so a constant input decays to zero.
    b1 = -(1 + c) / a0;
    b2 = b0;
    a1 = -2 * c / a0;
    a2 = (1 - alpha) / a0;
}

void Biquad::setBandPass(double hz, double q, double rate) {
    double w = 2 * PI * hz / rate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
    double a0 = 1 + alpha;
    b0 = alpha / a0;
    b1 = 0;
    b2 = -alpha / a0;
    a1 = -2 * c / a0;
    a2 = (1 - alpha) / a0;
}

double Biquad::run(double x) {
    double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    // The older sample is overwritten first; swapping these lines would put the same value in both
    // delays.
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

double midiHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// ---- Melodic voices ----------------------------------------------------------

void buildVoice(XmInstrument& ins, const VoiceSpec& spec, double peak) {
    // Default keys 36 to 84 in steps of 12 give five ranges, the last holding only key 84. split
    // must be positive, and more than 16 ranges would make writeXm reject the module.
    std::vector<Split> splits;
    for (int low = spec.lowNote; low <= spec.highNote; low += spec.split) {
        Split sp;
        sp.low = low;
        sp.high = std::min(spec.highNote, low + spec.split - 1);
        sp.refHz = midiHz(0.5 * (sp.low + sp.high));
        sp.topHz = midiHz(sp.high);
        // The sample runs at about 2.5 times maxHz or more when its top note plays. For keys 60 to
        // 71 at 18000 Hz, 1.25 * 18000 / 493.9 rounds up to 46, so the period is 92 frames. The
        // result is even, and the minimum keeps high ranges from getting too few frames per cycle.
        sp.period = std::max(spec.kind == VOICE_FM ? 64 : 32,
                             2 * int(std::ceil(1.25 * spec.maxHz / sp.topHz)));
        splits.push_back(sp);
    }
    std::vector<Rendered> rendered;
    double loudest = 0;
    for (const Split& sp : splits) {
        rendered.push_back(spec.kind == VOICE_FM ? renderFm(spec, sp) : renderAdditive(spec, sp));
        loudest = std::max(loudest, peakOf(rendered.back().frames));
    }
    // The gain needs the loudest frame of all ranges, so everything is rendered before anything is
    // converted. Scaling each range alone would change the balance between them. A silent voice
    // gets scale 0 instead of a division by zero.
    double scale = loudest > 0 ? peak * 32767.0 / loudest : 0;
    ins.samples.clear();
    for (size_t k = 0; k < splits.size(); k++) {
        XmSample s;
        char name[32];
        std::snprintf(name, sizeof name, "%s %d-%d", ins.name.c_str(), splits[k].low, splits[k].high);
        s.name = name;
        s.data = toPcm(rendered[k].frames, scale);
        s.loopType = XM_LOOP_FORWARD;
        s.loopStart = rendered[k].loopStart;
        s.loopLength = rendered[k].loopLength;
        // At this rate one period lasts exactly one cycle of middle C, whatever the period of the
        // range.
        tuneToRate(s, splits[k].period * MIDDLE_C_HZ);
        ins.samples.push_back(s);
    }
    // XM key k is MIDI note k + 12; keys outside the range use the nearest sample.
    for (int key = 0; key < 96; key++) {
        int midi = key + 12;
        // Clamping before the division keeps the index within the samples. With the default
        // ranges, key 50 is MIDI 62, and (62 - 36) / 12 = 2 selects keys 60 to 71.
        int index = (std::min(std::max(midi, spec.lowNote), spec.highNote) - spec.lowNote) / spec.split;
        ins.keymap[key] = uint8_t(index);
    }
}

// ---- Drums -------------------------------------------------------------------

double drumRate(int octavesDown) { return XM_C4_RATE * std::pow(2.0, DRUM_RATE_NOTE / 12.0 - octavesDown); }

namespace {

// Gentle fade over the last frames so a one-shot never ends on a step.
void fadeTail(std::vector<float>& x, double seconds, double rate) {
    // A fade longer than the sound is cut to its length. The loop walks back from the last frame,
    // which is multiplied by zero.
    size_t n = std::min(x.size(), size_t(seconds * rate));
    for (size_t i = 0; i < n; i++) x[x.size() - 1 - i] *= float(double(i) / double(n));
}

// The six square waves of a metallic cymbal or hat, band-passed around hz.
struct Metal {
    // The phases run on between calls, so each sound needs its own Metal. The frequencies are not
    // multiples of one another, which gives a clangorous tone without a clear pitch; scale moves
    // them all together.
    double phase[6] = {};
    const double hz[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double run(double rate, double scale) {
        double x = 0;
        for (int k = 0; k < 6; k++) {
            phase[k] += hz[k] * scale / rate;
            phase[k] -= std::floor(phase[k]);
            x += phase[k] < 0.5 ? 1.0 : -1.0;
        }
        return x / 6.0;
    }
};

}  // namespace

std::vector<float> makeKick(double R) {
    std::vector<float> x(size_t(0.55 * R));
    Rng rng(0x4B1C4);
    Biquad click;
    click.setHighPass(1800, 0.7, R);
    double phase = 0;
    for (size_t i = 0; i < x.size(); i++) {
        double t = i / R;
        // The pitch starts at 52 + 110 + 240 = 402 Hz and settles at 52. As it changes, the phase
        // is summed frame by frame; sin(2 * PI * hz * t) would give wrong pitches during the
        // sweep.
        double hz = 52 + 110 * std::exp(-t / 0.032) + 240 * std::exp(-t / 0.006);
        phase += 2 * PI * hz / R;
        double env = (1 - std::exp(-t / 0.0006)) * std::exp(-t / 0.30);
        // The tanh rounds off the peaks, and the division brings a full-scale sine back to 1. The
        // overall level does not matter here, since oneShot scales by the measured peak.
        double body = std::tanh(1.8 * std::sin(phase) * env) / std::tanh(1.8);
        double tick = click.run(rng.bipolar()) * std::exp(-t / 0.0025) * 0.35;
        x[i] = float(body + tick);
    }
    fadeTail(x, 0.05, R);
    return x;
}

std::vector<float> makeSnare(double R) {
    std::vector<float> x(size_t(0.45 * R));
    Rng rng(0x5A4E);
    Biquad band, high, top;
    band.setBandPass(2600, 0.55, R);
    high.setHighPass(700, 0.7, R);
    top.setLowPass(9000, 0.7, R);
    double p1 = 0, p2 = 0;
    for (size_t i = 0; i < x.size(); i++) {
        double t = i / R;
        // Both tones start 35% sharp, the lower one at about 246 Hz, and drop to 182 and 329 Hz
        // within a few hundredths of a second.
        double drop = 1 + 0.35 * std::exp(-t / 0.012);
        p1 += 2 * PI * 182 * drop / R;
        p2 += 2 * PI * 329 * drop / R;
        double attack = 1 - std::exp(-t / 0.0005);
        double tone = (0.75 * std::sin(p1) * std::exp(-t / 0.055) + 0.35 * std::sin(p2) * std::exp(-t / 0.035));
        double n = rng.bipolar();
        double noise = top.run(1.6 * band.run(n) + 0.45 * high.run(n)) * (0.75 * std::exp(-t / 0.13) + 0.25 * std::exp(-t / 0.02));
        x[i] = float(std::tanh(2.5 * attack * (tone + noise)));
    }
    fadeTail(x, 0.08, R);
    return x;
}

std::vector<float> makeHat(double R, double decay, uint32_t seed) {
    // After seven decay times the envelope is below a thousandth, so little is lost at the cut. R
    // must exceed 25 kHz for the 12500 Hz filter, which rules out drumRate(1), about 22.3 kHz.
    std::vector<float> x(size_t((decay * 7 + 0.01) * R));
    Rng rng(seed);
    Biquad h1, h2, metalBand, top;
    h1.setHighPass(7200, 0.7, R);
    h2.setHighPass(7200, 0.7, R);
    metalBand.setBandPass(9500, 1.2, R);
    top.setLowPass(12500, 0.7, R);
    Metal metal;
    for (size_t i = 0; i < x.size(); i++) {
        double t = i / R;
        double env = (1 - std::exp(-t / 0.0004)) * std::exp(-t / decay);
        double n = h2.run(h1.run(rng.bipolar()));
        double m = metalBand.run(metal.run(R, 1.0));
        x[i] = float(env * top.run(n + 1.2 * m));
    }
    fadeTail(x, decay, R);
    return x;
}

std::vector<float> makeCymbal(double R) {
    std::vector<float> x(size_t(2.6 * R));
    Rng rng(0xC7A5);
    Biquad h1, h2, metalBand, air;
    h1.setHighPass(4200, 0.7, R);
    h2.setHighPass(4200, 0.7, R);
    metalBand.setBandPass(7000, 0.9, R);
    air.setLowPass(11500, 0.7, R);
    Metal metal;
    for (size_t i = 0; i < x.size(); i++) {
        double t = i / R;
        // Two decays add up to a crash: a 0.12 s part for the strike and a 0.9 s part for the wash
        // that rings on.
        double env = (1 - std::exp(-t / 0.001)) * (0.55 * std::exp(-t / 0.12) + 0.45 * std::exp(-t / 0.9));
        double n = h2.run(h1.run(rng.bipolar()));
        double m = metalBand.run(metal.run(R, 1.37));
        x[i] = float(env * air.run(n + 0.9 * m));
    }
    fadeTail(x, 0.6, R);
    return x;
}

std::vector<float> makeTom(double R) {
    std::vector<float> x(size_t(0.6 * R));
    Rng rng(0x7011);
    Biquad thump;
    thump.setLowPass(1200, 0.7, R);
    double phase = 0;
    const double hz = midiHz(45);  // natural pitch A-2
    for (size_t i = 0; i < x.size(); i++) {
        double t = i / R;
        // The pitch begins 1.6 times too high, at 176 Hz, and falls to 110.
        phase += 2 * PI * hz * (1 + 0.6 * std::exp(-t / 0.04)) / R;
        double env = (1 - std::exp(-t / 0.0007)) * std::exp(-t / 0.22);
        double n = thump.run(rng.bipolar()) * std::exp(-t / 0.015);
        x[i] = float(env * std::sin(phase) + 0.6 * n);
    }
    fadeTail(x, 0.1, R);
    return x;
}

std::vector<float> makeRiser(double R, double seconds) {
    std::vector<float> x(size_t(seconds * R));
    Rng rng(0x715E);
    Biquad band;
    double phase = 0;
    for (size_t i = 0; i < x.size(); i++) {
        double u = double(i) / double(x.size());
        // The band climbs from 250 to 9000 Hz, evenly in octaves. Retuning every 32 frames spares
        // most of the trigonometry, and since the filter keeps its state the noise runs on across
        // the changes.
        if (i % 32 == 0) band.setBandPass(250 * std::pow(36.0, u), 2.2, R);
        phase += 2 * PI * (110 * std::pow(8.0, u)) / R;
        // The level is only about a third halfway through and peaks just before the short closing
        // fade, so the caller has to start the riser its full length ahead of the beat it leads
        // to.
        double env = std::pow(u, 1.6);
        x[i] = float(env * (2.2 * band.run(rng.bipolar()) + 0.18 * std::sin(phase)));
    }
    fadeTail(x, 0.03, R);
    return x;
}

std::vector<float> makeImpact(double R) {
    std::vector<float> x(size_t(2.8 * R));
    Rng rng(0x1B9AC7);
    Biquad rumble, rumble2;
    rumble.setLowPass(500, 0.7, R);
    rumble2.setLowPass(500, 0.7, R);
    double phase = 0;
    for (size_t i = 0; i < x.size(); i++) {
        double t = i / R;
        phase += 2 * PI * (30 + 65 * std::exp(-t / 0.25)) / R;
        double env = (1 - std::exp(-t / 0.002)) * std::exp(-t / 0.8);
        // The noise has its own envelope and bypasses env, so the burst starts at once while the
        // sine, sweeping from 95 down to 30 Hz, swells in under it.
        double n = rumble2.run(rumble.run(rng.bipolar())) * (0.7 * std::exp(-t / 0.08) + 0.3 * std::exp(-t / 0.6));
        x[i] = float(env * std::sin(phase) + 1.4 * n);
    }
    fadeTail(x, 0.8, R);
    return x;
}

std::vector<float> makeBell(double R, double seconds) {
    std::vector<float> x(size_t(seconds * R));
    const double hz = midiHz(72);
    for (size_t i = 0; i < x.size(); i++) {
        double t = i / R;
        // The index falls from 3 to 0.4, so the strike is bright and the ring nearly pure. The
        // pitch is constant, so the phase can come straight from t.
        double index = 0.4 + 2.6 * std::exp(-t / 0.18);
        double mod = std::sin(2 * PI * hz * 3.5 * t);
        double main = std::sin(2 * PI * hz * t + index * mod) * std::exp(-t / 0.9);
        double shimmer = 0.25 * std::sin(2 * PI * hz * 2.0 * t) * std::exp(-t / 0.35);
        double attack = 1 - std::exp(-t / 0.0015);
        x[i] = float(attack * (main + shimmer));
    }
    fadeTail(x, 0.4, R);
    return x;
}

XmSample oneShot(const char* name, const std::vector<float>& frames, double peak, bool sixteenBit,
                 int naturalNote, int octavesDown) {
    XmSample s;
    s.name = name;
    double p = peakOf(frames);
    s.data = toPcm(frames, p > 0 ? peak * 32767.0 / p : 0);
    s.sixteenBit = sixteenBit;
    // Must undo what drumRate did: each octave taken off the rate lowers the relative note by 12.
    // Frames with natural note 72 made at drumRate(1) get 29 - 12 - 12 = 5, so the written note 72
    // plays them at the rate they were computed for.
    s.relativeNote = DRUM_RATE_NOTE - 12 * octavesDown + (60 - naturalNote);
    s.finetune = 0;
    return s;
}

void mapAllKeys(XmInstrument& ins) {
    for (uint8_t& k : ins.keymap) k = 0;
}
