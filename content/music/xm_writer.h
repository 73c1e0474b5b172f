// XM writer: a module in memory and its bytes in the Extended Module format
// (FastTracker 2, version 0x0104).
//
// Layout written, all little-endian:
//   header    "Extended Module: ", 20-byte name, 0x1A, 20-byte tracker name,
//             version 0x0104, header size 276 (counted from the size field,
//             with the 256-byte order table), song length, restart position,
//             channels, patterns, instruments, flags (bit 0: linear frequency
//             table), default tempo (ticks per row), default BPM, order table;
//   patterns  header size 9, packing type 0, rows, packed size, then the
//             packed cells row by row (see packCell);
//   instruments  header size 263 (29 when without samples), name, type 0,
//             sample count, then sample header size 40, the 96-entry key map,
//             volume and panning envelopes (12 points each), their counts,
//             sustain and loop points and flags, auto-vibrato, fadeout; then
//             the 40-byte sample headers and after them the sample data,
//             delta-encoded, 8- or 16-bit.
//
// Sample lengths and loop points are kept in frames here; the writer turns
// them into bytes for 16-bit samples. Ownership: the module owns everything
// by value; writeXm only reads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum {
    XM_CHANNELS_MAX = 32,
    XM_ORDERS_MAX = 256,
    XM_ENVELOPE_POINTS = 12,
    XM_NOTE_OFF = 97,       // key off: release the envelopes
    XM_FLAG_LINEAR = 0x01,  // linear frequency table
    XM_ENV_ON = 0x01,       // envelope used
    XM_ENV_SUSTAIN = 0x02,  // hold at the sustain point until key off
    XM_ENV_LOOP = 0x04,     // loop between loopStart and loopEnd
    XM_LOOP_NONE = 0,
    XM_LOOP_FORWARD = 1,
    XM_LOOP_PINGPONG = 2,
};

struct XmEnvelope {
    int points = 0;                        // 0..12
    uint16_t x[XM_ENVELOPE_POINTS] = {};   // ticks from the note start
    uint16_t y[XM_ENVELOPE_POINTS] = {};   // 0..64 (panning: 32 = centre)
    int sustain = 0;                       // point index
    int loopStart = 0, loopEnd = 0;        // point indices
    int flags = 0;                         // XM_ENV_*
};

struct XmSample {
    std::string name;
    std::vector<int16_t> data;  // frames at full 16-bit scale
    bool sixteenBit = true;     // false: written as 8-bit (data >> 8, rounded)
    int loopType = XM_LOOP_NONE;
    uint32_t loopStart = 0, loopLength = 0;  // frames
    int volume = 64;        // 0..64
    int finetune = 0;       // -128..127, 1/128 semitone
    int panning = 128;      // 0..255
    int relativeNote = 0;   // semitones, C-4 plays the data at 8363 Hz * 2^(rel/12)
};

struct XmInstrument {
    std::string name;
    std::vector<XmSample> samples;  // 0..16
    uint8_t keymap[96] = {};        // sample index for each note C-0..B-7
    XmEnvelope volume, panning;
    int vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
    int fadeout = 0;  // 0..0xFFF, volume lost per tick after key off (of 32768)
};

struct XmCell {
    uint8_t note = 0;        // 0 none, 1..96 C-0..B-7, 97 key off
    uint8_t instrument = 0;  // 0 none, 1..128
    uint8_t volume = 0;      // volume column: 0 none, 0x10..0x50 set 0..64, ...
    uint8_t effect = 0;
    uint8_t param = 0;
};

struct XmPattern {
    int rows = 64;  // 1..256
    std::vector<XmCell> cells;  // rows * channels, row by row
};

struct XmModule {
    std::string name;
    std::string tracker;
    int channels = 8;  // 2..32, even
    int restart = 0;   // order index the song continues from after its end
    int flags = XM_FLAG_LINEAR;
    int tempo = 6;     // ticks per row
    int bpm = 125;
    std::vector<uint8_t> orders;  // 1..256 pattern indices
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;  // 1..128
};

// Appends the module's bytes to out. Returns false, leaving out unchanged,
// when the module breaks a limit of the format (counts, lengths, ranges).
bool writeXm(const XmModule& module, std::vector<uint8_t>& out);
