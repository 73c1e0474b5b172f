// Song: the instruments and the score of "Tarvo" (see song.h for the form).
//
// Channels: 0 kick, 1 snare, 2 hats, 3 toms and impacts, 4 bass, 5..7 and
// 8..10 the two pad banks, 11 lead, 12 echo (the lead or the bells, three
// rows late and softer, panned to the other side), 13 arpeggio, 14 bells and
// the hop motif, 15 risers and cymbals.
//
// Levels: the score writes velocities (0..64); applyFaders turns them into
// volume-column values by each instrument's fader, so the balance of the mix
// is set in one table (faders) and the notation stays musical.
#include "song.h"

#include <cstdio>

#include "score.h"
#include "synth.h"

namespace {

enum Instrument {
    KICK = 1, SNARE, HAT, OPEN_HAT, CRASH, TOM, RISER, IMPACT,
    BASS, PAD, LEAD, PLUCK, BELL, STAB, SUB,
    INSTRUMENT_COUNT = SUB
};

enum Channel {
    CH_KICK, CH_SNARE, CH_HAT, CH_PERC, CH_BASS,
    CH_PAD_A, CH_PAD_B = CH_PAD_A + 3,
    CH_LEAD = CH_PAD_B + 3, CH_ECHO, CH_ARP, CH_BELL, CH_FX,
};
static_assert(CH_FX + 1 == SONG_CHANNELS, "channel plan and channel count differ");

// Volume (0..64) at full velocity, per instrument: the mix.
const int faders[INSTRUMENT_COUNT + 1] = {
    0,
    46,  // KICK
    38,  // SNARE
    52,  // HAT
    40,  // OPEN_HAT
    36,  // CRASH
    40,  // TOM
    30,  // RISER
    40,  // IMPACT
    44,  // BASS
    20,  // PAD (three voices)
    50,  // LEAD
    26,  // PLUCK
    30,  // BELL
    36,  // STAB (three voices)
    22,  // SUB
};

// Channel panning (0 left .. 255 right).
const int panning[SONG_CHANNELS] = {128, 136, 168, 100, 128, 72, 128, 184,
                                    84,  128, 172, 112, 176, 84, 168, 128};

// Chords: name, root, bass, arpeggio intervals, pad voicing (MIDI).
const ChordShape chords[] = {
    {"Dm9", 2, 2, {0, 3, 7, 14}, {65, 69, 76}},
    {"Dm", 2, 2, {0, 3, 7, 12}, {62, 65, 69}},
    {"Bbmaj7", 10, 10, {0, 4, 7, 11}, {65, 69, 74}},
    {"Bb", 10, 10, {0, 4, 7, 12}, {62, 65, 70}},
    {"Fmaj7", 5, 5, {0, 4, 7, 11}, {64, 69, 72}},
    {"F", 5, 5, {0, 4, 7, 12}, {60, 65, 69}},
    {"F/A", 5, 9, {0, 4, 7, 12}, {60, 65, 69}},
    {"Csus2", 0, 0, {0, 2, 7, 12}, {62, 67, 72}},
    {"C", 0, 0, {0, 4, 7, 12}, {60, 64, 67}},
    {"C/E", 0, 4, {0, 4, 7, 12}, {64, 67, 72}},
    {"Cmaj7", 0, 0, {0, 4, 7, 11}, {64, 67, 71}},
    {"A7sus4", 9, 9, {0, 5, 7, 10}, {62, 67, 69}},
    {"A7", 9, 9, {0, 4, 7, 10}, {61, 67, 69}},
    {"A", 9, 9, {0, 4, 7, 12}, {61, 64, 69}},
    {"A7b9", 9, 9, {0, 4, 10, 13}, {61, 67, 70}},
    {"Gm", 7, 7, {0, 3, 7, 12}, {62, 67, 70}},
    {"Em9", 4, 4, {0, 3, 7, 14}, {67, 71, 78}},
    {"Em", 4, 4, {0, 3, 7, 12}, {64, 67, 71}},
    {"G", 7, 7, {0, 4, 7, 12}, {62, 67, 71}},
    {"D", 2, 2, {0, 4, 7, 12}, {62, 66, 69}},
    {"B7", 11, 11, {0, 4, 7, 10}, {63, 66, 69}},
    {"Eb", 3, 3, {0, 4, 7, 12}, {63, 67, 70}},
    {"Eb/D", 3, 2, {0, 4, 7, 12}, {63, 67, 70}},
    {"E7/G#", 4, 8, {0, 4, 7, 10}, {62, 64, 68}},
};

const char* const ARP_EIGHTHS = "0.2.4.2.5.2.4.2.";
const char* const ARP_SIXTEENTHS = "0124542101245421";

// ---- Instruments -------------------------------------------------------------

XmEnvelope envelope(std::initializer_list<std::pair<int, int>> points, int sustain, int flags) {
    XmEnvelope e;
    for (const auto& p : points) {
        e.x[e.points] = uint16_t(p.first);
        e.y[e.points] = uint16_t(p.second);
        e.points++;
    }
    e.sustain = sustain < 0 ? 0 : sustain;
    e.flags = flags | (sustain >= 0 ? XM_ENV_SUSTAIN : 0);
    return e;
}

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

void addInstruments(XmModule& m) {
    m.instruments.resize(INSTRUMENT_COUNT);
    auto at = [&](Instrument i) -> XmInstrument& { return m.instruments[size_t(i - 1)]; };

    at(KICK) = drum("Kick", makeKick(drumRate()), true);
    at(SNARE) = drum("Snare", makeSnare(drumRate()), true);
    at(HAT) = drum("Closed hat", makeHat(drumRate(), 0.035, 0x4A7), false);
    at(OPEN_HAT) = drum("Open hat", makeHat(drumRate(), 0.2, 0x0BE1), false);
    at(CRASH) = drum("Crash", makeCymbal(drumRate()), true);
    at(TOM) = drum("Tom", makeTom(drumRate()), true, 45);
    at(RISER) = drum("Riser", makeRiser(drumRate(1), 2 * 1.92), true, 60, 1);
    at(IMPACT) = drum("Impact", makeImpact(drumRate(2)), true, 60, 2);
    at(BELL) = drum("Bell", makeBell(drumRate(1), 2.6), true, 72, 1);

    VoiceSpec bass;
    bass.lowNote = 24, bass.highNote = 60, bass.split = 6, bass.maxHz = 12000;
    bass.saw = 1, bass.square = 0.45, bass.sine = 0.9;
    bass.cutoffStart = 2600, bass.cutoffEnd = 650, bass.resonance = 1.3, bass.poles = 4;
    bass.attackSeconds = 0.25, bass.seed = 0xBA55;
    at(BASS) = voice("Bass", bass, 0.97);
    at(BASS).volume = envelope({{0, 64}, {10, 48}, {24, 40}, {28, 0}}, 2, XM_ENV_ON);
    at(BASS).fadeout = 2000;

    VoiceSpec sub;
    sub.lowNote = 24, sub.highNote = 52, sub.split = 12, sub.maxHz = 4000;
    sub.saw = 0.12, sub.square = 0, sub.sine = 1;
    sub.cutoffStart = sub.cutoffEnd = 260, sub.resonance = 0.7, sub.seed = 0x5B;
    at(SUB) = voice("Sub", sub, 0.97);
    at(SUB).volume = envelope({{0, 0}, {3, 64}, {20, 64}, {44, 0}}, 2, XM_ENV_ON);
    at(SUB).fadeout = 600;

    VoiceSpec pad;
    pad.lowNote = 55, pad.highNote = 84, pad.split = 12, pad.maxHz = 12000;
    pad.saw = 1, pad.square = 0;
    pad.cutoffStart = pad.cutoffEnd = 2400, pad.resonance = 0.9, pad.poles = 2;
    pad.cycles = 160, pad.detune = {-2, -1, 0, 1, 2}, pad.seed = 0x9AD;
    at(PAD) = voice("Pad", pad, 0.97);
    at(PAD).volume = envelope({{0, 0}, {30, 64}, {80, 54}, {140, 0}}, 2, XM_ENV_ON);
    at(PAD).panning = envelope({{0, 32}, {100, 40}, {200, 24}, {300, 32}}, -1, XM_ENV_ON | XM_ENV_LOOP);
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
    at(LEAD).vibratoType = 0, at(LEAD).vibratoSweep = 50, at(LEAD).vibratoDepth = 3, at(LEAD).vibratoRate = 14;

    VoiceSpec pluck;
    pluck.kind = VOICE_FM;
    pluck.lowNote = 48, pluck.highNote = 96, pluck.split = 12, pluck.maxHz = 16000;
    pluck.carrier = 1, pluck.modulator = 1, pluck.indexStart = 3.2, pluck.indexEnd = 0.7;
    pluck.indexSeconds = 0.12, pluck.attackSeconds = 0.15, pluck.cycles = 8;
    at(PLUCK) = voice("Pluck", pluck, 0.97);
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

// ---- Score helpers -------------------------------------------------------------

void hit(Score& s, int bar, int step, int channel, Instrument ins, int velocity, int midi = 60) {
    s.note(barRow(bar, step), channel, midi, ins, velocity);
}

void crash(Score& s, int bar, int velocity = 64) { hit(s, bar, 0, CH_FX, CRASH, velocity); }

void impact(Score& s, int bar, int velocity = 64) { hit(s, bar, 0, CH_PERC, IMPACT, velocity); }

void riser(Score& s, int bar, int velocity = 64) { hit(s, bar, 0, CH_FX, RISER, velocity); }

void tomFill(Score& s, int bar, int step, const char* notes) { melody(s, CH_PERC, TOM, barRow(bar, step), notes); }

void leadLine(Score& s, int bar, int bars, const char* text, int transpose = 0) {
    int rows = melody(s, CH_LEAD, LEAD, barRow(bar), text, transpose);
    if (rows != bars * ROWS_PER_BAR) {
        std::fprintf(stderr, "music: lead line at bar %d has %d rows, not %d\n", bar, rows, bars * ROWS_PER_BAR);
        s.failed = true;
    }
    echo(s, CH_LEAD, CH_ECHO, 3, 42, barRow(bar), barRow(bar + bars), true);
}

// Scales every note's velocity by its instrument's fader.
void applyFaders(Score& s) {
    for (XmCell& c : s.cells) {
        if (!c.note || c.note == XM_NOTE_OFF || !c.instrument) continue;
        int velocity = c.volume >= 0x10 && c.volume <= 0x50 ? c.volume - 0x10 : 64;
        c.volume = uint8_t(0x10 + (velocity * faders[c.instrument] + 32) / 64);
    }
}

// ---- The sections --------------------------------------------------------------

// The first four bars; the song ends with them too.
void opening(Score& s, int bar) {
    if (s.padBank != 0) {
        std::fprintf(stderr, "music: the opening at bar %d starts on pad bank %d\n", bar, s.padBank);
        s.failed = true;
    }
    harmony(s, bar, "Dm9:32 Bbmaj7:32");
    pads(s, PAD, 52, bar, 4, false);
    melody(s, CH_BASS, SUB, barRow(bar), "D2:32 >Bb1:32");
    melody(s, CH_BELL, BELL, barRow(bar),
           "~:8 A5:4@56 E5:4@48 | F5:6@56 E5:2@42 D5:8@50 | ~:8 A5:4@56 F5:4@48 | C6:6@56 A5:2@42 ~:8");
    echo(s, CH_BELL, CH_ECHO, 3, 45, barRow(bar), barRow(bar + 4), false);
}

void planet(Score& s) {
    opening(s, 0);

    harmony(s, 4, "Fmaj7:32 Csus2:16 C:16");
    pads(s, PAD, 52, 4, 4, false);
    melody(s, CH_BASS, SUB, barRow(4), ">F1:32 >C2:32");
    melody(s, CH_BELL, BELL, barRow(4),
           "~:8 E5:4@52 C5:4@46 | A5:6@56 G5:2@42 E5:8@50 | ~:8 D5:4@52 G5:4@48 | E5:6@56 D5:2@42 C5:8@50");
    echo(s, CH_BELL, CH_ECHO, 3, 45, barRow(4), barRow(8), false);
    arpeggio(s, CH_ARP, PLUCK, 4, 4, ARP_EIGHTHS, 36);

    harmony(s, 8, "A7sus4:16 A7:16");
    pads(s, PAD, 56, 8, 2, false);
    melody(s, CH_BASS, SUB, barRow(8), ">A1:32");
    melody(s, CH_BELL, BELL, barRow(8), "~:8 A5:4@52 D6:4@56 | C#6:16@60");
    echo(s, CH_BELL, CH_ECHO, 3, 45, barRow(8), barRow(10), false);
    arpeggio(s, CH_ARP, PLUCK, 8, 1, "0246", 40);
    arpeggio(s, CH_ARP, PLUCK, 9, 1, "0246", 52);
    riser(s, 8, 60);
    drums(s, CH_KICK, KICK, 9, 1, "o...o...x...x...");
    roll(s, CH_SNARE, SNARE, barRow(9, 8), 8, 1, 16, 50);
}

const char* const THEME =
    "D5:3 E5:3 F5:2 A5:4 F5:2 E5:2 | D5:3 C5:3 D5:2 F5:6 r:2 | C5:3 D5:3 F5:2 A5:4 G5:2 F5:2 | "
    "E5:6 D5:2 C5:4 G4:4 | D5:3 E5:3 F5:2 A5:4 C6:2 A5:2 | Bb5:3 A5:3 F5:2 D5:6 F5:2 | "
    "G5:4 F5:2 E5:2 D5:4 Bb4:4 | C#5:6 E5:2 A5:6 r:2";
const char* const THEME_ANSWER =
    "D5:3 E5:3 F5:2 A5:4 F5:2 E5:2 | D5:3 C5:3 D5:2 F5:6 r:2 | C5:3 D5:3 F5:2 A5:4 G5:2 F5:2 | "
    "E5:4 G5:4 C6:4 E6:4 | D6:6 C6:2 A5:4 F5:4 | D6:3 C6:3 Bb5:2 A5:4 F5:4 | "
    "E5:3 F5:3 G5:2 E5:4 C#5:4 | D5:12 r:4";
const char* const HOPS =
    "G5:2' r:2 D6:2' r:2 Bb5:2' G5:2' r:4 | A5:2' r:2 F5:2' r:2 D5:2' F5:2' A5:4' | "
    "Bb5:2' r:2 F5:2' r:2 D6:2' C6:2' Bb5:4' | C#6:2' r:2 A5:2' r:2 E5:2' G5:2' A5:4'";

void landing(Score& s) {
    harmony(s, 10, "Dm:16 Bb:16 F:16 C:16 Dm:16 Bb:16 F:16 C:16");
    harmony(s, 18, "Dm:16 Bb:16 F:16 C:16 Dm:16 Bb:16 Gm:16 A:16");
    harmony(s, 26, "Dm:16 Bb:16 F:16 C:16 Dm:16 Bb:16 A7:16 Dm:16");
    harmony(s, 34, "Gm:16 Dm:16 Bb:16 A:16 Gm:16 Dm:16 Bb:16 A:16");

    // The burst: the groove comes in.
    impact(s, 10);
    crash(s, 10);
    drums(s, CH_KICK, KICK, 10, 24, "X...X...X...X...");
    drums(s, CH_HAT, HAT, 10, 4, "..x...x...x...x.");
    drums(s, CH_HAT, HAT, 14, 4, ",.x,,.x,,.x,,.x,");
    drums(s, CH_SNARE, SNARE, 14, 20, "....X.......X...");
    bass(s, CH_BASS, BASS, 10, 4, "R.....R.R.....R.");
    bass(s, CH_BASS, BASS, 14, 20, "r.Ro..R.r.Ro..R.");
    pads(s, PAD, 48, 10, 24, false);
    arpeggio(s, CH_ARP, PLUCK, 10, 8, ARP_EIGHTHS, 44);
    melody(s, CH_SNARE, SNARE, barRow(17, 12), "D4:1@30 D4:1@38 D4:1@46 D4:1@56");

    // The flight: the theme and its answer.
    crash(s, 18);
    crash(s, 26);
    drums(s, CH_HAT, HAT, 18, 16, ",,x,,,x,,,x,,,x,");
    drums(s, CH_HAT, OPEN_HAT, 18, 16, "..............................x.");
    arpeggio(s, CH_ARP, PLUCK, 18, 8, ARP_EIGHTHS, 30);
    arpeggio(s, CH_ARP, PLUCK, 26, 8, ARP_SIXTEENTHS, 30);
    leadLine(s, 18, 8, THEME);
    leadLine(s, 26, 8, THEME_ANSWER);
    tomFill(s, 25, 12, "D3:1@50 A2:1@54 E2:1@58 D2:1@62");
    melody(s, CH_SNARE, SNARE, barRow(33, 12), "D4:1@34 D4:1@42 D4:1@50 D4:1@60");

    // The grubnik hops.
    crash(s, 34, 48);
    drums(s, CH_KICK, KICK, 34, 7, "X.....X...X.....");
    drums(s, CH_SNARE, SNARE, 34, 7, "....x.......x...");
    drums(s, CH_HAT, HAT, 34, 7, "o.,.o.,.o.,.o.,.");
    bass(s, CH_BASS, BASS, 34, 8, "R.-.O.-.R.-.O.-.");
    pads(s, PAD, 48, 34, 8, false);
    melody(s, CH_BELL, PLUCK, barRow(34), HOPS);
    melody(s, CH_BELL, PLUCK, barRow(38), HOPS);
    echo(s, CH_BELL, CH_ECHO, 3, 45, barRow(34), barRow(42), true);
    for (int bar = 35; bar < 41; bar += 2) tomFill(s, bar, 14, "A2:1@44 E2:1@50");
    riser(s, 40, 56);
    drums(s, CH_KICK, KICK, 41, 1, "X...X...X...X...");
    drums(s, CH_HAT, HAT, 41, 1, "o.,.o.,.o.,.o.,.");
    roll(s, CH_SNARE, SNARE, barRow(41), 16, 1, 12, 52);
}

const char* const TUNNEL_THEME =
    "E5:3 F#5:3 G5:2 B5:4 G5:2 F#5:2 | E5:3 D5:3 E5:2 G5:6 r:2 | D5:3 E5:3 G5:2 B5:4 A5:2 G5:2 | "
    "F#5:6 E5:2 D5:4 A4:4 | E5:3 F#5:3 G5:2 B5:4 D6:2 B5:2 | C6:3 B5:3 G5:2 E5:6 G5:2 | "
    "D6:4 B5:2 G5:2 D6:4 E6:4 | F#6:8 E6:4 D6:4 | "
    "E6:6 D6:2 B5:4 G5:4 | E6:4 G6:4 E6:4 C6:4 | D6:6 A5:2 F#5:4 A5:4 | D#6:8 B5:4 F#5:4";

void tunnel(Score& s) {
    harmony(s, 42, "Em9:16 C:16 G:16 D:16 Em9:16 C:16 G:16 D:16");
    harmony(s, 50, "Em:16 C:16 G:16 D:16 Em:16 C:16 G:16 D:16");
    harmony(s, 58, "Em:16 C:16 D:16 B7:16 Cmaj7:16 F:16");

    impact(s, 42);
    crash(s, 42);
    crash(s, 50);
    crash(s, 58);
    drums(s, CH_KICK, KICK, 42, 20, "X...X...X...X...");
    drums(s, CH_SNARE, SNARE, 42, 19, "....X......,X..,");
    drums(s, CH_HAT, HAT, 42, 20, "o,x,o,x,o,x,o,x,");
    drums(s, CH_HAT, OPEN_HAT, 50, 8, "..x...x...x...x.");
    bass(s, CH_BASS, BASS, 42, 20, ".RRO.RRO.RRO.RRO");
    pads(s, PAD, 52, 42, 20, false);
    arpeggio(s, CH_ARP, PLUCK, 42, 8, ARP_SIXTEENTHS, 48);
    arpeggio(s, CH_ARP, PLUCK, 50, 8, ARP_SIXTEENTHS, 32);
    arpeggio(s, CH_ARP, PLUCK, 58, 4, ARP_SIXTEENTHS, 44);
    leadLine(s, 50, 12, TUNNEL_THEME);
    tomFill(s, 49, 12, "E3:1@50 B2:1@54 G2:1@58 E2:1@62");
    tomFill(s, 57, 12, "E3:1@50 B2:1@54 G2:1@58 E2:1@62");
    roll(s, CH_SNARE, SNARE, barRow(61, 8), 8, 1, 24, 56);

    // The tube fades out.
    crash(s, 62, 52);
    s.keyOff(barRow(62), CH_BASS);
    pads(s, PAD, 60, 62, 2, false);
    arpeggio(s, CH_ARP, PLUCK, 62, 1, ARP_EIGHTHS, 30);
    arpeggio(s, CH_ARP, PLUCK, 63, 1, ARP_EIGHTHS, 20);
    melody(s, CH_LEAD, LEAD, barRow(62), "E5:12@52 r:4");
    echo(s, CH_LEAD, CH_ECHO, 3, 42, barRow(62), barRow(64), true);
}

const char* const HERO_THEME =
    "F4:6 Bb4:2 D5:8 | C5:6 A4:2 F4:8 | G4:6 Bb4:2 D5:6 G5:2 | G5:12 F5:2 Eb5:2 | "
    "D5:6 F5:2 Bb5:8 | A5:6 G5:2 F5:8 | G5:4 F5:4 Eb5:4 D5:4 | C5:12 r:4 | "
    "D5:6 G5:2 Bb5:8 | Bb5:6 G5:2 Eb5:8 | F5:6 Bb5:2 D6:8 | C6:12 A5:4 | "
    "Bb5:6 A5:2 G5:8 | A5:16";

void hero(Score& s) {
    harmony(s, 64, "Bb:16 F/A:16 Gm:16 Eb:16 Bb:16 F/A:16 Eb:16 F:16");
    harmony(s, 72, "Gm:16 Eb:16 Bb:16 F:16 Gm:16 A7:16");

    impact(s, 64, 40);
    crash(s, 64);
    crash(s, 72, 52);
    drums(s, CH_KICK, KICK, 64, 12, "X.........X.....");
    drums(s, CH_SNARE, SNARE, 64, 12, "........X.......");
    drums(s, CH_HAT, HAT, 64, 12, "o.x.o.x.o.x.o.x.");
    bass(s, CH_BASS, BASS, 64, 12, "R.........R...r.");
    pads(s, PAD, 60, 64, 14, false);
    arpeggio(s, CH_ARP, PLUCK, 64, 12, "0.4.2.4.1.4.2.4.", 28);
    leadLine(s, 64, 14, HERO_THEME);
    tomFill(s, 71, 12, "F3:1@44 D3:1@50 Bb2:1@56 F2:1@62");

    // Into the arena.
    riser(s, 76, 60);
    drums(s, CH_KICK, KICK, 76, 2, "X...X...X...X...");
    drums(s, CH_HAT, HAT, 76, 1, "o,x,o,x,o,x,o,x,");
    bass(s, CH_BASS, BASS, 76, 2, "R.R.R.R.R.R.R.R.");
    roll(s, CH_SNARE, SNARE, barRow(77), 16, 1, 14, 56);
}

const char* const SHOWDOWN_THEME =
    "A5:3 G5:3 F5:2 E5:4 F5:2 A5:2 | Bb5:6 A5:2 F5:4 D5:4 | G5:3 A5:3 Bb5:2 D6:4 Bb5:4 | "
    "C#6:6 Bb5:2 A5:4 E5:4 | D6:3 C6:3 A5:2 F5:4 A5:2 D6:2 | F6:6 E6:2 D6:4 Bb5:4 | "
    "G#5:3 B5:3 D6:2 F6:4 E6:4 | E6:6 C#6:2 A5:4 G5:2 E5:2 | "
    "D6:8 F6:8 | F6:6 E6:2 D6:8 | D6:4 Bb5:4 G5:4 Bb5:4 | C#6:16";

void showdown(Score& s) {
    harmony(s, 78, "Dm:16 Eb/D:16 Dm:16 A7b9:16");
    harmony(s, 82, "Dm:16 Dm:16 Bb:16 A:16 Dm:16 Dm:16 Gm:16 A:16");
    harmony(s, 90, "Dm:16 Bb:16 Gm:16 A:16 Dm:16 Bb:16 E7/G#:16 A7:16");
    harmony(s, 98, "Dm:16 Bb:16 Gm:16 A7b9:16");

    // Title cards: one stab each.
    impact(s, 78);
    crash(s, 78);
    for (int bar = 78; bar < 81; bar++) chordHit(s, STAB, 64, barRow(bar));
    for (int step = 0; step < 16; step += 6) chordHit(s, STAB, step ? 54 : 64, barRow(81, step));
    bass(s, CH_BASS, BASS, 78, 4, "R...............");
    drums(s, CH_PERC, TOM, 78, 3, "X.....x.........", 38);
    drums(s, CH_HAT, HAT, 78, 4, ",.,.,.,.,.,.,.,.");
    tomFill(s, 81, 8, "D3:1@40 D3:1@44 A2:1@48 A2:1@52 E2:1@56 E2:1@58 D2:1@62 D2:1@64");

    // The fight.
    crash(s, 82);
    crash(s, 90);
    drums(s, CH_KICK, KICK, 82, 16, "X..X..X...X..X..");
    drums(s, CH_SNARE, SNARE, 82, 16, "....X.......X...");
    drums(s, CH_HAT, HAT, 82, 16, "x,o,x,o,x,o,x,o,");
    bass(s, CH_BASS, BASS, 82, 16, "RrOrRrOrRrOrRrFr");
    pads(s, PAD, 48, 82, 16, false);
    arpeggio(s, CH_ARP, PLUCK, 82, 8, "0.1.2.1.0.1.2.1.", 34);
    arpeggio(s, CH_ARP, PLUCK, 90, 8, "0.1.2.1.0.1.2.1.", 24);
    for (int bar = 85; bar < 98; bar += 4) tomFill(s, bar, 12, "D3:1@48 A2:1@52 F2:1@56 D2:1@60");
    leadLine(s, 90, 12, SHOWDOWN_THEME);

    // The flying kick.
    crash(s, 98);
    crash(s, 100, 52);
    drums(s, CH_KICK, KICK, 98, 4, "X...X...X...X...");
    drums(s, CH_SNARE, SNARE, 98, 3, "....X.......X...");
    drums(s, CH_HAT, HAT, 98, 4, "x,o,x,o,x,o,x,o,");
    drums(s, CH_PERC, TOM, 98, 3, "..x...x...x...x.", 50);
    bass(s, CH_BASS, BASS, 98, 3, "RrOrRrOrRrOrRrFr");
    bass(s, CH_BASS, BASS, 101, 1, "R.R.R.R.R.R.R.R.");
    pads(s, PAD, 52, 98, 3, false);
    for (int step = 0; step < 16; step += 4) chordHit(s, STAB, 50 + step, barRow(101, step));
    roll(s, CH_SNARE, SNARE, barRow(101, 8), 8, 1, 24, 60);
}

const char* const RESOLUTION_THEME = "A5:12 G5:2 F5:2 | G5:8 E5:4 C5:4 | F5:6 E5:2 D5:8 | E5:8 r:8";

void resolution(Score& s) {
    harmony(s, 102, "F:16 C/E:16 Dm:16 C:16");
    impact(s, 102);
    crash(s, 102);
    hit(s, 102, 0, CH_KICK, KICK, 64);
    drums(s, CH_HAT, HAT, 102, 3, ",...,...,...,...");
    bass(s, CH_BASS, BASS, 102, 3, "R...............");
    bass(s, CH_BASS, BASS, 105, 1, "R.......-.......");
    pads(s, PAD, 60, 102, 4, false);
    arpeggio(s, CH_ARP, PLUCK, 102, 3, ARP_EIGHTHS, 28);
    leadLine(s, 102, 4, RESOLUTION_THEME);
}

}  // namespace

bool buildSong(XmModule& m) {
    m = XmModule();
    m.name = "Tarvo";
    m.tracker = "Ombrixal music";
    m.channels = SONG_CHANNELS;
    m.restart = SONG_RESTART_ORDER;
    m.flags = XM_FLAG_LINEAR;
    m.tempo = SONG_TEMPO;
    m.bpm = SONG_BPM;
    addInstruments(m);

    Score s(SONG_CHANNELS, SONG_BARS, chords, int(sizeof chords / sizeof chords[0]));
    s.padChannels[0] = CH_PAD_A;
    s.padChannels[1] = CH_PAD_B;
    planet(s);
    landing(s);
    tunnel(s);
    hero(s);
    showdown(s);
    resolution(s);
    opening(s, 106);
    applyFaders(s);
    applyPanning(s, panning);
    if (s.failed) return false;

    const std::vector<int> patternBars = {4, 4, 2, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
                                          4, 2, 4, 4, 4, 2, 4, 4, 4, 4, 4, 4, 4, 4};
    if (!cutPatterns(s, patternBars, m)) return false;
    if (m.orders.back() != m.orders.front()) {
        std::fprintf(stderr, "music: the last pattern is not the opening\n");
        return false;
    }
    return true;
}
