// The song's plan, shared by its parts: the instruments and channels, the
// mix, the chords, and the notation helpers the sections are written with.
//   song_instruments.cpp  the instruments (synthesised samples, envelopes)
//   song_notation.cpp     the mix tables, the chords, the cue lookups and the
//                         notation helpers
//   song.cpp              the sections, and the song built on the cue sheet
//
// Channels: 0 kick, 1 snare, 2 hats, 3 toms and impacts, 4 bass, 5..7 and
// 8..10 the two pad banks, 11 lead, 12 echo (the lead or the bells, three
// rows late and softer, panned to the other side), 13 arpeggio, 14 bells and
// the hop motif, 15 risers and cymbals.
//
// Levels: the score writes velocities (0..64); applyFaders turns them into
// volume-column values by each instrument's fader, so the balance of the mix
// is set in one table (faders) and the notation stays musical.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "score.h"
#include "song.h"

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

extern const int faders[INSTRUMENT_COUNT + 1];
extern const int panning[SONG_CHANNELS];
extern const ChordShape chords[];
extern const int chordCount;

constexpr double BAR_SECONDS = ROWS_PER_BAR * ROW_TICKS / 60.0;  // 2.13 s at 150 BPM

constexpr const char* ARP_EIGHTHS = "0.2.4.2.5.2.4.2.";
constexpr const char* ARP_SIXTEENTHS = "0124542101245421";

// ---- Instruments ---------------------------------------------------------------

void addInstruments(XmModule& m);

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

extern const char* const SCORE_CUES[];  // every cue the score is written on
extern const int scoreCueCount;
bool opensSection(const std::string& name);
void hit(Score& s, int row, int channel, Instrument ins, int velocity, int midi = 60);
void crash(Score& s, int row, int velocity = 64);
void impact(Score& s, int row, int velocity = 64);
// A riser that peaks on row (it lasts two bars).
void riserInto(Score& s, int row, int velocity = 60);
// The big accent: impact, crash and kick together.
void accent(Score& s, int row, int velocity = 64);
// A breath before a cue: the drums and plucks rest on the row before it, so
// the cue's accent stands out as the moment's one hit.
void breathe(Score& s, int row);
void tomFill(Score& s, int row, const char* notes);
// Harmony over rows [first, end), one chord per entry, each `each` rows long
// (the last takes what is left).
void progression(Score& s, int first, int end, std::initializer_list<const char*> names, int each = ROWS_PER_BAR);
// The chords in turn, a bar each, over bars [bar, end).
void cycle(Score& s, int bar, int end, std::initializer_list<const char*> names);
void leadLine(Score& s, int bar, int bars, const char* text, int transpose = 0);
// A snare roll over the last `rows` rows before row.
void rollInto(Score& s, int row, int rows, int from = 20, int to = 56);
// Scales every note's velocity by its instrument's fader.
void applyFaders(Score& s);
