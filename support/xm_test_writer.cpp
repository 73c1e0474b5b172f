/*
 * Turns a song description into the bytes of an XM module, and supplies waveforms and two complete
 * songs to feed it. A song is filled in first: its channel count and pattern lengths must be
 * settled before notes are placed, because they determine where a cell is stored. The builder then
 * makes one pass over the song, writing headers, packed patterns and instruments in file order. It
 * does not check ranges; values wider than their field lose their high bits.
 */
#include "xm_test_writer.h"

#include <cmath>
#include <cstring>

namespace {

void put8(std::vector<uint8_t>& out, unsigned v) { out.push_back((uint8_t)v); }

void put16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back((uint8_t)(v & 0xFF));
    out.push_back((uint8_t)((v >> 8) & 0xFF));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back((uint8_t)((v >> (8 * i)) & 0xFF));
}

// Writes exactly width bytes: longer text is cut, shorter text is padded with zeros, and no
// terminator is added when the text fills the field.
void putText(std::vector<uint8_t>& out, const std::string& text, size_t width) {
    for (size_t i = 0; i < width; i++) out.push_back(i < text.size() ? (uint8_t)text[i] : 0);
}

void putZeros(std::vector<uint8_t>& out, size_t count) { out.insert(out.end(), count, 0); }

}  // namespace

std::vector<int8_t> testXmSine(int length, int peak) {
    std::vector<int8_t> data((size_t)length);
    // The phase runs from 0 to just short of a full period, so a loop joins without repeating a
    // sample. With length 64 and peak 100, sample 16 is 100 and sample 48 is -100.
    for (int i = 0; i < length; i++)
        data[(size_t)i] = (int8_t)std::lround(peak * std::sin(2.0 * M_PI * i / length));
    return data;
}

std::vector<int8_t> testXmSquare(int length, int peak) {
    std::vector<int8_t> data((size_t)length);
    // An odd length puts the extra sample in the low half: length 5 gives two high and three low.
    for (int i = 0; i < length; i++) data[(size_t)i] = (int8_t)(i < length / 2 ? peak : -peak);
    return data;
}

void setTestXmNote(TestXmSong& song, int pattern, int row, int channel, const TestXmCell& cell) {
    TestXmPattern& p = song.patterns[(size_t)pattern];
    // Cells are stored row by row, so row 4, channel 1 of a two-channel song is index 9. Pattern,
    // row and channel must lie within the song, as none of them is checked.
    size_t index = (size_t)(row * song.channels + channel);
    if (p.cells.size() < (size_t)(p.rows * song.channels)) p.cells.resize((size_t)(p.rows * song.channels));
    p.cells[index] = cell;
}

std::vector<uint8_t> buildTestXm(const TestXmSong& song) {
    std::vector<uint8_t> out;
    putText(out, "Extended Module: ", 17);
    putText(out, song.name, 20);
    put8(out, 0x1A);
    putText(out, "ombrixal tests", 20);
    put16(out, 0x0104);
    // Song header, 276 bytes counted from here.
    put32(out, 276);
    // The size field, eight 16-bit fields and the 256-byte order table add up to 276. The table
    // has a fixed length; the order count written here tells how much of it is used.
    put16(out, (unsigned)song.orders.size());
    put16(out, (unsigned)song.restart);
    put16(out, (unsigned)song.channels);
    put16(out, (unsigned)song.patterns.size());
    put16(out, (unsigned)song.instruments.size());
    put16(out, 1);  // linear frequency table
    put16(out, (unsigned)song.speed);
    put16(out, (unsigned)song.bpm);
    for (int i = 0; i < 256; i++) put8(out, i < (int)song.orders.size() ? song.orders[(size_t)i] : 0);

    for (const TestXmPattern& pattern : song.patterns) {
        // Packed into a separate buffer because the pattern header, written first, has to state
        // the packed size.
        std::vector<uint8_t> packed;
        for (int i = 0; i < pattern.rows * song.channels; i++) {
            TestXmCell cell;
            if ((size_t)i < pattern.cells.size()) cell = pattern.cells[(size_t)i];
            if (!cell.note && !cell.instrument && !cell.volume && !cell.effect && !cell.param) {
                packed.push_back(0x80);
                continue;
            }
            // The high bit marks a packed cell and the five low bits say that all five fields
            // follow, zeros included. A used cell thus takes 6 bytes and an empty one 1: 16 rows
            // of 2 channels with a single note pack to 31 + 6 = 37 bytes.
            packed.push_back(0x80 | 0x1F);
            packed.push_back(cell.note);
            packed.push_back(cell.instrument);
            packed.push_back(cell.volume);
            packed.push_back(cell.effect);
            packed.push_back(cell.param);
        }
        // The pattern header length counts itself: 4 + 1 + 2 + 2 = 9.
        put32(out, 9);
        put8(out, 0);
        put16(out, (unsigned)pattern.rows);
        put16(out, (unsigned)packed.size());
        out.insert(out.end(), packed.begin(), packed.end());
    }

    for (size_t i = 0; i < song.instruments.size(); i++) {
        const TestXmInstrument& instrument = song.instruments[i];
        // The size covers everything up to the sample header: 4 + 22 + 1 + 2 + 4 + 96 + 96 + 14 +
        // 2 + 22 = 263. Adding or resizing a field means changing this number.
        put32(out, 263);
        putText(out, "instrument " + std::to_string(i + 1), 22);
        put8(out, 0);
        put16(out, 1);   // one sample
        put32(out, 40);  // sample header size
        putZeros(out, 96);       // every note plays sample 0
        putZeros(out, 48 + 48);  // envelopes (unused)
        putZeros(out, 14);       // envelope counts and flags, vibrato
        put16(out, 0);           // fade-out
        putZeros(out, 22);       // reserved
        // Sample header.
        uint32_t length = (uint32_t)instrument.sample.size();
        put32(out, length);
        put32(out, 0);
        // Samples are one byte each, so the loop length in bytes equals the sample count.
        put32(out, instrument.loop ? length : 0);
        put8(out, instrument.volume);
        put8(out, 0);                          // finetune
        put8(out, instrument.loop ? 1 : 0);    // forward loop, 8-bit
        put8(out, instrument.panning);
        put8(out, 0);                          // relative note
        put8(out, 0);
        putText(out, "sample", 22);
        // Delta-coded 8-bit data.
        int8_t previous = 0;
        for (int8_t value : instrument.sample) {
            // The difference wraps modulo 256, and the reader's running sum wraps back: from 100
            // to -100 the step -200 is stored as 56, and 100 + 56 = 156 reads as -100.
            put8(out, (uint8_t)(int8_t)(value - previous));
            previous = value;
        }
    }
    return out;
}

TestXmSong makeTestXmLoopSong() {
    TestXmSong song;
    song.name = "loop";
    song.channels = 2;
    song.restart = 1;
    song.orders = {0, 1, 2};
    song.patterns.resize(3);
    TestXmInstrument sine;
    sine.sample = testXmSine(64, 100);
    song.instruments.push_back(sine);
    const uint8_t notes[3] = {49, 53, 56};  // C-4, E-4, G-4
    // Volume column 0x50 sets the full volume of 64.
    for (int p = 0; p < 3; p++) setTestXmNote(song, p, 0, 0, TestXmCell{notes[p], 1, 0x50, 0, 0});
    return song;
}

TestXmSong makeTestXmBusySong(int channels) {
    TestXmSong song;
    song.name = "busy";
    song.channels = channels;
    song.orders = {0, 1, 2, 3};
    song.patterns.resize(4);
    // Set before any note is placed, since setTestXmNote sizes the cells from the row count.
    for (TestXmPattern& pattern : song.patterns) pattern.rows = 64;
    for (int c = 0; c < channels; c++) {
        TestXmInstrument instrument;
        instrument.sample = (c % 2) ? testXmSquare(32 + 4 * c, 40) : testXmSine(48 + 4 * c, 40);
        // Spreads the channels evenly from left to right: four channels give 0, 85, 170 and 255.
        // The condition avoids dividing by zero for a single channel, which gets 0.
        instrument.panning = (uint8_t)(c * 255 / (channels > 1 ? channels - 1 : 1));
        song.instruments.push_back(instrument);
    }
    for (int p = 0; p < 4; p++)
        for (int row = 0; row < 64; row += 4)
            for (int c = 0; c < channels; c++) {
                // The remainder keeps notes within 37..72. Pattern 1, row 8, channel 2 gives 5 + 6
                // + 14 = 25, so note 62.
                uint8_t note = (uint8_t)(37 + (p * 5 + row / 4 * 3 + c * 7) % 36);
                // Instrument numbers start at 1, so channel c plays the instrument pushed at index
                // c above.
                setTestXmNote(song, p, row, c, TestXmCell{note, (uint8_t)(c + 1), 0x40, 0, 0});
            }
    return song;
}
