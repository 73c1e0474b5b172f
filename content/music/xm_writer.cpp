// XM writer: see xm_writer.h for the layout written.
#include "xm_writer.h"

#include <cstdio>
#include <cstring>

namespace {

void put8(std::vector<uint8_t>& out, int v) { out.push_back(uint8_t(v & 0xFF)); }

// XM numbers are little-endian, so the low byte goes first. Negative values come out in two's
// complement, because put8 keeps only the low eight bits.
void put16(std::vector<uint8_t>& out, int v) {
    put8(out, v);
    put8(out, v >> 8);
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, int(v & 0xFFFF));
    put16(out, int(v >> 16));
}

// A fixed-width text field, zero-padded (cut when too long).
void putText(std::vector<uint8_t>& out, const std::string& text, size_t width) {
    // Text that fills the field gets no terminating zero.
    for (size_t i = 0; i < width; i++) put8(out, i < text.size() ? uint8_t(text[i]) : 0);
}

void putZeros(std::vector<uint8_t>& out, size_t count) { out.insert(out.end(), count, 0); }

// One pattern cell. A flag byte with bit 7 set says which of note (1),
// instrument (2), volume (4), effect (8) and parameter (16) follow; a cell
// with all five present is written plain (note byte first, bit 7 clear).
void packCell(std::vector<uint8_t>& out, const XmCell& c) {
    // Zero means absent for each field, so an empty cell costs the single byte 0x80, and note 49
    // with instrument 2 becomes 0x83, 49, 2. The fields must follow in the order of their bits.
    int mask = (c.note ? 1 : 0) | (c.instrument ? 2 : 0) | (c.volume ? 4 : 0) |
               (c.effect ? 8 : 0) | (c.param ? 16 : 0);
    if (mask != 31) put8(out, 0x80 | mask);
    if (mask & 1) put8(out, c.note);
    if (mask & 2) put8(out, c.instrument);
    if (mask & 4) put8(out, c.volume);
    if (mask & 8) put8(out, c.effect);
    if (mask & 16) put8(out, c.param);
}

// Points must move strictly forward in time. The sustain and loop indices are checked even when
// their flags are off, because writeXm stores them regardless.
bool envelopeValid(const XmEnvelope& e, int maxY) {
    if (e.points < 0 || e.points > XM_ENVELOPE_POINTS) return false;
    if ((e.flags & XM_ENV_ON) && e.points < 2) return false;
    for (int i = 0; i < e.points; i++) {
        if (e.y[i] > maxY) return false;
        if (i > 0 && e.x[i] <= e.x[i - 1]) return false;
    }
    if (e.points > 0 && (e.sustain >= e.points || e.loopStart > e.loopEnd || e.loopEnd >= e.points))
        return false;
    return true;
}

bool sampleValid(const XmSample& s) {
    if (s.volume < 0 || s.volume > 64 || s.finetune < -128 || s.finetune > 127) return false;
    if (s.panning < 0 || s.panning > 255 || s.relativeNote < -96 || s.relativeNote > 95) return false;
    if (s.loopType < XM_LOOP_NONE || s.loopType > XM_LOOP_PINGPONG) return false;
    // Loop bounds are in frames. The sum is taken in 64 bits, as two large 32-bit values could
    // wrap around and pass.
    if (s.loopType != XM_LOOP_NONE &&
        (s.loopLength == 0 || uint64_t(s.loopStart) + s.loopLength > s.data.size()))
        return false;
    // Keeps the byte length of a 16-bit sample, twice the frame count, within the 32-bit size
    // field.
    return s.data.size() < (1u << 30);
}

// Runs before anything is written, so the writers below can narrow values to bytes and words
// without checking them again.
bool moduleValid(const XmModule& m) {
    if (m.channels < 2 || m.channels > XM_CHANNELS_MAX || (m.channels & 1)) return false;
    if (m.orders.empty() || m.orders.size() > XM_ORDERS_MAX) return false;
    if (m.restart < 0 || m.restart >= int(m.orders.size())) return false;
    if (m.patterns.empty() || m.patterns.size() > 256) return false;
    if (m.instruments.empty() || m.instruments.size() > 128) return false;
    if (m.tempo < 1 || m.tempo > 31 || m.bpm < 32 || m.bpm > 255) return false;
    for (uint8_t o : m.orders)
        if (o >= m.patterns.size()) return false;
    for (const XmPattern& p : m.patterns) {
        if (p.rows < 1 || p.rows > 256 || p.cells.size() != size_t(p.rows) * m.channels) return false;
        for (const XmCell& c : p.cells) {
            // Instruments are numbered from 1, with 0 for none, so a number equal to the count is
            // still valid.
            if (c.note > XM_NOTE_OFF || c.instrument > m.instruments.size() || c.effect > 35)
                return false;
        }
    }
    for (const XmInstrument& ins : m.instruments) {
        if (ins.samples.size() > 16 || ins.fadeout < 0 || ins.fadeout > 0xFFF) return false;
        if (!envelopeValid(ins.volume, 64) || !envelopeValid(ins.panning, 64)) return false;
        for (uint8_t k : ins.keymap)
            if (!ins.samples.empty() && k >= ins.samples.size()) return false;
        for (const XmSample& s : ins.samples)
            if (!sampleValid(s)) return false;
    }
    return true;
}

// Writes all the slots whatever the point count, since the fields after them sit at fixed offsets.
void putEnvelopePoints(std::vector<uint8_t>& out, const XmEnvelope& e) {
    for (int i = 0; i < XM_ENVELOPE_POINTS; i++) {
        put16(out, i < e.points ? e.x[i] : 0);
        put16(out, i < e.points ? e.y[i] : 0);
    }
}

void putSampleData(std::vector<uint8_t>& out, const XmSample& s) {
    if (s.sixteenBit) {
        int16_t previous = 0;
        for (int16_t v : s.data) {
            // XM stores differences between frames: 100, 300, 250 is written as 100, 200, -50. A
            // difference too large for the field wraps, and the reader's sum wraps back to the
            // right value.
            put16(out, uint16_t(v) - uint16_t(previous));
            previous = v;
        }
        return;
    }
    int8_t previous = 0;
    for (int16_t v : s.data) {
        int q = (v + 128) >> 8;  // round to 8 bits
        // Rounding can pass the top of the range: 32767 gives 128, which would turn into -128
        // without this cap.
        if (q > 127) q = 127;
        int8_t cur = int8_t(q);
        // Differences are taken between rounded values, so rounding errors do not add up along the
        // sample.
        put8(out, uint8_t(cur) - uint8_t(previous));
        previous = cur;
    }
}

}  // namespace

bool writeXm(const XmModule& m, std::vector<uint8_t>& out) {
    if (!moduleValid(m)) return false;
    // The module is built in a local buffer and appended to out only at the end, so a failure
    // leaves out untouched and a success keeps what it already held.
    std::vector<uint8_t> b;

    putText(b, "Extended Module: ", 17);
    putText(b, m.name, 20);
    put8(b, 0x1A);
    putText(b, m.tracker, 20);
    put16(b, 0x0104);
    // The header size counts from this field on: its own 4 bytes, eight 16-bit fields and the
    // 256-byte order table.
    put32(b, 276);
    put16(b, int(m.orders.size()));
    put16(b, m.restart);
    put16(b, m.channels);
    put16(b, int(m.patterns.size()));
    put16(b, int(m.instruments.size()));
    put16(b, m.flags);
    put16(b, m.tempo);
    put16(b, m.bpm);
    for (int i = 0; i < XM_ORDERS_MAX; i++) put8(b, i < int(m.orders.size()) ? m.orders[i] : 0);

    for (const XmPattern& p : m.patterns) {
        std::vector<uint8_t> packed;
        for (const XmCell& c : p.cells) packCell(packed, c);
        // The packed size has to fit the 16-bit field written below.
        if (packed.size() > 0xFFFF) return false;
        put32(b, 9);
        put8(b, 0);
        put16(b, p.rows);
        put16(b, int(packed.size()));
        b.insert(b.end(), packed.begin(), packed.end());
    }

    for (const XmInstrument& ins : m.instruments) {
        size_t start = b.size();
        // An instrument without samples ends after 4 + 22 + 1 + 2 = 29 bytes, which is where the
        // loop moves on to the next one.
        put32(b, ins.samples.empty() ? 29 : 263);
        putText(b, ins.name, 22);
        put8(b, 0);
        put16(b, int(ins.samples.size()));
        if (ins.samples.empty()) continue;
        put32(b, 40);
        for (uint8_t k : ins.keymap) put8(b, k);
        putEnvelopePoints(b, ins.volume);
        putEnvelopePoints(b, ins.panning);
        put8(b, ins.volume.points);
        put8(b, ins.panning.points);
        put8(b, ins.volume.sustain);
        put8(b, ins.volume.loopStart);
        put8(b, ins.volume.loopEnd);
        put8(b, ins.panning.sustain);
        put8(b, ins.panning.loopStart);
        put8(b, ins.panning.loopEnd);
        put8(b, ins.volume.flags);
        put8(b, ins.panning.flags);
        put8(b, ins.vibratoType);
        put8(b, ins.vibratoSweep);
        put8(b, ins.vibratoDepth);
        put8(b, ins.vibratoRate);
        put16(b, ins.fadeout);
        // The padding is measured from start, so it must remain the last write of the instrument
        // header.
        putZeros(b, 263 - (b.size() - start));  // reserved

        for (const XmSample& s : ins.samples) {
            // Lengths and loop points are held in frames but stored in bytes: a loop start of 500
            // becomes 1000 in a 16-bit sample.
            uint32_t unit = s.sixteenBit ? 2 : 1;
            bool looped = s.loopType != XM_LOOP_NONE;
            put32(b, uint32_t(s.data.size()) * unit);
            put32(b, looped ? s.loopStart * unit : 0);
            put32(b, looped ? s.loopLength * unit : 0);
            put8(b, s.volume);
            put8(b, s.finetune);
            put8(b, (looped ? s.loopType : 0) | (s.sixteenBit ? 0x10 : 0));
            put8(b, s.panning);
            put8(b, s.relativeNote);
            put8(b, 0);  // reserved (0: plain delta coding)
            putText(b, s.name, 22);
        }
        // The headers of all the samples come first and their data follows in the same order,
        // hence the second loop.
        for (const XmSample& s : ins.samples) putSampleData(b, s);
    }

    out.insert(out.end(), b.begin(), b.end());
    return true;
}
