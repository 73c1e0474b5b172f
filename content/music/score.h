// Score: the whole song as one grid of rows by channels, filled through a
// small text notation and then cut into XM patterns.
//
// The grid: rows of ROW_TICKS ticks (at 150 BPM a row is four updates of the
// production, 133 ms) grouped in bars of 16 rows. layGrid places anchors
// (cue times in ticks) exactly on rows: between two anchors the last one or
// two rows are a tick or two longer, or the last row shorter, so each anchor
// starts a row; an anchor may also start a new bar, which cuts the bar
// before it short. The rows' tick counts become speed effects (Fxx) when the
// score is cut into patterns.
//
// Notes are MIDI numbers (C4 = 60 = XM C-4, A4 = 440 Hz). Melodies are
// written as tokens separated by blanks ('|' may mark bars and is skipped):
//   D5:4      note D5 for 4 rows (a new note cuts the previous one)
//   D5:4@40   the same at volume 40 (0..64; default: the sample's volume)
//   D5:4'     staccato: key off after half the length
//   r:4       key off, then 4 rows of silence
//   ~:4       hold the previous note 4 rows longer
//   >F1:32    glide into F1 (tone portamento, the note is not struck again)
// Drum, bass and arpeggio lines are strings with one character per row,
// repeated over the bars they cover (see the functions below); each bar
// starts again at its place in the string (a bar cut short ends early).
//
// Harmony: harmony() records which chord sounds at each row; pads(), bass()
// and arpeggio() read it. Pads sound on two banks of three channels that
// take turns: each chord starts on the bank that is silent and releases the
// other, so chord tails overlap instead of being cut.
#pragma once

#include <string>
#include <vector>

#include "xm_writer.h"

enum {
    ROWS_PER_BAR = 16,
    ROW_TICKS = 8,  // ticks of an ordinary row
};

// A point the grid must put on a row start.
struct Anchor {
    int tick;     // from the song's start
    bool newBar;  // the row starts a bar
};

struct Grid {
    std::vector<int> ticks;  // ticks of each row
    std::vector<int> bars;   // first row of each bar, from 0, ascending
    int rows() const { return int(ticks.size()); }
};

// Lays rows from tick 0 to endTick through the anchors (ascending ticks, the
// last at most endTick) and gives the row each anchor starts. False when the
// anchors are out of order.
bool layGrid(const std::vector<Anchor>& anchors, int endTick, Grid& grid, std::vector<int>& anchorRows);

struct ChordShape {
    const char* name;
    int root;          // pitch class 0..11 (C = 0)
    int bass;          // pitch class of the bass note
    int intervals[4];  // chord tones above the root, for arpeggios
    int pad[3];        // voicing of the pad, MIDI notes
};

struct Score {
    int channels = 0;
    int rows = 0;
    Grid grid;
    std::vector<XmCell> cells;          // rows * channels
    std::vector<int> chordAt;           // chord index per row, -1 none
    const ChordShape* shapes = nullptr; // chord table
    int shapeCount = 0;
    int padChannels[2] = {5, 8};        // first channel of each pad bank
    int padBank = 0;                    // bank the next chord starts on
    bool failed = false;                // a notation error was reported

    Score(int channelCount, const Grid& layout, const ChordShape* table, int tableSize);
    int bars() const { return int(grid.bars.size()); }
    // First row of bar plus step; bar == bars() gives the end of the score.
    int barRow(int bar, int step = 0) const;
    int barRows(int bar) const;  // rows in that bar (16, or fewer where an anchor cut it)
    XmCell& at(int row, int channel);
    void note(int row, int channel, int midi, int instrument, int volume);  // volume -1: default
    void keyOff(int row, int channel);
    void setVolume(int row, int channel, int volume);
    void effect(int row, int channel, int effect, int param);
};

// Writes a melody (see the notation above) from row; returns the rows used.
// With endRow >= 0 nothing is written from endRow on (the melody is cut
// there and keyed off).
int melody(Score& s, int channel, int instrument, int row, const char* text, int transpose = 0, int endRow = -1);
// Copies notes and key offs of channel from into channel to, delay rows later,
// at percent of their volume, for events in [firstRow, endRow); with cut the
// echo is keyed off at endRow - 1 so it never sounds past endRow.
void echo(Score& s, int from, int to, int delay, int percent, int firstRow, int endRow, bool cut);
// Gives every note of each channel that has no effect of its own the
// channel's panning (effect 8xx; a note with an instrument resets panning).
void applyPanning(Score& s, const int* panning);
// One hit per character: X 64, x 48, o 34, ',' 20, '.' none; at note midi.
void drums(Score& s, int channel, int instrument, int bar, int bars, const char* pattern, int midi = 60);
// Volume ramp: hits every `every` rows from `from` to `to` (both volumes).
void roll(Score& s, int channel, int instrument, int row, int rows, int every, int from, int to, int midi = 60);

// Chords by name from row, each for a number of rows: "Dm9:32 Bbmaj7:32".
void harmony(Score& s, int row, const char* text);
// Plays the chord sounding at row once on the pad bank that is silent and
// releases the other bank.
void chordHit(Score& s, int instrument, int volume, int row);
// Starts the pads at each chord change in [bar, bar + bars) and releases them at the end
// when release is true.
void pads(Score& s, int instrument, int volume, int bar, int bars, bool release);
// Bass line: R root, O octave, F fifth (upper case 64, lower case 44),
// '-' key off, '.' nothing; octave is added to the bass register (F1..E2).
void bass(Score& s, int channel, int instrument, int bar, int bars, const char* pattern, int octave = 0);
// Arpeggio: '0'..'3' the chord tones from the root (in C4..B4), '4'..'7' an
// octave higher, '.' nothing; all at volume.
void arpeggio(Score& s, int channel, int instrument, int bar, int bars, const char* pattern, int volume,
              int transpose = 0);

// Cuts the score into patterns that start at the given bars (ascending, the
// first 0), sharing identical patterns, and sets the module's order table.
// Writes a speed effect on every row whose tick count differs from the row
// before (and on row 0) in a channel whose effect column is free there.
bool cutPatterns(Score& s, const std::vector<int>& patternBars, XmModule& module);
