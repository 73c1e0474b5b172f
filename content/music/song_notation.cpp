// The song's mix tables, chords, cue lookups and notation helpers (see
// song_plan.h).
#include "song_plan.h"

// Volume (0..64) at full velocity, per instrument: the mix.
extern const int faders[INSTRUMENT_COUNT + 1];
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
extern const int panning[SONG_CHANNELS];
const int panning[SONG_CHANNELS] = {128, 136, 168, 100, 128, 72, 128, 184,
                                    84,  128, 172, 112, 176, 84, 168, 128};

// Chords: name, root, bass, arpeggio intervals, pad voicing (MIDI).
extern const ChordShape chords[];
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
const int chordCount = int(sizeof chords / sizeof chords[0]);

// The cues that open a section: each starts a bar.
const char* const SECTION_CUES[] = {
    "scene0", "white-wash", "scene1", "land-fades-in", "grubnik-appears", "first-hop", "story",
    "scene2", "tube-full", "phone-faster", "tube-fades", "scene3", "intro", "scene4", "walk-up",
    "kick", "end",
};

// Every cue the score is written on.
extern const char* const SCORE_CUES[];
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

void hit(Score& s, int row, int channel, Instrument ins, int velocity, int midi) {
    s.note(row, channel, midi, ins, velocity);
}

void crash(Score& s, int row, int velocity) { hit(s, row, CH_FX, CRASH, velocity); }

void impact(Score& s, int row, int velocity) { hit(s, row, CH_PERC, IMPACT, velocity); }

// A riser that peaks on row (it lasts two bars).
void riserInto(Score& s, int row, int velocity) {
    int from = row - 2 * ROWS_PER_BAR;
    if (from >= 0) hit(s, from, CH_FX, RISER, velocity);
}

// The big accent: impact, crash and kick together.
void accent(Score& s, int row, int velocity) {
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
void progression(Score& s, int first, int end, std::initializer_list<const char*> names, int each) {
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

void leadLine(Score& s, int bar, int bars, const char* text, int transpose) {
    int rows = melody(s, CH_LEAD, LEAD, s.barRow(bar), text, transpose, s.barRow(bar + bars));
    if (rows > s.barRow(bar + bars) - s.barRow(bar)) {
        std::fprintf(stderr, "music: lead line at bar %d is %d rows, longer than its %d bars\n", bar, rows, bars);
        s.failed = true;
    }
    echo(s, CH_LEAD, CH_ECHO, 3, 42, s.barRow(bar), s.barRow(bar + bars), true);
}

// A snare roll over the last `rows` rows before row.
void rollInto(Score& s, int row, int rows, int from, int to) {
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

const int scoreCueCount = int(sizeof SCORE_CUES / sizeof SCORE_CUES[0]);
