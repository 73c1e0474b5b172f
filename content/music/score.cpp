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
    static const int letters[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    if (t.empty() || t[0] < 'A' || t[0] > 'G') return -1;
    int pc = letters[t[0] - 'A'];
    size_t i = 1;
    if (i < t.size() && t[i] == '#') pc++, i++;
    else if (i < t.size() && t[i] == 'b') pc--, i++;
    if (i >= t.size() || !std::isdigit(static_cast<unsigned char>(t[i]))) return -1;
    int octave = t[i] - '0';
    if (i + 1 != t.size()) return -1;
    return 12 * (octave + 1) + pc;
}

void fail(Score& s, const char* what, const std::string& token) {
    std::fprintf(stderr, "music: %s: %s\n", what, token.c_str());
    s.failed = true;
}

std::vector<std::string> tokens(const char* text) {
    std::vector<std::string> out;
    std::string cur;
    for (const char* p = text;; p++) {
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

int volumeFor(char c) {
    switch (c) {
        case 'X': return 64;
        case 'x': return 48;
        case 'o': return 34;
        case ',': return 20;
        default: return -1;
    }
}

const ChordShape* chordOf(const Score& s, int row) {
    if (row < 0 || row >= s.rows || s.chordAt[size_t(row)] < 0) return nullptr;
    return &s.shapes[s.chordAt[size_t(row)]];
}

}  // namespace

Score::Score(int channelCount, int bars, const ChordShape* table, int tableSize)
    : channels(channelCount),
      rows(bars * ROWS_PER_BAR),
      cells(size_t(bars) * ROWS_PER_BAR * channelCount),
      chordAt(size_t(bars) * ROWS_PER_BAR, -1),
      shapes(table),
      shapeCount(tableSize) {}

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
    if (midi < 12 || midi > 107) {
        std::fprintf(stderr, "music: note out of range: %d\n", midi);
        failed = true;
        return;
    }
    XmCell& c = at(row, channel);
    c.note = uint8_t(xmNote(midi));
    c.instrument = uint8_t(instrument);
    c.volume = volume >= 0 ? uint8_t(0x10 + (volume > 64 ? 64 : volume)) : 0;
}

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

int barRow(int bar, int step) { return bar * ROWS_PER_BAR + step; }

int melody(Score& s, int channel, int instrument, int row, const char* text, int transpose) {
    int start = row;
    for (const std::string& t : tokens(text)) {
        size_t colon = t.find(':');
        if (colon == std::string::npos) {
            fail(s, "melody token without length", t);
            continue;
        }
        std::string pitch = t.substr(0, colon);
        std::string rest = t.substr(colon + 1);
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
                c.note = uint8_t(xmNote(midi + transpose));
                c.effect = 0x03;  // tone portamento, 4 semitones a tick
                c.param = 0x40;
            }
        } else if (pitch != "~") {
            int midi = parsePitch(pitch);
            if (midi < 0) {
                fail(s, "bad pitch", t);
            } else {
                s.note(row, channel, midi + transpose, instrument, volume);
                if (staccato) s.keyOff(row + (length > 1 ? length / 2 : 1), channel);
            }
        }
        row += length;
    }
    return row - start;
}

void echo(Score& s, int from, int to, int delay, int percent, int firstRow, int endRow, bool cut) {
    bool sounding = false;
    for (int row = firstRow; row < endRow; row++) {
        int dest = row + delay;
        if (dest >= endRow) break;
        const XmCell& c = s.at(row, from);
        if (c.note == XM_NOTE_OFF) {
            s.keyOff(dest, to);
            sounding = false;
        } else if (c.note) {
            int volume = c.volume >= 0x10 && c.volume <= 0x50 ? c.volume - 0x10 : 64;
            XmCell& e = s.at(dest, to);
            e.note = c.note;
            e.instrument = c.instrument;
            e.volume = uint8_t(0x10 + volume * percent / 100);
            sounding = true;
        }
    }
    if (cut && sounding) s.keyOff(endRow - 1, to);
}

void applyPanning(Score& s, const int* panning) {
    for (int row = 0; row < s.rows; row++) {
        for (int ch = 0; ch < s.channels; ch++) {
            XmCell& c = s.at(row, ch);
            if (c.note && c.note != XM_NOTE_OFF && c.instrument && !c.effect && !c.param) {
                c.effect = 0x08;
                c.param = uint8_t(panning[ch]);
            }
        }
    }
}

void drums(Score& s, int channel, int instrument, int bar, int bars, const char* pattern, int midi) {
    int len = int(std::strlen(pattern));
    for (int r = 0; r < bars * ROWS_PER_BAR; r++) {
        int v = volumeFor(pattern[r % len]);
        if (v >= 0) s.note(barRow(bar) + r, channel, midi, instrument, v);
    }
}

void roll(Score& s, int channel, int instrument, int row, int rows, int every, int from, int to, int midi) {
    for (int r = 0; r < rows; r += every) {
        int v = from + (to - from) * r / (rows > every ? rows - every : 1);
        s.note(row + r, channel, midi, instrument, v);
    }
}

void harmony(Score& s, int bar, const char* text) {
    int row = barRow(bar);
    for (const std::string& t : tokens(text)) {
        size_t colon = t.find(':');
        std::string name = t.substr(0, colon);
        int length = colon == std::string::npos ? 0 : std::atoi(t.c_str() + colon + 1);
        int index = -1;
        for (int i = 0; i < s.shapeCount; i++)
            if (name == s.shapes[i].name) index = i;
        if (index < 0 || length <= 0) {
            fail(s, "unknown chord", t);
            continue;
        }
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
    int on = s.padChannels[s.padBank], off = s.padChannels[1 - s.padBank];
    for (int v = 0; v < 3; v++) {
        s.note(row, on + v, c->pad[v], instrument, volume);
        s.keyOff(row, off + v);
    }
    s.padBank = 1 - s.padBank;
}

void pads(Score& s, int instrument, int volume, int bar, int bars, bool release) {
    int first = barRow(bar), end = barRow(bar + bars);
    for (int row = first; row < end; row++) {
        if (!chordOf(s, row)) continue;
        if (row != first && s.chordAt[size_t(row)] == s.chordAt[size_t(row - 1)]) continue;
        chordHit(s, instrument, volume, row);
    }
    if (release) {
        for (int v = 0; v < 3; v++) s.keyOff(end - 1, s.padChannels[1 - s.padBank] + v);
    }
}

void bass(Score& s, int channel, int instrument, int bar, int bars, const char* pattern, int octave) {
    int len = int(std::strlen(pattern));
    for (int r = 0; r < bars * ROWS_PER_BAR; r++) {
        int row = barRow(bar) + r;
        char ch = pattern[r % len];
        if (ch == '.') continue;
        if (ch == '-') {
            s.keyOff(row, channel);
            continue;
        }
        const ChordShape* c = chordOf(s, row);
        if (!c) continue;
        int root = 29 + (c->bass + 12 - 5) % 12 + 12 * octave;  // F1..E2
        int add = 0;
        switch (std::toupper(static_cast<unsigned char>(ch))) {
            case 'R': add = 0; break;
            case 'O': add = 12; break;
            case 'F': add = 7; break;
            default:
                fail(s, "bad bass symbol", std::string(1, ch));
                continue;
        }
        s.note(row, channel, root + add, instrument, std::isupper(static_cast<unsigned char>(ch)) ? 64 : 44);
    }
}

void arpeggio(Score& s, int channel, int instrument, int bar, int bars, const char* pattern, int volume,
              int transpose) {
    int len = int(std::strlen(pattern));
    for (int r = 0; r < bars * ROWS_PER_BAR; r++) {
        int row = barRow(bar) + r;
        char ch = pattern[r % len];
        if (ch == '.') continue;
        const ChordShape* c = chordOf(s, row);
        if (!c || ch < '0' || ch > '7') continue;
        int k = ch - '0';
        int note = 60 + c->root + c->intervals[k % 4] + 12 * (k / 4) + transpose;
        s.note(row, channel, note, instrument, volume);
    }
}

bool cutPatterns(const Score& s, const std::vector<int>& barsPerPattern, XmModule& module) {
    int total = 0;
    for (int b : barsPerPattern) total += b;
    if (total * ROWS_PER_BAR != s.rows) {
        std::fprintf(stderr, "music: patterns cover %d bars, the score has %d\n", total, s.rows / ROWS_PER_BAR);
        return false;
    }
    module.patterns.clear();
    module.orders.clear();
    int row = 0;
    for (int b : barsPerPattern) {
        XmPattern p;
        p.rows = b * ROWS_PER_BAR;
        p.cells.assign(s.cells.begin() + size_t(row) * s.channels,
                       s.cells.begin() + size_t(row + p.rows) * s.channels);
        row += p.rows;
        int found = -1;
        for (size_t i = 0; i < module.patterns.size(); i++) {
            const XmPattern& q = module.patterns[i];
            if (q.rows == p.rows &&
                std::memcmp(q.cells.data(), p.cells.data(), p.cells.size() * sizeof(XmCell)) == 0)
                found = int(i);
        }
        if (found < 0) {
            found = int(module.patterns.size());
            module.patterns.push_back(p);
        }
        module.orders.push_back(uint8_t(found));
    }
    return true;
}
