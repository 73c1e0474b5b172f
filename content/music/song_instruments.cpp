// The song's instruments: synthesised samples with their envelopes, one per
// Instrument of song_plan.h.
#include "song_plan.h"

#include "synth.h"

namespace {

// Points are (tick, level) pairs in rising tick order, with levels from 0 to 64; at the song's 150
// BPM a tick is 1/60 s. The XM format holds at most twelve points. sustain is the index of a point
// in the list, not a tick, and a negative value means no sustain.
XmEnvelope envelope(std::initializer_list<std::pair<int, int>> points, int sustain, int flags) {
    XmEnvelope e;
    for (const auto& p : points) {
        e.x[e.points] = uint16_t(p.first);
        e.y[e.points] = uint16_t(p.second);
        e.points++;
    }
    e.sustain = sustain < 0 ? 0 : sustain;
    // The flag decides whether point 0 is a real sustain point or just the filler stored for a
    // negative argument.
    e.flags = flags | (sustain >= 0 ? XM_ENV_SUSTAIN : 0);
    return e;
}

// One sample serves the whole keyboard, so it has to be in place before mapAllKeys runs. Calls
// that pass octavesDown give drumRate the same number; change the two together.
XmInstrument drum(const char* name, const std::vector<float>& frames, bool sixteenBit, int naturalNote = 60,
                  int octavesDown = 0) {
    XmInstrument ins;
    ins.name = name;
    ins.samples.push_back(oneShot(name, frames, 0.97, sixteenBit, naturalNote, octavesDown));
    mapAllKeys(ins);
    return ins;
}

XmInstrument voice(const char* name, const VoiceSpec& spec, double peak) {
    XmInstrument ins;
    ins.name = name;
    buildVoice(ins, spec, peak);
    return ins;
}

}  // namespace

// The resize comes first because at() hands out references into the vector.
void addInstruments(XmModule& m) {
    m.instruments.resize(INSTRUMENT_COUNT);
    // Instrument numbers start at 1, since 0 in a cell means no instrument, so KICK lands in slot
    // 0.
    auto at = [&](Instrument i) -> XmInstrument& { return m.instruments[size_t(i - 1)]; };

    at(KICK) = drum("Kick", makeKick(drumRate()), true);
    at(SNARE) = drum("Snare", makeSnare(drumRate()), true);
    at(HAT) = drum("Closed hat", makeHat(drumRate(), 0.035, 0x4A7), false);
    at(OPEN_HAT) = drum("Open hat", makeHat(drumRate(), 0.2, 0x0BE1), false);
    at(CRASH) = drum("Crash", makeCymbal(drumRate()), true);
    at(TOM) = drum("Tom", makeTom(drumRate()), true, 45);
    // The length matches riserInto, which starts the note two bars before the row it peaks on.
    at(RISER) = drum("Riser", makeRiser(drumRate(1), 2 * BAR_SECONDS), true, 60, 1);
    at(IMPACT) = drum("Impact", makeImpact(drumRate(2)), true, 60, 2);
    at(BELL) = drum("Bell", makeBell(drumRate(1), 2.6), true, 72, 1);

    VoiceSpec bass;
    bass.lowNote = 24, bass.highNote = 60, bass.split = 6, bass.maxHz = 12000;
    bass.saw = 1, bass.square = 0.45, bass.sine = 0.9;
    bass.cutoffStart = 2600, bass.cutoffEnd = 650, bass.resonance = 1.3, bass.poles = 4;
    bass.attackSeconds = 0.25, bass.seed = 0xBA55;
    // This assignment replaces the whole instrument, so the envelope and fadeout must be set after
    // it; the same holds for each voice below.
    at(BASS) = voice("Bass", bass, 0.97);
    // A held note settles at 40 from tick 24; on release it falls to 0 within 4 ticks, about 67
    // ms.
    at(BASS).volume = envelope({{0, 64}, {10, 48}, {24, 40}, {28, 0}}, 2, XM_ENV_ON);
    at(BASS).fadeout = 2000;

    VoiceSpec sub;
    sub.lowNote = 24, sub.highNote = 52, sub.split = 12, sub.maxHz = 4000;
    sub.saw = 0.12, sub.square = 0, sub.sine = 1;
    // Equal start and end cutoffs keep the filter still.
    sub.cutoffStart = sub.cutoffEnd = 260, sub.resonance = 0.7, sub.seed = 0x5B;
    at(SUB) = voice("Sub", sub, 0.97);
    at(SUB).volume = envelope({{0, 0}, {3, 64}, {20, 64}, {44, 0}}, 2, XM_ENV_ON);
    at(SUB).fadeout = 600;

    VoiceSpec pad;
    // The range covers the pad voicings in the chord table, which run from 60 to 78.
    pad.lowNote = 55, pad.highNote = 84, pad.split = 12, pad.maxHz = 12000;
    pad.saw = 1, pad.square = 0;
    pad.cutoffStart = pad.cutoffEnd = 2400, pad.resonance = 0.9, pad.poles = 2;
    pad.cycles = 160, pad.detune = {-2, -1, 0, 1, 2}, pad.seed = 0x9AD;
    at(PAD) = voice("Pad", pad, 0.97);
    // The swell takes 30 ticks, half a second, and the release from point 2 takes 60, a full
    // second, so successive chords can overlap.
    at(PAD).volume = envelope({{0, 0}, {30, 64}, {80, 54}, {140, 0}}, 2, XM_ENV_ON);
    at(PAD).panning = envelope({{0, 32}, {100, 40}, {200, 24}, {300, 32}}, -1, XM_ENV_ON | XM_ENV_LOOP);
    // Loop bounds are point indices too. Points 0 and 3 both sit at the centre value 32, so the
    // five-second sweep repeats without a jump.
    at(PAD).panning.loopStart = 0, at(PAD).panning.loopEnd = 3;
    at(PAD).fadeout = 300;

    VoiceSpec lead;
    lead.lowNote = 55, lead.highNote = 91, lead.split = 6, lead.maxHz = 15000;
    lead.saw = 0.6, lead.square = 0.7, lead.pulseWidth = 0.35;
    lead.cutoffStart = 5200, lead.cutoffEnd = 3000, lead.resonance = 1.1, lead.poles = 2;
    lead.attackSeconds = 0.15, lead.cycles = 180, lead.detune = {0, 1}, lead.seed = 0x1EAD;
    at(LEAD) = voice("Lead", lead, 0.97);
    at(LEAD).volume = envelope({{0, 0}, {2, 64}, {16, 52}, {26, 0}}, 2, XM_ENV_ON);
    at(LEAD).fadeout = 1200;
    // The sweep fades the vibrato in, so short notes stay nearly straight and long ones start to
    // waver.
    at(LEAD).vibratoType = 0, at(LEAD).vibratoSweep = 50, at(LEAD).vibratoDepth = 3, at(LEAD).vibratoRate = 14;

    VoiceSpec pluck;
    pluck.kind = VOICE_FM;
    pluck.lowNote = 48, pluck.highNote = 96, pluck.split = 12, pluck.maxHz = 16000;
    pluck.carrier = 1, pluck.modulator = 1, pluck.indexStart = 3.2, pluck.indexEnd = 0.7;
    pluck.indexSeconds = 0.12, pluck.attackSeconds = 0.15, pluck.cycles = 8;
    at(PLUCK) = voice("Pluck", pluck, 0.97);
    // With no sustain point the note dies away by tick 70, about 1.2 s, even if no note-off
    // follows.
    at(PLUCK).volume = envelope({{0, 64}, {3, 44}, {12, 22}, {40, 6}, {70, 0}}, -1, XM_ENV_ON);

    VoiceSpec stab;
    stab.lowNote = 55, stab.highNote = 84, stab.split = 12, stab.maxHz = 12000;
    stab.saw = 1, stab.square = 0.3;
    stab.cutoffStart = 6000, stab.cutoffEnd = 1800, stab.resonance = 1.5, stab.poles = 2;
    stab.attackSeconds = 0.3, stab.cycles = 120, stab.detune = {-1, 0, 1}, stab.seed = 0x57AB;
    at(STAB) = voice("Stab", stab, 0.97);
    at(STAB).volume = envelope({{0, 64}, {4, 50}, {20, 26}, {60, 0}}, -1, XM_ENV_ON);
    at(STAB).fadeout = 2000;
}
