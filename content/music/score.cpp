// Score: see score.h for the notation.
#include "score.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

int xmNote(int midi) { return midi - 11; }  // XM 1 = C-0 = MIDI 12

// "C#4", "Bb3", "D5": returns the MIDI note, -1 when malformed.
int parsePitch(const std::string& t) {
    // Semitones above C for each letter.
    static const int letters[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    if (t.empty() || t[0] < 'A' || t[0] > 'G') return -1;
    int pc = letters[t[0] - 'A'];
    size_t i = 1;
    if (i < t.size() && t[i] == '#') pc++, i++;
    else if (i < t.size() && t[i] == 'b') pc--, i++;
    if (i >= t.size() || !std::isdigit(static_cast<unsigned char>(t[i]))) return -1;
    int octave = t[i] - '0';
    if (i + 1 != t.size()) return -1;
    // "C#4" gives pc 1 and 12 * 5 + 1 = 61. An accidental may leave the octave: "Cb4" gives pc -1
    // and so 59, the same key as B3.
    return 12 * (octave + 1) + pc;
}

// Reports and carries on, so one run lists several notation errors; buildSong() tests the flag
// once at the end.
void fail(Score& s, const char* what, const std::string& token) {
    std::fprintf(stderr, "music: %s: %s\n", what, token.c_str());
    s.failed = true;
}

std::vector<std::string> tokens(const char* text) {
    std::vector<std::string> out;
    std::string cur;
    for (const char* p = text;; p++) {
        // The end of the text closes a word like any separator, so the last token needs no blank
        // after it.
        if (*p == 0 || *p == ' ' || *p == '|' || *p == '\n') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
            if (*p == 0) break;
        } else {
            cur += *p;
        }
    }
    return out;
}

// -1 means no hit, for '.' and equally for a character outside the table.
int volumeFor(char c) {
    switch (c) {
        case 'X': return 64;
        case 'x': return 48;
        case 'o': return 34;
        case ',': return 20;
        default: return -1;
    }
}

// Null both for a row outside the score and for a row without a chord.
const ChordShape* chordOf(const Score& s, int row) {
    if (row < 0 || row >= s.rows || s.chordAt[size_t(row)] < 0) return nullptr;
    return &s.shapes[s.chordAt[size_t(row)]];
}

}  // namespace

// Each stretch between two anchors is filled with ordinary rows, and the remainder is spread over
// the last of them, so the tick sum always lands on the anchor. Anchors on the same tick add no
// rows between them and share one row.
bool layGrid(const std::vector<Anchor>& anchors, int endTick, Grid& grid, std::vector<int>& anchorRows) {
    grid = Grid();
    anchorRows.clear();
    grid.bars.push_back(0);
    int tick = 0, barStart = 0;
    auto lay = [&](int target) {
        int span = target - tick, n = span / ROW_TICKS, rest = span % ROW_TICKS;
        std::vector<int> rows(size_t(n), ROW_TICKS);
        if (rest && n == 0) {
            rows.push_back(rest);  // one short row
        } else if (rest && rest <= ROW_TICKS / 2) {
            // The last rows a tick or two longer.
            for (int k = n - 1; rest > 0; k = k > 0 ? k - 1 : n - 1) {
                // A span of 19 has two rows and 3 ticks over: the last row becomes 10, the one
                // before it 9. k wraps back to the last row when the first is reached, so a single
                // row can take all of the rest.
                int add = rest < 2 ? rest : 2;
                rows[size_t(k)] += add, rest -= add;
            }
        } else if (rest) {
            // One row more, the last rows a tick or two shorter.
            rows.push_back(ROW_TICKS);
            // A span of 21 leaves 5 ticks, more than half a row, so there are three rows and 3
            // ticks to cut: 8, 7 and 6.
            for (int k = n, cut = ROW_TICKS - rest; cut > 0; k = k > 0 ? k - 1 : n) {
                int take = cut < 2 ? cut : 2;
                rows[size_t(k)] -= take, cut -= take;
            }
        }
        for (int t : rows) {
            int row = grid.rows();
            // A bar is recorded when its first row is about to be added, so sixteen full rows at
            // an anchor do not open a bar that the anchor then opens again.
            if (row > barStart && row - barStart == ROWS_PER_BAR) grid.bars.push_back(barStart = row);
            grid.ticks.push_back(t);
        }
        tick = target;
    };
    for (const Anchor& a : anchors) {
        // An anchor on the same tick as the one before is allowed; going back is not.
        if (a.tick < tick || a.tick > endTick) return false;
        lay(a.tick);
        int row = grid.rows();
        // Two anchors on the same row open one bar, since the row must lie past the bar's start.
        if (a.newBar && row > barStart) grid.bars.push_back(barStart = row);
        anchorRows.push_back(row);
    }
    lay(endTick);
    // An anchor on endTick can open a bar with no rows after it.
    if (grid.bars.back() == grid.rows()) grid.bars.pop_back();  // no empty bar at the end
    return grid.rows() > 0;
}

// The chord table is borrowed, not copied, so it must outlive the score.
Score::Score(int channelCount, const Grid& layout, const ChordShape* table, int tableSize)
    : channels(channelCount),
      rows(layout.rows()),
      grid(layout),
      cells(size_t(layout.rows()) * channelCount),
      chordAt(size_t(layout.rows()), -1),
      shapes(table),
      shapeCount(tableSize) {}

int Score::barRow(int bar, int step) const {
    // step is not checked against the bar: barRow(b, -4) is the fourth row before bar b, which is
    // how fills ahead of a bar are placed.
    if (bar >= 0 && bar < bars()) return grid.bars[size_t(bar)] + step;
    if (bar == bars()) return rows + step;
    std::fprintf(stderr, "music: bar %d outside the score\n", bar);
    return -1000000;  // every cell written there is refused
}

int Score::barRows(int bar) const { return barRow(bar + 1) - barRow(bar); }

// A bad position reports, marks the score failed and hands out a shared scratch cell, so callers
// can write through the result without a test of their own. The scratch cell is cleared at each
// such call.
XmCell& Score::at(int row, int channel) {
    static XmCell scratch;
    if (row < 0 || row >= rows || channel < 0 || channel >= channels) {
        std::fprintf(stderr, "music: cell outside the score: row %d channel %d\n", row, channel);
        failed = true;
        scratch = XmCell();
        return scratch;
    }
    return cells[size_t(row) * channels + channel];
}

void Score::note(int row, int channel, int midi, int instrument, int volume) {
    // These limits are XM notes 1 to 96; callers pass the note with any transposition already
    // added.
    if (midi < 12 || midi > 107) {
        std::fprintf(stderr, "music: note out of range: %d\n", midi);
        failed = true;
        return;
    }
    XmCell& c = at(row, channel);
    c.note = uint8_t(xmNote(midi));
    c.instrument = uint8_t(instrument);
    // The volume column holds 0x10 plus the volume, so 64 becomes 0x50; 0 leaves the column empty
    // and the sample's own volume applies.
    c.volume = volume >= 0 ? uint8_t(0x10 + (volume > 64 ? 64 : volume)) : 0;
}

// Replaces a note already on the row but leaves the effect column alone.
void Score::keyOff(int row, int channel) {
    XmCell& c = at(row, channel);
    c.note = XM_NOTE_OFF;
    c.instrument = 0;
    c.volume = 0;
}

void Score::setVolume(int row, int channel, int volume) {
    at(row, channel).volume = uint8_t(0x10 + (volume > 64 ? 64 : (volume < 0 ? 0 : volume)));
}

void Score::effect(int row, int channel, int effect, int param) {
    XmCell& c = at(row, channel);
    c.effect = uint8_t(effect);
    c.param = uint8_t(param);
}

int melody(Score& s, int channel, int instrument, int row, const char* text, int transpose, int endRow) {
    int start = row;
    for (const std::string& t : tokens(text)) {
        if (endRow >= 0 && row >= endRow) {
            // Reached only while a token remains: text that has run out leaves its last note
            // sounding past endRow. A note already standing on endRow is kept, as it cuts the
            // melody by itself.
            if (endRow < s.rows && !s.at(endRow, channel).note) s.keyOff(endRow, channel);
            break;
        }
        size_t colon = t.find(':');
        if (colon == std::string::npos) {
            fail(s, "melody token without length", t);
            continue;
        }
        std::string pitch = t.substr(0, colon);
        std::string rest = t.substr(colon + 1);
        // The suffixes come off from the right, the staccato mark before the volume: "4@40'" gives
        // staccato, then volume 40, then length 4.
        bool staccato = !rest.empty() && rest.back() == '\'';
        if (staccato) rest.pop_back();
        int volume = -1;
        size_t at = rest.find('@');
        if (at != std::string::npos) {
            volume = std::atoi(rest.c_str() + at + 1);
            rest = rest.substr(0, at);
        }
        int length = std::atoi(rest.c_str());
        if (length <= 0) {
            fail(s, "melody token with a bad length", t);
            continue;
        }
        if (pitch == "r") {
            s.keyOff(row, channel);
        } else if (pitch[0] == '>') {
            int midi = parsePitch(pitch.substr(1));
            if (midi < 0) {
                fail(s, "bad pitch", t);
            } else {
                XmCell& c = s.at(row, channel);
                // No instrument is written, so the sounding note bends to the new pitch instead of
                // being struck again; there must be a note to bend.
                c.note = uint8_t(xmNote(midi + transpose));
                c.effect = 0x03;  // tone portamento, 4 semitones a tick
                c.param = 0x40;
            }
        } else if (pitch != "~") {
            // "~" skips this branch and writes nothing, so only row moves on and the earlier note
            // keeps sounding.
            int midi = parsePitch(pitch);
            if (midi < 0) {
                fail(s, "bad pitch", t);
            } else {
                s.note(row, channel, midi + transpose, instrument, volume);
                // Length 4 keys off 2 rows on. Length 1 keys off on the next row, where a
                // following note overwrites it.
                int off = row + (length > 1 ? length / 2 : 1);
                if (staccato && (endRow < 0 || off < endRow)) s.keyOff(off, channel);
            }
        }
        row += length;
    }
    return row - start;
}

// Works on the cells as they stand, so the source line has to be written first. Effects are not
// copied, and a glide, which has no instrument, is copied as its note alone.
void echo(Score& s, int from, int to, int delay, int percent, int firstRow, int endRow, bool cut) {
    bool sounding = false;
    for (int row = firstRow; row < endRow; row++) {
        int dest = row + delay;
        // Every later row would land further on still, so the loop can stop.
        if (dest >= endRow) break;
        const XmCell& c = s.at(row, from);
        if (c.note == XM_NOTE_OFF) {
            s.keyOff(dest, to);
            sounding = false;
        } else if (c.note) {
            // A note without a set volume counts as 64. Volume 60 at 45 percent becomes 27.
            int volume = c.volume >= 0x10 && c.volume <= 0x50 ? c.volume - 0x10 : 64;
            XmCell& e = s.at(dest, to);
            e.note = c.note;
            e.instrument = c.instrument;
            e.volume = uint8_t(0x10 + volume * percent / 100);
            sounding = true;
        }
    }
    // Needed only when the last copied event was a note; the key off replaces whatever the echo
    // wrote on that row.
    if (cut && sounding) s.keyOff(endRow - 1, to);
}

void applyPanning(Score& s, const int* panning) {
    for (int row = 0; row < s.rows; row++) {
        for (int ch = 0; ch < s.channels; ch++) {
            XmCell& c = s.at(row, ch);
            // Cells with an effect keep it, and glides are passed over because they carry no
            // instrument. This has to run before cutPatterns(), whose speed effects would
            // otherwise take effect columns the notes need.
            if (c.note && c.note != XM_NOTE_OFF && c.instrument && !c.effect && !c.param) {
                c.effect = 0x08;
                c.param = uint8_t(panning[ch]);
            }
        }
    }
}

// Calls f(row, character) for each row of bars [bar, bar + bars), each bar
// taking the pattern from its own place in it.
template <typename F>
void eachRow(Score& s, int bar, int bars, const char* pattern, F f) {
    // The pattern must not be empty, as its length is the divisor below. After a first bar cut to
    // 10 rows the second still begins at character 16, so the line stays aligned with the bars.
    int len = int(std::strlen(pattern));
    for (int b = bar; b < bar + bars; b++)
        for (int step = 0; step < s.barRows(b); step++) f(s.barRow(b, step), pattern[((b - bar) * ROWS_PER_BAR + step) % len]);
}

void drums(Score& s, int channel, int instrument, int bar, int bars, const char* pattern, int midi) {
    eachRow(s, bar, bars, pattern, [&](int row, char ch) {
        int v = volumeFor(ch);
        if (v >= 0) s.note(row, channel, midi, instrument, v);
    });
}

void roll(Score& s, int channel, int instrument, int row, int rows, int every, int from, int to, int midi) {
    for (int r = 0; r < rows; r += every) {
        // The divisor is the distance to the last hit, so the ramp ends on the target: 8 rows, one
        // hit every 2, from 20 to 50 gives 20, 30, 40, 50. A single hit gets the starting volume.
        int v = from + (to - from) * r / (rows > every ? rows - every : 1);
        s.note(row + r, channel, midi, instrument, v);
    }
}

void harmony(Score& s, int row, const char* text) {
    for (const std::string& t : tokens(text)) {
        size_t colon = t.find(':');
        std::string name = t.substr(0, colon);
        // A token without a colon gets length 0 and fails below.
        int length = colon == std::string::npos ? 0 : std::atoi(t.c_str() + colon + 1);
        int index = -1;
        for (int i = 0; i < s.shapeCount; i++)
            if (name == s.shapes[i].name) index = i;
        if (index < 0 || length <= 0) {
            fail(s, "unknown chord", t);
            continue;
        }
        // A chord running past the end is clipped, so the last length may be generous.
        for (int r = 0; r < length && row + r < s.rows; r++) s.chordAt[size_t(row + r)] = index;
        row += length;
    }
}

void chordHit(Score& s, int instrument, int volume, int row) {
    const ChordShape* c = chordOf(s, row);
    if (!c) {
        std::fprintf(stderr, "music: no chord at row %d\n", row);
        s.failed = true;
        return;
    }
    // padBank names the bank whose turn it is. Flipping it at the end means that between calls 1 -
    // padBank is the bank struck last, which pads() relies on for its release.
    int on = s.padChannels[s.padBank], off = s.padChannels[1 - s.padBank];
    for (int v = 0; v < 3; v++) {
        s.note(row, on + v, c->pad[v], instrument, volume);
        s.keyOff(row, off + v);
    }
    s.padBank = 1 - s.padBank;
}

void pads(Score& s, int instrument, int volume, int bar, int bars, bool release) {
    int first = s.barRow(bar), end = s.barRow(bar + bars);
    for (int row = first; row < end; row++) {
        if (!chordOf(s, row)) continue;
        // Strikes where the chord index changes, so the same chord written twice in a row sounds
        // as one. The first row strikes even when its chord runs on from before.
        if (row != first && s.chordAt[size_t(row)] == s.chordAt[size_t(row - 1)]) continue;
        chordHit(s, instrument, volume, row);
    }
    if (release) {
        for (int v = 0; v < 3; v++) s.keyOff(end - 1, s.padChannels[1 - s.padBank] + v);
    }
}

void bass(Score& s, int channel, int instrument, int bar, int bars, const char* pattern, int octave) {
    eachRow(s, bar, bars, pattern, [&](int row, char ch) {
        if (ch == '.') return;
        if (ch == '-') {
            s.keyOff(row, channel);
            return;
        }
        const ChordShape* c = chordOf(s, row);
        if (!c) return;
        // Counts semitones up from F so that every root falls within one octave: F (5) gives 29, D
        // (2) gives 38 and E (4) gives 40.
        int root = 29 + (c->bass + 12 - 5) % 12 + 12 * octave;  // F1..E2
        int add = 0;
        switch (std::toupper(static_cast<unsigned char>(ch))) {
            case 'R': add = 0; break;
            case 'O': add = 12; break;
            case 'F': add = 7; break;
            default:
                fail(s, "bad bass symbol", std::string(1, ch));
                return;
        }
        // The case picks the volume, the letter the interval, so 'r' is a soft root.
        s.note(row, channel, root + add, instrument, std::isupper(static_cast<unsigned char>(ch)) ? 64 : 44);
    });
}

void arpeggio(Score& s, int channel, int instrument, int bar, int bars, const char* pattern, int volume,
              int transpose) {
    eachRow(s, bar, bars, pattern, [&](int row, char ch) {
        const ChordShape* c = chordOf(s, row);
        // '.' sorts below '0' and is dropped here with any other character outside the digits.
        if (!c || ch < '0' || ch > '7') return;
        int k = ch - '0';
        // The digit splits into chord tone and octave: '6' is tone 2, 12 semitones up.
        int note = 60 + c->root + c->intervals[k % 4] + 12 * (k / 4) + transpose;
        s.note(row, channel, note, instrument, volume);
    });
}

// Writes Fxx (set speed) on row where the row's ticks differ from the row
// before, in the first channel with a free effect column.
bool markSpeed(Score& s, int row) {
    for (int ch = 0; ch < s.channels; ch++) {
        XmCell& c = s.at(row, ch);
        // A used column cannot be shared, so the search moves to the next channel; the speed holds
        // for all channels wherever it stands.
        if (c.effect || c.param) continue;
        c.effect = 0x0F;
        c.param = uint8_t(s.grid.ticks[size_t(row)]);
        return true;
    }
    std::fprintf(stderr, "music: no free effect column for the speed at row %d\n", row);
    return false;
}

// Speeds are written into the cells first and the patterns are copied out afterwards, so the
// comparison of patterns covers the speeds as well.
bool cutPatterns(Score& s, const std::vector<int>& patternBars, XmModule& module) {
    if (patternBars.empty() || patternBars[0] != 0) {
        std::fprintf(stderr, "music: the first pattern does not start the song\n");
        return false;
    }
    for (int row = 0; row < s.rows; row++) {
        int ticks = s.grid.ticks[size_t(row)];
        // An Fxx parameter from 32 up would set the BPM instead of the speed.
        if (ticks < 1 || ticks > 31) {
            std::fprintf(stderr, "music: row %d has %d ticks\n", row, ticks);
            return false;
        }
        if ((row == 0 || ticks != s.grid.ticks[size_t(row - 1)]) && !markSpeed(s, row)) return false;
    }
    module.patterns.clear();
    module.orders.clear();
    for (size_t i = 0; i < patternBars.size(); i++) {
        int first = patternBars[i], end = i + 1 < patternBars.size() ? patternBars[i + 1] : s.bars();
        // 256 rows is the most an XM pattern holds; the first two tests catch bars that repeat, go
        // back or pass the end.
        if (end <= first || end > s.bars() || s.barRow(end) - s.barRow(first) > 256) {
            std::fprintf(stderr, "music: bad pattern from bar %d to bar %d\n", first, end);
            return false;
        }
        int row = s.barRow(first);
        XmPattern p;
        p.rows = s.barRow(end) - row;
        p.cells.assign(s.cells.begin() + size_t(row) * s.channels,
                       s.cells.begin() + size_t(row + p.rows) * s.channels);
        int found = -1;
        for (size_t k = 0; k < module.patterns.size(); k++) {
            const XmPattern& q = module.patterns[k];
            // The row counts must match first, as memcmp takes its length from p alone.
            if (q.rows == p.rows &&
                std::memcmp(q.cells.data(), p.cells.data(), p.cells.size() * sizeof(XmCell)) == 0)
                found = int(k);
        }
        if (found < 0) {
            found = int(module.patterns.size());
            module.patterns.push_back(p);
        }
        module.orders.push_back(uint8_t(found));
    }
    return true;
}
