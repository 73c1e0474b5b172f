// A tiny XM (FastTracker 2, version 0x0104) writer for test and benchmark
// fixtures: a few patterns of notes, instruments of one synthesized 8-bit
// sample each. Only what the fixtures need; no envelopes.
//
// Layout written: the 60-byte file header and the 276-byte song header
// (linear frequency table), patterns packed (empty cells as 0x80), then per
// instrument a 263-byte header, one 40-byte sample header and the sample's
// delta-coded bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TestXmCell {
    uint8_t note = 0;        // 1..96 (49 = C-4, plays the sample at 8363 Hz), 97 = key off
    uint8_t instrument = 0;  // 1-based, 0 = none
    uint8_t volume = 0;      // volume column: 0x10..0x50 sets volume 0..64
    uint8_t effect = 0;
    uint8_t param = 0;
};

struct TestXmPattern {
    int rows = 16;
    std::vector<TestXmCell> cells;  // rows * channels, row by row; may be shorter (rest empty)
};

struct TestXmInstrument {
    std::vector<int8_t> sample;  // signed 8-bit PCM
    bool loop = true;            // forward loop over the whole sample
    uint8_t volume = 64;         // 0..64
    uint8_t panning = 128;       // 0..255, 128 = centre
};

struct TestXmSong {
    std::string name = "test";
    int channels = 2;
    int speed = 6;    // ticks per row
    int bpm = 125;    // 125 bpm at speed 6: one row per 0.12 s
    int restart = 0;  // order index the song continues from when it loops
    std::vector<uint8_t> orders;
    std::vector<TestXmPattern> patterns;
    std::vector<TestXmInstrument> instruments;
};

// A sine of one period over length samples at peak amplitude (1..127).
std::vector<int8_t> testXmSine(int length, int peak);
// A square wave: half the length at +peak, half at -peak.
std::vector<int8_t> testXmSquare(int length, int peak);

// Puts one note into pattern p at row, channel.
void setTestXmNote(TestXmSong& song, int pattern, int row, int channel, const TestXmCell& cell);

std::vector<uint8_t> buildTestXm(const TestXmSong& song);

// Ready-made songs.
// Three 16-row patterns played in order 0, 1, 2, restart at order 1; one
// looped sine instrument held on channel 0, a new note at the top of each
// pattern, so the sound never stops. 5.76 s per pass.
TestXmSong makeTestXmLoopSong();
// channels channels, each playing its own looped instrument from the first
// row on, notes changing every 4 rows; 4 patterns of 64 rows.
TestXmSong makeTestXmBusySong(int channels);
