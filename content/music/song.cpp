// Song: the instruments and the score of "Tarvo" (see song.h for the form).
//
// Each section is written from the cue that opens it to the cue that opens
// the next; its last bar is as long as the cues leave it (a bar cut short
// carries a fill). Accents: a hit on every cue, on the row the grid put it.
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

const double BAR_SECONDS = ROWS_PER_BAR * ROW_TICKS / 60.0;  // 2.13 s at 150 BPM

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
    at(RISER) = drum("Riser", makeRiser(drumRate(1), 2 * BAR_SECONDS), true, 60, 1);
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

// Where the cues fell on the grid; lookups of a missing cue fail the song.
struct Cues {
    const CueSheet& sheet;
    std::vector<int> rows;  // row of each cue of the sheet
    Score& s;

    int row(const char* name) const {
        for (size_t i = 0; i < sheet.cues.size(); i++)
            if (sheet.cues[i].name == name) return rows[i];
        std::fprintf(stderr, "music: the cue sheet has no cue \"%s\"\n", name);
        s.failed = true;
        return 0;
    }
    // The bar a section cue starts.
    int bar(const char* name) const {
        int r = row(name);
        for (int b = 0; b < s.bars(); b++)
            if (s.barRow(b) == r) return b;
        if (r == s.rows) return s.bars();
        std::fprintf(stderr, "music: cue \"%s\" does not start a bar\n", name);
        s.failed = true;
        return 0;
    }
};

// The cues that open a section: each starts a bar.
const char* const SECTION_CUES[] = {
    "scene0", "white-wash", "scene1", "land-fades-in", "grubnik-appears", "first-hop", "story",
    "scene2", "tube-full", "phone-faster", "tube-fades", "scene3", "intro", "scene4", "walk-up",
    "kick", "end",
};

// Every cue the score is written on.
const char* const SCORE_CUES[] = {
    "scene0", "caption", "glow-approaches", "white-wash", "scene1", "land-fades-in", "grubnik-appears",
    "first-hop", "story", "scene2", "tube-full", "phone-faster", "tube-fades", "scene3", "door",
    "hero-steps-out", "intro", "scene4", "titles-meet", "walk-up", "line-1", "line-2", "line-3", "leap",
    "kick", "line-4", "final-chord", "end",
};

bool opensSection(const std::string& name) {
    for (const char* c : SECTION_CUES)
        if (name == c) return true;
    return false;
}

void hit(Score& s, int row, int channel, Instrument ins, int velocity, int midi = 60) {
    s.note(row, channel, midi, ins, velocity);
}

void crash(Score& s, int row, int velocity = 64) { hit(s, row, CH_FX, CRASH, velocity); }

void impact(Score& s, int row, int velocity = 64) { hit(s, row, CH_PERC, IMPACT, velocity); }

// A riser that peaks on row (it lasts two bars).
void riserInto(Score& s, int row, int velocity = 60) {
    int from = row - 2 * ROWS_PER_BAR;
    if (from >= 0) hit(s, from, CH_FX, RISER, velocity);
}

// The big accent: impact, crash and kick together.
void accent(Score& s, int row, int velocity = 64) {
    impact(s, row, velocity);
    crash(s, row, velocity);
    hit(s, row, CH_KICK, KICK, velocity);
}

// A breath before a cue: the drums and plucks rest on the row before it, so
// the cue's accent stands out as the moment's one hit.
void breathe(Score& s, int row) {
    if (row < 1) return;
    for (int ch : {int(CH_KICK), int(CH_SNARE), int(CH_HAT), int(CH_PERC), int(CH_ARP)}) {
        XmCell& c = s.at(row - 1, ch);
        if (c.note && c.note != XM_NOTE_OFF) c = XmCell();
    }
}

void tomFill(Score& s, int row, const char* notes) { melody(s, CH_PERC, TOM, row, notes); }

// Harmony over rows [first, end), one chord per entry, each `each` rows long
// (the last takes what is left).
void progression(Score& s, int first, int end, std::initializer_list<const char*> names, int each = ROWS_PER_BAR) {
    std::string text;
    int row = first;
    size_t i = 0;
    for (const char* name : names) {
        bool last = ++i == names.size();
        int length = last ? end - row : std::min(each, end - row);
        if (length <= 0) break;
        text += std::string(name) + ":" + std::to_string(length) + " ";
        row += length;
    }
    harmony(s, first, text.c_str());
}

// The chords in turn, a bar each, over bars [bar, end).
void cycle(Score& s, int bar, int end, std::initializer_list<const char*> names) {
    for (int b = bar; b < end; b++) {
        const char* name = names.begin()[size_t(b - bar) % names.size()];
        progression(s, s.barRow(b), s.barRow(b + 1), {name});
    }
}

void leadLine(Score& s, int bar, int bars, const char* text, int transpose = 0) {
    int rows = melody(s, CH_LEAD, LEAD, s.barRow(bar), text, transpose, s.barRow(bar + bars));
    if (rows > s.barRow(bar + bars) - s.barRow(bar)) {
        std::fprintf(stderr, "music: lead line at bar %d is %d rows, longer than its %d bars\n", bar, rows, bars);
        s.failed = true;
    }
    echo(s, CH_LEAD, CH_ECHO, 3, 42, s.barRow(bar), s.barRow(bar + bars), true);
}

// A snare roll over the last `rows` rows before row.
void rollInto(Score& s, int row, int rows, int from = 20, int to = 56) {
    roll(s, CH_SNARE, SNARE, row - rows, rows, 1, from, to);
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

void planet(Score& s, const Cues& cue) {
    int start = cue.row("scene0"), wash = cue.row("white-wash");
    int b0 = cue.bar("scene0"), bWash = cue.bar("white-wash");

    // Under the loading caption: D minor out of silence.
    progression(s, 0, start, {"Dm9"});
    pads(s, PAD, 44, 0, b0, false);
    melody(s, CH_BASS, SUB, 0, "D2:16", 0, start);
    melody(s, CH_BELL, BELL, 0, "~:8 A5:4@56 E5:4@48", 0, start);
    echo(s, CH_BELL, CH_ECHO, 3, 45, 0, start, false);

    // The band opens: the chord moves, a bell strikes; the caption types on
    // a higher bell.
    progression(s, start, wash, {"Bbmaj7", "Fmaj7", "Csus2", "Dm9", "A7sus4", "A7"});
    pads(s, PAD, 44, b0, bWash - b0, false);
    melody(s, CH_BASS, SUB, start, ">Bb1:16 >F1:16 >C2:16 >D2:16 >A1:32", 0, wash);
    hit(s, start, CH_BELL, BELL, 60, 74);
    hit(s, start, CH_PERC, TOM, 40, 38);
    int caption = cue.row("caption");
    melody(s, CH_BELL, BELL, caption, "A5:4@62 F5:6@44 E5:2@38 D5:8@44 | ~:8 E5:4@46 C5:4@40 | "
                                      "A5:6@50 G5:2@38 E5:8@44 | ~:8 D5:4@46 G5:4@42", 0, cue.row("glow-approaches"));
    echo(s, CH_BELL, CH_ECHO, 3, 45, start, cue.row("glow-approaches"), false);

    // The glow comes: the plucks start with it, a riser into the burst.
    int glow = cue.row("glow-approaches");
    crash(s, glow, 40);
    hit(s, glow, CH_BELL, BELL, 64, 81);
    for (int r = glow; r < wash; r += 2) {  // chord tones 0 1 2 1, growing louder
        static const int tone[4] = {0, 1, 2, 1};
        if (s.chordAt[size_t(r)] < 0) continue;
        const ChordShape& c = s.shapes[s.chordAt[size_t(r)]];
        int note = 60 + c.root + c.intervals[tone[((r - glow) / 2) % 4]];
        s.note(r, CH_ARP, note, PLUCK, 36 + 16 * (r - glow) / (wash - glow));
    }
    riserInto(s, wash);
    drums(s, CH_KICK, KICK, bWash - 2, 1, "o...o...x...x...");
    rollInto(s, wash, s.barRows(bWash - 1), 16, 50);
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

void landing(Score& s, const Cues& cue) {
    // The burst, then black under the first credits page.
    int wash = cue.row("white-wash"), scene1 = cue.row("scene1"), land = cue.row("land-fades-in");
    int bScene1 = cue.bar("scene1"), bLand = cue.bar("land-fades-in");
    progression(s, wash, scene1, {"Dm"});
    accent(s, wash);
    chordHit(s, STAB, 64, wash);
    melody(s, CH_BASS, BASS, wash, "D2:8 r:4", 0, scene1);
    progression(s, scene1, land, {"Dm", "Bb"});
    hit(s, scene1, CH_KICK, KICK, 64);
    hit(s, scene1, CH_PERC, TOM, 56, 38);
    crash(s, scene1, 44);
    pads(s, PAD, 44, bScene1, bLand - bScene1, false);
    bass(s, CH_BASS, BASS, bScene1, bLand - bScene1, "R.......R.......");
    drums(s, CH_KICK, KICK, bScene1, 1, "X.......x.......");
    drums(s, CH_HAT, HAT, bScene1, 1, "..,...,...,...,.");
    tomFill(s, land - s.barRows(bLand - 1), "D3:1@40 A2:1@46 E2:1@52 D2:1@58");

    // The land fades in: the groove, then the theme and its answer over the
    // flight, a fill into the grubnik's part.
    int grub = cue.row("grubnik-appears");
    int bGrub = cue.bar("grubnik-appears");
    const int themeBars = 16;  // the theme and its answer end on the last whole bar
    int b = bLand, n = bGrub - bLand - 1, groove = n - themeBars;
    if (groove < 2) {
        std::fprintf(stderr, "music: the flight has %d whole bars, the score needs %d\n", n, themeBars + 2);
        s.failed = true;
        return;
    }
    int bTheme = b + groove;
    cycle(s, b, bTheme, {"Dm", "Bb", "F", "C"});
    progression(s, s.barRow(bTheme), s.barRow(bTheme + 8), {"Dm", "Bb", "F", "C", "Dm", "Bb", "Gm", "A"});
    progression(s, s.barRow(bTheme + 8), grub, {"Dm", "Bb", "F", "C", "Dm", "Bb", "A7", "Dm", "Gm"});
    accent(s, land);
    drums(s, CH_KICK, KICK, b, n, "X...X...X...X...");
    drums(s, CH_HAT, HAT, b, 2, "..x...x...x...x.");
    drums(s, CH_HAT, HAT, b + 2, groove - 2, ",.x,,.x,,.x,,.x,");
    drums(s, CH_SNARE, SNARE, b + 2, n - 2, "....X.......X...");
    bass(s, CH_BASS, BASS, b, 2, "R.....R.R.....R.");
    bass(s, CH_BASS, BASS, b + 2, n - 2, "r.Ro..R.r.Ro..R.");
    pads(s, PAD, 48, b, n, false);
    arpeggio(s, CH_ARP, PLUCK, b, groove, ARP_EIGHTHS, 44);
    melody(s, CH_SNARE, SNARE, s.barRow(bTheme - 1, 12), "D4:1@30 D4:1@38 D4:1@46 D4:1@56");
    crash(s, s.barRow(bTheme));
    crash(s, s.barRow(bTheme + 8));
    drums(s, CH_HAT, HAT, bTheme, themeBars, ",,x,,,x,,,x,,,x,");
    drums(s, CH_HAT, OPEN_HAT, bTheme, themeBars, "..............................x.");
    arpeggio(s, CH_ARP, PLUCK, bTheme, 8, ARP_EIGHTHS, 30);
    arpeggio(s, CH_ARP, PLUCK, bTheme + 8, 8, ARP_SIXTEENTHS, 30);
    leadLine(s, bTheme, 8, THEME);
    leadLine(s, bTheme + 8, 8, THEME_ANSWER);
    tomFill(s, s.barRow(bTheme + 7, 12), "D3:1@50 A2:1@54 E2:1@58 D2:1@62");
    // The cut-short last bar: kicks and a roll into the grubnik.
    drums(s, CH_KICK, KICK, bGrub - 1, 1, "X...X...X...X...");
    bass(s, CH_BASS, BASS, bGrub - 1, 1, "R.R.R.R.R.R.R.R.");
    rollInto(s, grub, s.barRows(bGrub - 1), 14, 52);

    // The grubnik comes into view: half-time, the bass bounces.
    int hop = cue.row("first-hop"), story = cue.row("story"), scene2 = cue.row("scene2");
    int bHop = cue.bar("first-hop"), bStory = cue.bar("story"), bScene2 = cue.bar("scene2");
    progression(s, grub, hop, {"Gm", "Dm", "Bb", "A"});
    accent(s, grub, 56);
    drums(s, CH_KICK, KICK, bGrub, bHop - bGrub - 1, "X.....X...X.....");
    drums(s, CH_SNARE, SNARE, bGrub, bHop - bGrub - 1, "....x.......x...");
    drums(s, CH_HAT, HAT, bGrub, bHop - bGrub, "o.,.o.,.o.,.o.,.");
    bass(s, CH_BASS, BASS, bGrub, bHop - bGrub, "R.-.O.-.R.-.O.-.");
    pads(s, PAD, 48, bGrub, bHop - bGrub, false);
    for (int bar = bGrub; bar < bHop - 1; bar++) tomFill(s, s.barRow(bar, 14), "A2:1@44 E2:1@50");
    tomFill(s, hop - s.barRows(bHop - 1), "D3:1@44 D3:1@48 A2:1@52 A2:1@56 E2:1@60");

    // It hops: the hop motif; the story types over it.
    for (int from : {hop, story}) {
        int to = from == hop ? story : scene2;
        int bFrom = from == hop ? bHop : bStory, bTo = from == hop ? bStory : bScene2;
        accent(s, from, from == hop ? 52 : 60);
        progression(s, from, to, {"Gm", "Dm", "Bb", "A", "Gm", "Dm", "Bb", "A", "A"});
        drums(s, CH_KICK, KICK, bFrom, bTo - bFrom - 1, "X.....X...X.....");
        drums(s, CH_SNARE, SNARE, bFrom, bTo - bFrom - 1, "....x.......x...");
        drums(s, CH_HAT, HAT, bFrom, bTo - bFrom, "o.,.o.,.o.,.o.,.");
        bass(s, CH_BASS, BASS, bFrom, bTo - bFrom, "R.-.O.-.R.-.O.-.");
        pads(s, PAD, 48, bFrom, bTo - bFrom, false);
        melody(s, CH_BELL, PLUCK, from, HOPS, 0, to);
        if (to - from > 4 * ROWS_PER_BAR) melody(s, CH_BELL, PLUCK, from + 4 * ROWS_PER_BAR, HOPS, 0, to);
        echo(s, CH_BELL, CH_ECHO, 3, 45, from, to, true);
    }
    tomFill(s, story - s.barRows(bStory - 1), "A2:1@44 A2:1@48 E2:1@52 E2:1@56");
    // Into the tunnel.
    riserInto(s, scene2, 56);
    drums(s, CH_KICK, KICK, bScene2 - 1, 1, "X...X...X...X...");
    rollInto(s, scene2, s.barRows(bScene2 - 1), 12, 52);
}

const char* const TUNNEL_THEME =
    "E5:3 F#5:3 G5:2 B5:4 G5:2 F#5:2 | E5:3 D5:3 E5:2 G5:6 r:2 | D5:3 E5:3 G5:2 B5:4 A5:2 G5:2 | "
    "F#5:6 E5:2 D5:4 A4:4 | E5:3 F#5:3 G5:2 B5:4 D6:2 B5:2 | C6:3 B5:3 G5:2 E5:6 G5:2 | "
    "D6:4 B5:2 G5:2 D6:4 E6:4 | F#6:8 E6:4 D6:4 | "
    "E6:6 D6:2 B5:4 G5:4 | E6:4 G6:4 E6:4 C6:4 | D6:6 A5:2 F#5:4 A5:4 | D#6:8 B5:4 F#5:4";

void tunnel(Score& s, const Cues& cue) {
    int scene2 = cue.row("scene2"), full = cue.row("tube-full"), faster = cue.row("phone-faster");
    int fades = cue.row("tube-fades"), scene3 = cue.row("scene3");
    int b0 = cue.bar("scene2"), bFull = cue.bar("tube-full"), bFaster = cue.bar("phone-faster");
    int bFades = cue.bar("tube-fades"), bScene3 = cue.bar("scene3");

    // The tube fades in: the drive starts.
    progression(s, scene2, full, {"Em9", "Em9"});
    accent(s, scene2);
    drums(s, CH_KICK, KICK, b0, bFull - b0, "X...X...X...X...");
    drums(s, CH_HAT, HAT, b0, bFull - b0, "o,x,o,x,o,x,o,x,");
    bass(s, CH_BASS, BASS, b0, bFull - b0, ".RRO.RRO.RRO.RRO");
    pads(s, PAD, 52, b0, bFull - b0, false);
    arpeggio(s, CH_ARP, PLUCK, b0, bFull - b0, ARP_SIXTEENTHS, 48);
    tomFill(s, full - 4, "E3:1@50 B2:1@54 G2:1@58 E2:1@62");

    // Full strength: the theme an octave up.
    int themeBars = 12;
    if (bFaster - bFull < themeBars + 1) {
        std::fprintf(stderr, "music: the tunnel has %d bars, the theme needs %d\n", bFaster - bFull, themeBars + 1);
        s.failed = true;
        return;
    }
    int bTheme = bFaster - themeBars - 1;  // the theme ends a bar before the telephone speeds up
    progression(s, full, s.barRow(bTheme), {"Em9", "C", "G", "D", "Em9", "C", "G", "D"});
    progression(s, s.barRow(bTheme), faster, {"Em", "C", "G", "D", "Em", "C", "G", "D", "Em", "C", "D", "B7", "B7"});
    accent(s, full);
    drums(s, CH_KICK, KICK, bFull, bFaster - bFull, "X...X...X...X...");
    drums(s, CH_SNARE, SNARE, bFull, bFaster - bFull - 1, "....X......,X..,");
    drums(s, CH_HAT, HAT, bFull, bFaster - bFull, "o,x,o,x,o,x,o,x,");
    drums(s, CH_HAT, OPEN_HAT, bTheme, 8, "..x...x...x...x.");
    bass(s, CH_BASS, BASS, bFull, bFaster - bFull, ".RRO.RRO.RRO.RRO");
    pads(s, PAD, 52, bFull, bFaster - bFull, false);
    arpeggio(s, CH_ARP, PLUCK, bFull, bTheme - bFull, ARP_SIXTEENTHS, 44);
    arpeggio(s, CH_ARP, PLUCK, bTheme, themeBars, ARP_SIXTEENTHS, 32);
    crash(s, s.barRow(bTheme));
    crash(s, s.barRow(bTheme + 8));
    leadLine(s, bTheme, themeBars, TUNNEL_THEME);
    tomFill(s, s.barRow(bTheme, -4), "E3:1@50 B2:1@54 G2:1@58 E2:1@62");
    tomFill(s, s.barRow(bTheme + 7, 12), "E3:1@50 B2:1@54 G2:1@58 E2:1@62");
    rollInto(s, faster, s.barRows(bFaster - 1), 24, 56);

    // The telephone speeds up: a lift, open hats and octaves.
    progression(s, faster, fades, {"C", "D", "B7"});
    accent(s, faster);
    drums(s, CH_KICK, KICK, bFaster, bFades - bFaster, "X...X...X...X...");
    drums(s, CH_SNARE, SNARE, bFaster, bFades - bFaster - 1, "....x.......X...");
    drums(s, CH_HAT, OPEN_HAT, bFaster, bFades - bFaster, "..x...x...x...x.");
    drums(s, CH_HAT, HAT, bFaster, bFades - bFaster, "x,o,x,o,x,o,x,o,");
    bass(s, CH_BASS, BASS, bFaster, bFades - bFaster, "RoRoRoRoRoRoRoRo");
    pads(s, PAD, 52, bFaster, bFades - bFaster, false);
    arpeggio(s, CH_ARP, PLUCK, bFaster, bFades - bFaster, ARP_SIXTEENTHS, 40, 12);
    melody(s, CH_LEAD, LEAD, faster, "E6:8 F#6:8 | G6:8 A6:8 | B6:16", 0, fades);
    echo(s, CH_LEAD, CH_ECHO, 3, 42, faster, fades, true);
    rollInto(s, fades, s.barRows(bFades - 1), 30, 60);

    // The tube fades: the drive stops, the chord rings out.
    progression(s, fades, scene3, {"Cmaj7", "F", "F"});
    crash(s, fades, 60);
    impact(s, fades, 48);
    hit(s, fades, CH_KICK, KICK, 64);
    s.keyOff(fades, CH_BASS);
    pads(s, PAD, 60, bFades, bScene3 - bFades, false);
    arpeggio(s, CH_ARP, PLUCK, bFades, 1, ARP_EIGHTHS, 30);
    arpeggio(s, CH_ARP, PLUCK, bFades + 1, 1, ARP_EIGHTHS, 20);
    melody(s, CH_LEAD, LEAD, fades, "E5:12@52 r:4", 0, scene3);
    echo(s, CH_LEAD, CH_ECHO, 3, 42, fades, scene3, true);
}

const char* const HERO_THEME =
    "F4:6 Bb4:2 D5:8 | C5:6 A4:2 F4:8 | G4:6 Bb4:2 D5:6 G5:2 | G5:12 F5:2 Eb5:2 | "
    "D5:6 F5:2 Bb5:8 | A5:6 G5:2 F5:8 | G5:4 F5:4 Eb5:4 D5:4 | C5:12 r:4";

void hero(Score& s, const Cues& cue) {
    int scene3 = cue.row("scene3"), door = cue.row("door"), out = cue.row("hero-steps-out");
    int intro = cue.row("intro"), scene4 = cue.row("scene4");
    int b0 = cue.bar("scene3"), bIntro = cue.bar("intro"), bScene4 = cue.bar("scene4");

    // Out of black: B-flat, the door opens on a low hit, the hero steps out
    // on the half-time beat.
    progression(s, scene3, intro, {"Bb", "F/A", "Gm", "Eb", "Eb", "Eb"});
    impact(s, scene3, 44);
    crash(s, scene3, 56);
    hit(s, scene3, CH_BELL, BELL, 56, 70);
    pads(s, PAD, 60, b0, bIntro - b0, false);
    melody(s, CH_BASS, SUB, scene3, ">Bb1:16 >A1:16 >G1:16 >Eb1:16", 0, out);
    hit(s, door, CH_PERC, TOM, 60, 33);
    hit(s, door, CH_BELL, BELL, 60, 77);
    crash(s, door, 36);
    accent(s, out, 52);
    for (int r = out + 1; r < intro; r++) {
        int step = r - out;
        if (step % 16 == 10) hit(s, r, CH_KICK, KICK, 64);
        if (step % 16 == 0) hit(s, r, CH_KICK, KICK, 64);
        if (step % 16 == 8) hit(s, r, CH_SNARE, SNARE, 56);
        if (step % 2 == 0) hit(s, r, CH_HAT, HAT, step % 4 ? 48 : 34);
    }
    bass(s, CH_BASS, BASS, cue.bar("scene3") + 2, bIntro - b0 - 2, "R.........R...r.");
    tomFill(s, intro - 4, "F3:1@44 D3:1@50 Bb2:1@56 F2:1@62");

    // The intro types: the slow theme, then into the arena.
    progression(s, intro, scene4, {"Bb", "F/A", "Gm", "Eb", "Bb", "F/A", "Eb", "F"});
    accent(s, intro, 56);
    drums(s, CH_KICK, KICK, bIntro, bScene4 - bIntro - 2, "X.........X.....");
    drums(s, CH_SNARE, SNARE, bIntro, bScene4 - bIntro - 2, "........X.......");
    drums(s, CH_HAT, HAT, bIntro, bScene4 - bIntro - 1, "o.x.o.x.o.x.o.x.");
    bass(s, CH_BASS, BASS, bIntro, bScene4 - bIntro - 2, "R.........R...r.");
    pads(s, PAD, 60, bIntro, bScene4 - bIntro, false);
    arpeggio(s, CH_ARP, PLUCK, bIntro, bScene4 - bIntro, "0.4.2.4.1.4.2.4.", 28);
    leadLine(s, bIntro, bScene4 - bIntro, HERO_THEME);
    riserInto(s, scene4, 60);
    drums(s, CH_KICK, KICK, bScene4 - 2, 2, "X...X...X...X...");
    bass(s, CH_BASS, BASS, bScene4 - 2, 2, "R.R.R.R.R.R.R.R.");
    rollInto(s, scene4, s.barRows(bScene4 - 1), 14, 56);
}

const char* const SHOWDOWN_THEME =
    "A5:3 G5:3 F5:2 E5:4 F5:2 A5:2 | Bb5:6 A5:2 F5:4 D5:4 | G5:3 A5:3 Bb5:2 D6:4 Bb5:4 | "
    "C#6:6 Bb5:2 A5:4 E5:4 | D6:3 C6:3 A5:2 F5:4 A5:2 D6:2 | F6:6 E6:2 D6:4 Bb5:4 | "
    "G#5:3 B5:3 D6:2 F6:4 E6:4 | E6:6 C#6:2 A5:4 G5:2 E5:2 | "
    "D6:8 F6:8 | F6:6 E6:2 D6:8 | D6:4 Bb5:4 G5:4 Bb5:4 | C#6:16";

void showdown(Score& s, const Cues& cue) {
    int scene4 = cue.row("scene4"), meet = cue.row("titles-meet"), walk = cue.row("walk-up");
    int kick = cue.row("kick");
    int b0 = cue.bar("scene4"), bWalk = cue.bar("walk-up"), bKick = cue.bar("kick");

    // Title cards: a stab as they slide in, a bigger one as they meet.
    progression(s, scene4, walk, {"Dm", "Eb/D", "Dm", "A7b9", "Dm", "A7b9"});
    accent(s, scene4);
    chordHit(s, STAB, 64, scene4);
    chordHit(s, STAB, 64, meet);
    impact(s, meet, 60);
    crash(s, meet, 56);
    for (int bar = b0 + 2; bar < bWalk - 1; bar++) chordHit(s, STAB, 54, s.barRow(bar));
    bass(s, CH_BASS, BASS, b0, bWalk - b0, "R...............");
    drums(s, CH_PERC, TOM, b0 + 2, bWalk - b0 - 3, "X.....x.........", 38);
    drums(s, CH_HAT, HAT, b0, bWalk - b0, ",.,.,.,.,.,.,.,.");
    riserInto(s, walk, 56);
    tomFill(s, s.barRow(bWalk - 2, 8), "D3:1@40 D3:1@44 A2:1@48 A2:1@52 E2:1@56 E2:1@58 D2:1@62 D2:1@64");
    rollInto(s, walk, s.barRows(bWalk - 1), 30, 60);

    // The hero walks up: the fight groove and the theme; a stab on every line.
    progression(s, walk, kick, {"Dm", "Dm", "Bb", "A", "Dm", "Dm", "Gm", "A", "Dm", "Bb", "Gm", "A", "A7b9"});
    accent(s, walk);
    drums(s, CH_KICK, KICK, bWalk, bKick - bWalk - 1, "X..X..X...X..X..");
    drums(s, CH_SNARE, SNARE, bWalk, bKick - bWalk - 1, "....X.......X...");
    drums(s, CH_HAT, HAT, bWalk, bKick - bWalk - 1, "x,o,x,o,x,o,x,o,");
    bass(s, CH_BASS, BASS, bWalk, bKick - bWalk - 1, "RrOrRrOrRrOrRrFr");
    pads(s, PAD, 48, bWalk, bKick - bWalk, false);
    arpeggio(s, CH_ARP, PLUCK, bWalk, bKick - bWalk - 1, "0.1.2.1.0.1.2.1.", 30);
    leadLine(s, bWalk, bKick - bWalk - 1, SHOWDOWN_THEME);
    for (const char* line : {"line-1", "line-2", "line-3"}) {
        int r = cue.row(line);
        chordHit(s, STAB, 64, r);
        accent(s, r, 56);
    }
    // The leap: toms up, the kick lands on the downbeat.
    int leap = cue.row("leap");
    crash(s, leap, 60);
    impact(s, leap, 52);
    chordHit(s, STAB, 60, leap);
    melody(s, CH_PERC, TOM, leap + 1, "D2:1@50 E2:1@54 A2:1@58 D3:1@62", 0, kick);
    rollInto(s, kick, std::min(6, kick - leap - 1), 30, 64);
}

void ending(Score& s, const Cues& cue) {
    int kick = cue.row("kick"), line4 = cue.row("line-4"), last = cue.row("final-chord"), end = cue.row("end");
    int bKick = cue.bar("kick");

    // The kick lands: the grubnik flies, a last drive.
    progression(s, kick, line4, {"Dm", "Bb", "Bb"});
    accent(s, kick);
    chordHit(s, STAB, 64, kick);
    drums(s, CH_KICK, KICK, bKick, 1, "X...X...X...X...");
    drums(s, CH_HAT, HAT, bKick, 1, "x,o,x,o,x,o,x,o,");
    bass(s, CH_BASS, BASS, bKick, 1, "R.R.R.R.R.R.R.R.");
    melody(s, CH_LEAD, LEAD, kick, "D6:8 F6:8 | E6:6 C#6:2 A5:8", 0, line4);
    echo(s, CH_LEAD, CH_ECHO, 3, 42, kick, line4, true);
    for (int r = kick + 16; r < line4; r++) {
        if ((r - kick) % 4 == 0) hit(s, r, CH_KICK, KICK, 56);
        if ((r - kick) % 2 == 0) hit(s, r, CH_HAT, HAT, 34);
    }

    // The last line: the music lays down under it; it resolves to D major
    // as the line stands complete, and rings out to silence at the end.
    progression(s, line4, last, {"Gm"});
    progression(s, last, s.rows, {"D"});
    chordHit(s, STAB, 56, line4);
    crash(s, line4, 52);
    hit(s, line4, CH_KICK, KICK, 56);
    melody(s, CH_BASS, BASS, line4, "G1:8 A1:8", 0, last);
    melody(s, CH_LEAD, LEAD, line4, "Bb5:8 A5:8", 0, last);
    hit(s, last, CH_BELL, BELL, 64, 74);
    hit(s, last, CH_PERC, TOM, 48, 38);
    crash(s, last, 44);
    s.keyOff(last, CH_BASS);
    s.keyOff(last, CH_LEAD);
    chordHit(s, PAD, 58, last);
    melody(s, CH_BASS, SUB, last, "D2:16", 0, s.rows);
    // Let go a second before the end: pads, sub and bass fade out by it.
    int release = end - ROWS_PER_BAR / 2;
    for (int v = 0; v < 3; v++) {
        s.keyOff(release, s.padChannels[0] + v);
        s.keyOff(release, s.padChannels[1] + v);
    }
    s.keyOff(release, CH_BASS);
}

}  // namespace

bool buildSong(const CueSheet& sheet, XmModule& m) {
    m = XmModule();
    m.name = "Tarvo";
    m.tracker = "Ombrixal music";
    m.channels = SONG_CHANNELS;
    m.restart = SONG_RESTART_ORDER;
    m.flags = XM_FLAG_LINEAR;
    m.tempo = SONG_TEMPO;
    m.bpm = SONG_BPM;
    addInstruments(m);

    for (const char* name : SCORE_CUES) {
        if (!sheet.find(name)) {
            std::fprintf(stderr, "music: the cue sheet has no cue \"%s\"\n", name);
            return false;
        }
    }
    std::vector<Anchor> anchors;
    for (const Cue& c : sheet.cues) anchors.push_back({sheet.tick(c.update), opensSection(c.name)});
    int endTick = sheet.tick(sheet.lastUpdate()) + SONG_TAIL_ROWS * ROW_TICKS;
    Grid grid;
    std::vector<int> cueRows;
    if (!layGrid(anchors, endTick, grid, cueRows)) {
        std::fprintf(stderr, "music: the cues do not fit a grid\n");
        return false;
    }
    Score s(SONG_CHANNELS, grid, chords, int(sizeof chords / sizeof chords[0]));
    s.padChannels[0] = CH_PAD_A;
    s.padChannels[1] = CH_PAD_B;
    Cues cue{sheet, cueRows, s};
    planet(s, cue);
    landing(s, cue);
    tunnel(s, cue);
    hero(s, cue);
    showdown(s, cue);
    ending(s, cue);
    for (int row : cueRows) breathe(s, row);
    applyFaders(s);
    applyPanning(s, panning);
    if (s.failed) return false;

    // A pattern per section, split where a section is longer than 256 rows.
    std::vector<int> patternBars;
    for (size_t i = 0; i < sheet.cues.size(); i++) {
        if (!opensSection(sheet.cues[i].name)) continue;
        int bar = cue.bar(sheet.cues[i].name.c_str());
        if (bar >= s.bars()) continue;
        if (patternBars.empty() && bar != 0) patternBars.push_back(0);
        while (!patternBars.empty() && s.barRow(bar) - s.barRow(patternBars.back()) > 256)
            patternBars.push_back(patternBars.back() + 8);
        if (patternBars.empty() || patternBars.back() != bar) patternBars.push_back(bar);
    }
    while (s.rows - s.barRow(patternBars.back()) > 256) patternBars.push_back(patternBars.back() + 8);
    return cutPatterns(s, patternBars, m);
}
