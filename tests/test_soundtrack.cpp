// Soundtrack tests: the XM writer's byte layout, the generated TARVO.XM read
// back with a reader of our own, the song as libopenmpt plays it, and its
// sync with the production: the cue sheet against the capture tool's trace,
// and an onset in the rendered music at every cue.
//
// The module is rendered once for the whole binary (a shared fixture): 44.1
// kHz float stereo, master gain +602 mB (the demo's 200% amplification),
// looping, up to a few seconds past the end of the first pass, so the seam
// into the restart position is inside the render.
//
// Loudness is measured as an ungated BS.1770 approximation: both channels
// through the K-weighting filter (the high-shelf pre-filter and the RLB
// high-pass, as biquads designed for the render rate), mean square summed
// over the channels, -0.691 + 10 log10(sum) LUFS. No gating, so quiet parts
// count fully.
//
// Onsets are found by spectral flux: 512-frame Hann windows every 128 frames
// (2.9 ms), log-compressed magnitudes, the sum of their rises from the window
// before. An onset is a local maximum of the flux; it is dated at its
// window's centre.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cues.h"
#include "score.h"
#include "song.h"
#include "app/engine.h"
#include "support/files.h"
#include "xm_writer.h"

namespace {

const int RATE = 44100;
const int GAIN_MILLIBEL = 602;

// ---- A reader of our own ------------------------------------------------------

struct ReadSample {
    // Keep in mind that these three count bytes, while data is indexed by frame: for a 16-bit
    // sample a loopStart of 2 means frame 1, so users divide by the sample's width first.
    uint32_t length = 0, loopStart = 0, loopLength = 0;  // bytes, as stored
    int volume = 0, finetune = 0, type = 0, panning = 0, relativeNote = 0;
    std::vector<int16_t> data;  // decoded frames (8-bit scaled by 256)
    bool sixteenBit() const { return (type & 0x10) != 0; }
    int loopType() const { return type & 3; }
};

// For an instrument without samples the file stores no keymap, so keymap stays all zero here. It
// is indexed by note - 1, since note 0 in a cell means no note.
struct ReadInstrument {
    uint32_t headerSize = 0;
    std::vector<ReadSample> samples;
    uint8_t keymap[96] = {};
};

struct ReadPattern {
    int rows = 0;
    // Cells run row by row, one per channel, so the cell of a row and channel is at row * channels
    // + ch. readModule refuses a pattern whose cell count is not exactly rows * channels, which is
    // what makes that index valid.
    std::vector<XmCell> cells;
};

struct ReadModule {
    std::string name, tracker;
    int version = 0, songLength = 0, restart = 0, channels = 0, patternCount = 0;
    int instrumentCount = 0, flags = 0, tempo = 0, bpm = 0;
    uint32_t headerSize = 0;
    // The whole table is kept, past songLength too, so a test can check that the unused tail is
    // zero.
    uint8_t orders[256] = {};
    std::vector<ReadPattern> patterns;
    std::vector<ReadInstrument> instruments;
};

// A little-endian reader with a sticky error: after one read past the end, bad stays set, pos
// stops moving and every later read gives 0. Callers can therefore read a run of fields and test
// bad once afterwards. It holds a reference, so the bytes must outlive it.
struct Cursor {
    const std::vector<uint8_t>& b;
    size_t pos = 0;
    bool bad = false;
    bool need(size_t n) {
        if (pos + n > b.size()) bad = true;
        return !bad;
    }
    int u8() { return need(1) ? b[pos++] : 0; }
    int s8() { return int8_t(u8()); }
    // The low byte is read in a statement of its own because C++ does not fix the order in which
    // the operands of | are evaluated; two u8() calls in one expression could swap the bytes. The
    // same holds for u32 and its halves.
    int u16() { int lo = u8(); return lo | (u8() << 8); }
    uint32_t u32() { uint32_t lo = uint32_t(u16()); return lo | (uint32_t(u16()) << 16); }
    // Zero bytes are dropped and do not end the text, and n bytes are consumed whatever they hold,
    // so a padded fixed-width field gives its plain text and leaves the cursor on the next field.
    std::string text(size_t n) {
        std::string s;
        for (size_t i = 0; i < n; i++) {
            char c = char(u8());
            if (c) s += c;
        }
        return s;
    }
};

// Reads the whole module; false when anything is out of place or the file
// does not end exactly after the last sample.
bool readModule(const std::vector<uint8_t>& bytes, ReadModule& m) {
    Cursor c{bytes};
    if (c.text(17) != "Extended Module: ") return false;
    m.name = c.text(20);
    if (c.u8() != 0x1A) return false;
    m.tracker = c.text(20);
    m.version = c.u16();
    // The header size counts its own four bytes, so the start is noted before reading it: 4 for
    // the size, 8 two-byte fields and 256 orders make 276, and the cursor must stand exactly there
    // after the order table.
    size_t headerStart = c.pos;
    m.headerSize = c.u32();
    m.songLength = c.u16();
    m.restart = c.u16();
    m.channels = c.u16();
    m.patternCount = c.u16();
    m.instrumentCount = c.u16();
    m.flags = c.u16();
    m.tempo = c.u16();
    m.bpm = c.u16();
    for (uint8_t& o : m.orders) o = uint8_t(c.u8());
    if (c.bad || c.pos != headerStart + m.headerSize) return false;

    for (int p = 0; p < m.patternCount; p++) {
        size_t start = c.pos;
        uint32_t headerLength = c.u32();
        // Nine is the fixed pattern header: 4 bytes of length, 1 of packing type, 2 of row count
        // and 2 of packed size.
        if (headerLength != 9 || c.u8() != 0) return false;
        ReadPattern pat;
        pat.rows = c.u16();
        int packed = c.u16();
        c.pos = start + headerLength;
        size_t end = c.pos + size_t(packed);
        while (c.pos < end && !c.bad) {
            XmCell cell;
            int first = c.u8();
            // With the top bit set, the low five bits say which of note, instrument, volume,
            // effect and parameter follow: 0x98 means only effect and parameter. With it clear,
            // the byte is the note itself and the other four fields all follow, hence the mask
            // 0x1F and the separate handling of the note.
            int mask = first & 0x80 ? first : 0x1F;
            if (!(first & 0x80)) cell.note = uint8_t(first);
            if ((first & 0x80) && (mask & 1)) cell.note = uint8_t(c.u8());
            if (mask & 2) cell.instrument = uint8_t(c.u8());
            if (mask & 4) cell.volume = uint8_t(c.u8());
            if (mask & 8) cell.effect = uint8_t(c.u8());
            if (mask & 16) cell.param = uint8_t(c.u8());
            pat.cells.push_back(cell);
        }
        // Comparing pos with end catches a last cell that runs over the packed size; the count
        // catches a pattern with too few or too many cells. A pattern packed to zero bytes is
        // refused as well, unless it has no rows.
        if (c.bad || c.pos != end || pat.cells.size() != size_t(pat.rows) * m.channels) return false;
        m.patterns.push_back(pat);
    }

    for (int i = 0; i < m.instrumentCount; i++) {
        size_t start = c.pos;
        ReadInstrument ins;
        ins.headerSize = c.u32();
        c.text(22);
        c.u8();
        int sampleCount = c.u16();
        if (sampleCount > 16) return false;
        // Only an instrument with samples carries the sample header size and the keymap. One
        // without stops after 4 + 22 + 1 + 2 = 29 bytes.
        if (sampleCount > 0) {
            if (c.u32() != 40) return false;
            for (uint8_t& k : ins.keymap) k = uint8_t(c.u8());
        }
        // Jumping by the declared size passes over whatever follows the keymap in the header,
        // which is not read here, and lands on the first sample header.
        c.pos = start + ins.headerSize;
        // All the sample headers of an instrument come first and then all the sample data in the
        // same order, so the headers are collected in one loop and the data is read in a second.
        for (int s = 0; s < sampleCount; s++) {
            ReadSample smp;
            smp.length = c.u32();
            smp.loopStart = c.u32();
            smp.loopLength = c.u32();
            smp.volume = c.u8();
            smp.finetune = c.s8();
            smp.type = c.u8();
            smp.panning = c.u8();
            smp.relativeNote = c.s8();
            c.u8();
            c.text(22);
            ins.samples.push_back(smp);
        }
        for (ReadSample& smp : ins.samples) {
            if (!c.need(smp.length)) return false;
            if (smp.sixteenBit()) {
                int16_t v = 0;
                for (uint32_t k = 0; k < smp.length / 2; k++) {
                    // Each stored value is the difference from the frame before, and the cast
                    // wraps the sum to 16 bits. From -768 to 32512 the step of 33280 is stored as
                    // -32256; adding that gives -33024, which wraps back to 32512.
                    v = int16_t(v + int16_t(c.u16()));
                    smp.data.push_back(v);
                }
            } else {
                int8_t v = 0;
                for (uint32_t k = 0; k < smp.length; k++) {
                    v = int8_t(v + int8_t(c.u8()));
                    smp.data.push_back(int16_t(v * 256));
                }
            }
        }
        m.instruments.push_back(ins);
    }
    // Requiring the exact end means that a wrong size anywhere earlier shows up here, even if
    // every single field could be read.
    return !c.bad && c.pos == bytes.size();
}

// Seconds from the song's start to the start of order toOrder (the whole
// pass by default), following its speed effects (Fxx below 0x20; the song
// changes no BPM, the test checks that).
double songSeconds(const ReadModule& m, int toOrder = -1) {
    if (toOrder < 0) toOrder = m.songLength;
    // Speed is the number of ticks a row lasts. It carries over from row to row and pattern to
    // pattern, so the walk has to begin at order 0 even when only a later position is wanted. If
    // several channels set it on one row, the highest channel wins.
    int speed = m.tempo;
    long ticks = 0;
    for (int o = 0; o < toOrder; o++) {
        const ReadPattern& p = m.patterns[m.orders[o]];
        for (int row = 0; row < p.rows; row++) {
            for (int ch = 0; ch < m.channels; ch++) {
                const XmCell& c = p.cells[size_t(row) * m.channels + ch];
                if (c.effect == 0x0F && c.param > 0 && c.param < 0x20) speed = c.param;
            }
            ticks += speed;
        }
    }
    // A tick lasts 2.5 / BPM seconds. For example, 64 rows at speed 6 are 384 ticks, which at 150
    // BPM take 6.4 seconds.
    return ticks * 2.5 / m.bpm;
}

// ---- Loudness ------------------------------------------------------------------

struct Biquad {
    double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double run(double x) {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

// K-weighting for one channel at RATE.
struct KWeighting {
    Biquad shelf, highPass;
    KWeighting() {
        const double pi = 3.14159265358979323846;
        double gain = 3.99984385397, q = 0.7071752369554193, hz = 1681.974450955533;
        // a is the square root of the shelf's amplitude gain, hence the division by 40 and not 20:
        // about 4 dB gives a of 1.26 and a gain of 1.58 at high frequencies.
        double a = std::pow(10.0, gain / 40), w = 2 * pi * hz / RATE, alpha = std::sin(w) / (2 * q);
        double c = std::cos(w), sa = 2 * std::sqrt(a) * alpha;
        double a0 = (a + 1) - (a - 1) * c + sa;
        shelf = {a * ((a + 1) + (a - 1) * c + sa) / a0, -2 * a * ((a - 1) + (a + 1) * c) / a0,
                 a * ((a + 1) + (a - 1) * c - sa) / a0, 2 * ((a - 1) - (a + 1) * c) / a0,
                 ((a + 1) - (a - 1) * c - sa) / a0};
        // The variables are reused for the high-pass, so w, alpha, c and a0 must all be worked out
        // again before its coefficients; sa belongs to the shelf alone.
        hz = 38.13547087602444, q = 0.5003270373238773;
        w = 2 * pi * hz / RATE, alpha = std::sin(w) / (2 * q), c = std::cos(w);
        a0 = 1 + alpha;
        highPass = {(1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
    }
    double run(double x) { return highPass.run(shelf.run(x)); }
};

// Per-frame K-weighted power (left + right) of stereo frames.
std::vector<double> kWeightedPower(const std::vector<float>& stereo, size_t frames) {
    // The filters run once over the whole stretch and the power is kept per frame. Any section can
    // then be averaged from the result without restarting the filters and getting their start-up
    // transient in the measurement.
    KWeighting left, right;
    std::vector<double> power(frames);
    for (size_t i = 0; i < frames; i++) {
        double l = left.run(stereo[2 * i]), r = right.run(stereo[2 * i + 1]);
        power[i] = l * l + r * r;
    }
    return power;
}

// Averages the power over frames first up to but not including end; the range must not be empty,
// because its length is the divisor. The 1e-20 keeps the logarithm finite: pure silence gives
// -200.691.
double lufs(const std::vector<double>& power, size_t first, size_t end) {
    double sum = 0;
    for (size_t i = first; i < end; i++) sum += power[i];
    return -0.691 + 10 * std::log10(sum / double(end - first) + 1e-20);
}

// Takes frame numbers and doubles them to index the interleaved samples, so the mean is over both
// channels together. A constant level of 1.0 is 0 dB and pure silence is -200 dB.
double rmsDb(const std::vector<float>& stereo, size_t first, size_t end) {
    double sum = 0;
    for (size_t i = 2 * first; i < 2 * end; i++) sum += double(stereo[i]) * stereo[i];
    return 10 * std::log10(sum / double(2 * (end - first)) + 1e-20);
}

// ---- The shared render ------------------------------------------------------------

// The module file as built, read with our reader.
struct ModuleFile {
    std::vector<uint8_t> bytes;
    ReadModule module;
    bool parsed = false;
};

// Reads and parses the file on the first call and hands out the same result afterwards. An empty
// read leaves parsed false, because the signature check fails on no bytes, so tests assert parsed
// before they use module.
const ModuleFile& moduleFile() {
    static ModuleFile f;
    static bool done = false;
    if (!done) {
        done = true;
        f.bytes = readFile(OMBRIXAL_CONTENT_DIR "/TARVO.XM");
        f.parsed = readModule(f.bytes, f.module);
    }
    return f;
}

// The module as libopenmpt loads and plays it.
struct Rendered {
    std::vector<std::string> log;
    bool opened = false;
    double duration = 0;
    int channels = 0, orders = 0, instruments = 0;
    std::vector<float> audio;  // stereo frames, looping, past the first pass
    size_t passFrames = 0;     // frames of the first pass
};

// The user pointer is the log vector given to libopenmpt when the module is created. A null
// message becomes an empty string, since building a std::string from null is undefined.
void collectLog(const char* message, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(message ? message : "");
}

const Rendered& rendered() {
    static Rendered r;
    static bool done = false;
    if (done) return r;
    // Set before the work, so a module that fails to load is not tried again: each later caller
    // gets the same result with opened false and no audio.
    done = true;
    const std::vector<uint8_t>& file = moduleFile().bytes;
    int error = 0;
    openmpt_module* mod = openmpt_module_create_from_memory2(file.data(), file.size(), collectLog, &r.log,
                                                             nullptr, nullptr, &error, nullptr, nullptr);
    if (!mod) return r;
    r.opened = true;
    r.duration = openmpt_module_get_duration_seconds(mod);
    r.channels = openmpt_module_get_num_channels(mod);
    r.orders = openmpt_module_get_num_orders(mod);
    r.instruments = openmpt_module_get_num_instruments(mod);
    // The gain and the repeat count have to be set before the first read, as they shape the frames
    // that come out. With -1 the song repeats without end; otherwise the reads would stop at the
    // end of the first pass and there would be no seam to test.
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_MASTERGAIN_MILLIBEL, GAIN_MILLIBEL);
    openmpt_module_set_repeat_count(mod, -1);
    r.passFrames = size_t(std::llround(r.duration * RATE));
    // Six seconds past the first pass leave room for the loop test, which asks for at least four
    // after the seam and compares three of them.
    size_t total = r.passFrames + size_t(6 * RATE);
    r.audio.assign(2 * total, 0.0f);
    size_t frames = 0;
    while (frames < total) {
        size_t want = std::min<size_t>(4096, total - frames);
        size_t got = openmpt_module_read_interleaved_float_stereo(mod, RATE, want, &r.audio[2 * frames]);
        // Zero frames means the player has nothing more to give, and without this break the loop
        // would never reach total. The resize below then cuts the buffer to what was really
        // rendered, so tests must check its size before indexing up to passFrames.
        if (got == 0) break;
        frames += got;
    }
    r.audio.resize(2 * frames);
    openmpt_module_destroy(mod);
    return r;
}

const CueSheet& cueSheet() {
    static CueSheet sheet;
    // The sheet is loaded once, but the expectation below runs on every call, so each test that
    // uses a sheet that failed to load reports it, not just the first one.
    static int loaded = loadCueSheet(OMBRIXAL_CUE_SHEET, sheet);
    EXPECT_EQ(loaded, 0) << OMBRIXAL_CUE_SHEET;
    return sheet;
}

// Built once from the shared cue sheet and then only read. As with the sheet, a failed build is
// reported in every test that asks for the song.
const XmModule& songInMemory() {
    static XmModule m;
    static bool built = buildSong(cueSheet(), m);
    EXPECT_TRUE(built);
    return m;
}

// ---- The writer -----------------------------------------------------------------

XmModule tinyModule() {
    XmModule m;
    m.name = "tiny";
    m.tracker = "test";
    m.channels = 2;
    m.orders = {0};
    XmPattern p;
    p.rows = 1;
    p.cells.resize(2);
    m.patterns.push_back(p);
    m.instruments.resize(1);
    return m;
}

// The 60 bytes are signature 17, name 20, marker 1, tracker 20 and version 2. The 276 are the
// header proper with its order table. The first pattern begins right after them.
const size_t HEADER_BYTES = 60 + 276;

TEST(XmWriter, WritesTheHeaderFieldsInPlace) {
    XmModule m = tinyModule();
    m.restart = 0;
    m.tempo = 5;
    m.bpm = 140;
    m.orders = {0, 0, 0};
    std::vector<uint8_t> b;
    ASSERT_TRUE(writeXm(m, b));
    ASSERT_GE(b.size(), HEADER_BYTES);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 17), "Extended Module: ");
    // Reading the name as a C string works because it is shorter than its 20-byte field and zeros
    // follow it. The field offsets add up from there: 17 + 20 = 37 for the marker, 38 for the
    // tracker, 38 + 20 = 58 for the version.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[17])), "tiny");
    EXPECT_EQ(b[37], 0x1A);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[38])), "test");
    auto u16 = [&](size_t at) { return b[at] | (b[at + 1] << 8); };
    EXPECT_EQ(u16(58), 0x0104);
    EXPECT_EQ(u16(60) | (u16(62) << 16), 276);
    EXPECT_EQ(u16(64), 3);    // song length
    EXPECT_EQ(u16(66), 0);    // restart
    EXPECT_EQ(u16(68), 2);    // channels
    EXPECT_EQ(u16(70), 1);    // patterns
    EXPECT_EQ(u16(72), 1);    // instruments
    EXPECT_EQ(u16(74), 1);    // linear frequency table
    EXPECT_EQ(u16(76), 5);
    EXPECT_EQ(u16(78), 140);
    // Pattern: header 9, packing 0, 1 row, 2 packed bytes (two empty cells).
    const uint8_t pattern[] = {9, 0, 0, 0, 0, 1, 0, 2, 0, 0x80, 0x80};
    ASSERT_GE(b.size(), HEADER_BYTES + sizeof pattern);
    EXPECT_EQ(0, std::memcmp(&b[HEADER_BYTES], pattern, sizeof pattern));
    // An instrument without samples is 29 bytes and ends the file.
    EXPECT_EQ(b.size(), HEADER_BYTES + sizeof pattern + 29);
}

TEST(XmWriter, PacksCellsWithTheShortestForm) {
    struct Case {
        XmCell cell;
        std::vector<uint8_t> bytes;
    };
    // The fields are note, instrument, volume, effect and parameter. The first byte is 0x80 plus a
    // bit for each one present: instrument and volume give 0x80 + 2 + 4 = 0x86. With all five
    // present the flag byte would only make it six bytes long, so the plain form is the shorter
    // one.
    const Case cases[] = {
        {{0, 0, 0, 0, 0}, {0x80}},
        {{49, 0, 0, 0, 0}, {0x81, 49}},
        {{XM_NOTE_OFF, 0, 0, 0, 0}, {0x81, 97}},
        {{0, 1, 0x40, 0, 0}, {0x86, 1, 0x40}},
        {{0, 0, 0, 0x0F, 0x7D}, {0x98, 0x0F, 0x7D}},
        {{0, 0, 0, 0, 0x37}, {0x90, 0x37}},  // arpeggio: effect 0 is not written
        {{61, 1, 0x50, 0x08, 0x80}, {61, 1, 0x50, 0x08, 0x80}},  // all five: plain
    };
    for (const Case& c : cases) {
        XmModule m = tinyModule();
        m.patterns[0].cells[0] = c.cell;
        std::vector<uint8_t> b;
        ASSERT_TRUE(writeXm(m, b));
        size_t data = HEADER_BYTES + 9;
        // The packed size sits 7 bytes into the pattern header and covers the whole row, so it is
        // the tested cell's bytes plus one for the empty cell in the second channel.
        EXPECT_EQ(b[HEADER_BYTES + 7] | (b[HEADER_BYTES + 8] << 8), int(c.bytes.size() + 1));
        std::vector<uint8_t> got(b.begin() + data, b.begin() + data + c.bytes.size());
        EXPECT_EQ(got, c.bytes) << "cell with note " << int(c.cell.note);
        EXPECT_EQ(b[data + c.bytes.size()], 0x80);  // the second, empty cell
    }
}

TEST(XmWriter, StoresSamplesDeltaCodedWithLengthsInBytes) {
    for (bool sixteen : {true, false}) {
        XmModule m = tinyModule();
        XmSample s;
        // Whole multiples of 256 survive the 8-bit form, which lets both widths expect the same
        // data back. The step from -3 to 127 is 130, too big for a signed byte, so the 8-bit case
        // also has to get the wrap-around right.
        s.data = {int16_t(10 * 256), int16_t(-3 * 256), int16_t(127 * 256), 0};
        s.sixteenBit = sixteen;
        s.loopType = XM_LOOP_FORWARD;
        s.loopStart = 1;
        s.loopLength = 2;
        s.relativeNote = -5;
        s.finetune = -20;
        m.instruments[0].samples.push_back(s);
        std::vector<uint8_t> b;
        ASSERT_TRUE(writeXm(m, b));
        ReadModule r;
        ASSERT_TRUE(readModule(b, r));
        ASSERT_EQ(r.instruments.size(), 1u);
        EXPECT_EQ(r.instruments[0].headerSize, 263u);
        ASSERT_EQ(r.instruments[0].samples.size(), 1u);
        const ReadSample& got = r.instruments[0].samples[0];
        uint32_t unit = sixteen ? 2 : 1;
        EXPECT_EQ(got.length, 4 * unit);
        EXPECT_EQ(got.loopStart, 1 * unit);
        EXPECT_EQ(got.loopLength, 2 * unit);
        EXPECT_EQ(got.loopType(), XM_LOOP_FORWARD);
        EXPECT_EQ(got.sixteenBit(), sixteen);
        EXPECT_EQ(got.relativeNote, -5);
        EXPECT_EQ(got.finetune, -20);
        EXPECT_EQ(got.data, s.data);
        // The stored bytes are differences from the previous value.
        size_t data = b.size() - 4 * unit;
        if (sixteen) {
            EXPECT_EQ(int16_t(b[data + 2] | (b[data + 3] << 8)), -13 * 256);
        } else {
            EXPECT_EQ(int8_t(b[data + 1]), -13);
            EXPECT_EQ(int8_t(b[data + 3]), -127);
        }
    }
}

TEST(XmWriter, RefusesModulesOutsideTheFormat) {
    struct Case {
        const char* what;
        void (*breakIt)(XmModule&);
    };
    // Each entry makes one change to the valid tiny module and sits just outside a limit where it
    // can: with one pattern, order 1 is the first bad one; with one order, so is restart 1; with
    // one instrument, so is instrument 2.
    const Case cases[] = {
        {"odd channel count", [](XmModule& m) { m.channels = 3; }},
        {"more than 32 channels", [](XmModule& m) { m.channels = 34; }},
        {"no orders", [](XmModule& m) { m.orders.clear(); }},
        {"order past the patterns", [](XmModule& m) { m.orders = {1}; }},
        {"restart past the song", [](XmModule& m) { m.restart = 1; }},
        {"cells do not fill the rows", [](XmModule& m) { m.patterns[0].cells.resize(3); }},
        {"note past key off", [](XmModule& m) { m.patterns[0].cells[0].note = 98; }},
        {"instrument that does not exist", [](XmModule& m) { m.patterns[0].cells[0].instrument = 2; }},
        {"loop past the sample end", [](XmModule& m) {
             XmSample s;
             s.data.resize(10);
             // The loop would cover frames 5 to 10, but the last of the ten frames is number 9.
             s.loopType = XM_LOOP_FORWARD, s.loopStart = 5, s.loopLength = 6;
             m.instruments[0].samples.push_back(s);
         }},
        {"loop of no length", [](XmModule& m) {
             XmSample s;
             s.data.resize(10);
             s.loopType = XM_LOOP_FORWARD;
             m.instruments[0].samples.push_back(s);
         }},
        {"sample volume above 64", [](XmModule& m) {
             XmSample s;
             s.volume = 65;
             m.instruments[0].samples.push_back(s);
         }},
        {"envelope going back in time", [](XmModule& m) {
             XmEnvelope& e = m.instruments[0].volume;
             // Two points at the same position are refused as well, so the positions must strictly
             // increase.
             e.points = 2, e.x[0] = 5, e.x[1] = 5, e.flags = XM_ENV_ON;
         }},
        {"keymap naming a missing sample", [](XmModule& m) {
             m.instruments[0].samples.resize(1);
             m.instruments[0].keymap[40] = 1;
         }},
        {"tempo 0", [](XmModule& m) { m.tempo = 0; }},
    };
    for (const Case& c : cases) {
        XmModule m = tinyModule();
        c.breakIt(m);
        // The buffer starts with known bytes to show that a refused module leaves the caller's
        // output exactly as it was, not cleared or half written.
        std::vector<uint8_t> b = {1, 2, 3};
        EXPECT_FALSE(writeXm(m, b)) << c.what;
        EXPECT_EQ(b, (std::vector<uint8_t>{1, 2, 3})) << c.what;
    }
}

// ---- The generated module ----------------------------------------------------------

TEST(Soundtrack, FileIsTheSongBuiltInMemory) {
    const ModuleFile& file = moduleFile();
    ASSERT_FALSE(file.bytes.empty()) << "missing " OMBRIXAL_CONTENT_DIR "/TARVO.XM";
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writeXm(songInMemory(), bytes));
    EXPECT_TRUE(bytes == file.bytes) << "TARVO.XM differs from the song the generator builds";
}

TEST(Soundtrack, GeneratorWritesTheSameBytesEveryRun) {
    const std::string exe = OMBRIXAL_BIN_DIR "/ombrixal-music";
    std::string dir = testTempDir("ombrixal_soundtrack") + "/";
    std::string first = dir + "tarvo_first.xm", second = dir + "tarvo_second.xm";
    const std::string cues = "\"" OMBRIXAL_CUE_SHEET "\" ";
    ASSERT_EQ(std::system(("\"" + exe + "\" " + cues + "\"" + first + "\"").c_str()), 0);
    ASSERT_EQ(std::system(("LC_ALL=de_DE.UTF-8 TZ=Asia/Tokyo \"" + exe + "\" " + cues + "\"" + second + "\"").c_str()), 0);
    std::vector<uint8_t> a = readFile(first), b = readFile(second);
    std::remove(first.c_str());
    std::remove(second.c_str());
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a == moduleFile().bytes);
    // Bad usage, a missing or broken cue sheet and an unwritable path fail
    // with a status, not a crash, and write no module.
    std::string broken = dir + "tarvo_broken_cues.txt", out = dir + "tarvo_refused.xm";
    ASSERT_TRUE(writeFile(broken, std::vector<uint8_t>{'c', 'u', 'e', ' ', 'x', '\n'}));
    EXPECT_NE(std::system(("\"" + exe + "\" 2>/dev/null").c_str()), 0);
    EXPECT_NE(std::system(("\"" + exe + "\" /nonexistent-dir/cues.txt \"" + out + "\" 2>/dev/null").c_str()), 0);
    EXPECT_NE(std::system(("\"" + exe + "\" \"" + broken + "\" \"" + out + "\" 2>/dev/null").c_str()), 0);
    EXPECT_NE(std::system(("\"" + exe + "\" " + cues + "/nonexistent-dir/x.xm 2>/dev/null").c_str()), 0);
    EXPECT_TRUE(readFile(out).empty());
    std::remove(broken.c_str());
}

TEST(Soundtrack, ReadsBackAsWritten) {
    const ModuleFile& r = moduleFile();
    ASSERT_TRUE(r.parsed) << "our reader could not walk TARVO.XM to its last byte";
    const ReadModule& f = r.module;
    const XmModule& m = songInMemory();
    EXPECT_EQ(f.name, "Tarvo");
    EXPECT_EQ(f.version, 0x0104);
    EXPECT_EQ(f.headerSize, 276u);
    EXPECT_EQ(f.songLength, int(m.orders.size()));
    EXPECT_EQ(f.restart, SONG_RESTART_ORDER);
    EXPECT_EQ(f.channels, SONG_CHANNELS);
    EXPECT_GE(f.channels, 8);
    EXPECT_LE(f.channels, 16);
    EXPECT_EQ(f.patternCount, int(m.patterns.size()));
    EXPECT_EQ(f.instrumentCount, int(m.instruments.size()));
    EXPECT_EQ(f.flags & XM_FLAG_LINEAR, XM_FLAG_LINEAR);
    EXPECT_EQ(f.tempo, SONG_TEMPO);
    EXPECT_EQ(f.bpm, SONG_BPM);
    for (int o = 0; o < 256; o++) {
        if (o < f.songLength) {
            EXPECT_EQ(f.orders[o], m.orders[size_t(o)]) << "order " << o;
            EXPECT_LT(f.orders[o], f.patternCount);
        } else {
            EXPECT_EQ(f.orders[o], 0) << "order table past the song, " << o;
        }
    }
    ASSERT_EQ(f.patterns.size(), m.patterns.size());
    for (size_t p = 0; p < f.patterns.size(); p++) {
        ASSERT_EQ(f.patterns[p].rows, m.patterns[p].rows);
        // The cells are compared as raw memory, which works only as long as XmCell has no padding
        // bytes. The equal row counts asserted above, with the channel count the reader enforces,
        // give the file's pattern enough cells for the length compared.
        EXPECT_EQ(0, std::memcmp(f.patterns[p].cells.data(), m.patterns[p].cells.data(),
                                 m.patterns[p].cells.size() * sizeof(XmCell)))
            << "pattern " << p << " unpacks differently";
    }
    ASSERT_EQ(f.instruments.size(), m.instruments.size());
    for (size_t i = 0; i < f.instruments.size(); i++) {
        ASSERT_EQ(f.instruments[i].samples.size(), m.instruments[i].samples.size());
        for (size_t s = 0; s < f.instruments[i].samples.size(); s++) {
            const ReadSample& got = f.instruments[i].samples[s];
            const XmSample& want = m.instruments[i].samples[s];
            EXPECT_EQ(got.relativeNote, want.relativeNote);
            EXPECT_EQ(got.finetune, want.finetune);
            // Only 16-bit samples are compared frame by frame, since the 8-bit form cannot hold
            // the low byte of a frame.
            if (want.sixteenBit) {
                EXPECT_TRUE(got.data == want.data) << "instrument " << i + 1 << " sample " << s;
            }
            if (got.loopType() != XM_LOOP_NONE) {
                EXPECT_GT(got.loopLength, 0u);
                EXPECT_LE(got.loopStart + got.loopLength, got.length);
            }
        }
    }
}

// Every looped (melodic) sample, played at C-4 with its relative note and
// finetune, sounds middle C: the loop's period found by autocorrelation.
TEST(Soundtrack, MelodicSamplesPlayMiddleCAtC4) {
    const ModuleFile& r = moduleFile();
    ASSERT_TRUE(r.parsed);
    int checked = 0;
    for (size_t i = 0; i < r.module.instruments.size(); i++) {
        for (const ReadSample& s : r.module.instruments[i].samples) {
            if (s.loopType() == XM_LOOP_NONE) continue;
            // A sample with relative note 0 and finetune 0 plays at 8363 Hz on C-4. The relative
            // note counts semitones and the finetune 128ths of one, so a relative note of 12
            // doubles the rate to 16726 Hz.
            double rate = 8363.0 * std::pow(2.0, (s.relativeNote + s.finetune / 128.0) / 12.0);
            size_t unit = s.sixteenBit() ? 2 : 1;
            size_t first = s.loopStart / unit, length = s.loopLength / unit;
            // One loop repeated: the signal the player sees once in the loop.
            auto at = [&](size_t k) { return double(s.data[first + k % length]); };
            size_t window = std::min<size_t>(length, 8192);
            // The lags cover pitches from about 700 down to 100 Hz, with middle C well inside. At
            // 8363 Hz that is lag 11 to 85, and the wanted period is about 31.97 frames.
            int minLag = int(rate / 700), maxLag = int(rate / 100) + 2;
            std::vector<double> corr(size_t(maxLag) + 2, 0.0);
            double best = 0;
            // Runs one lag past maxLag so that the peak search below, which compares each lag with
            // both neighbours, has a value on either side. The vector is sized for that extra
            // entry.
            for (int lag = minLag; lag <= maxLag + 1; lag++) {
                double sum = 0, e1 = 0, e2 = 0;
                for (size_t k = 0; k < window; k++) {
                    double a = at(k), b = at(k + size_t(lag));
                    sum += a * b, e1 += a * a, e2 += b * b;
                }
                // Dividing by the energy of both stretches makes lags comparable whatever the
                // level; the small term avoids 0 / 0 on a silent loop.
                corr[size_t(lag)] = sum / std::sqrt(e1 * e2 + 1e-9);
                best = std::max(best, corr[size_t(lag)]);
            }
            // The first clear peak is the period.
            int lag = -1;
            // A signal matches itself at two or three periods as well as at one, so taking the
            // overall maximum could give a pitch an octave or more too low. The first local peak
            // within 90% of the best is taken instead.
            for (int k = minLag + 1; k <= maxLag && lag < 0; k++)
                if (corr[size_t(k)] >= 0.9 * best && corr[size_t(k)] >= corr[size_t(k - 1)] &&
                    corr[size_t(k)] >= corr[size_t(k + 1)])
                    lag = k;
            ASSERT_GT(lag, 0) << "instrument " << i + 1 << ": no period found";
            double y0 = corr[size_t(lag - 1)], y1 = corr[size_t(lag)], y2 = corr[size_t(lag + 1)];
            // The true period is rarely a whole number of frames, so a parabola is laid through
            // the peak and its neighbours and its top is used. When the three values are equal
            // this is 0 / 0, and the whole lag is kept.
            double shift = (y0 - y2) / (2 * (y0 - 2 * y1 + y2));
            double hz = rate / (lag + (std::isfinite(shift) ? shift : 0));
            double cents = 1200 * std::log2(hz / 261.6255653);
            // Five cents is about 0.3%, or 0.76 Hz at middle C.
            EXPECT_NEAR(cents, 0, 5) << "instrument " << i + 1 << " plays C-4 at " << hz << " Hz";
            checked++;
        }
    }
    // Keeps the test from passing because it found few or no looped samples to check.
    EXPECT_GE(checked, 10);
}

// Each note the song plays lands on a sample and inside FastTracker's range
// once the sample's relative note is added.
TEST(Soundtrack, NotesLandInsideThePlayableRange) {
    const ModuleFile& r = moduleFile();
    ASSERT_TRUE(r.parsed);
    const ReadModule& f = r.module;
    // A cell may hold a note without an instrument number, which then uses the channel's last one.
    // The memory is carried across patterns in playing order, so the walk follows the orders and
    // not the pattern list.
    std::vector<int> instrument(size_t(f.channels), 0);  // the channel's last instrument
    for (int o = 0; o < f.songLength; o++) {
        const ReadPattern& p = f.patterns[f.orders[o]];
        for (int row = 0; row < p.rows; row++) {
            for (int ch = 0; ch < f.channels; ch++) {
                const XmCell& c = p.cells[size_t(row) * f.channels + ch];
                if (c.effect == 0x0F) {
                    // From 0x20 on the effect would set the BPM, which songSeconds ignores; its
                    // timing holds only while this does.
                    EXPECT_LT(c.param, 0x20) << "only speed changes, never the BPM";
                }
                if (c.instrument) instrument[size_t(ch)] = c.instrument;
                if (!c.note || c.note == XM_NOTE_OFF) continue;
                ASSERT_GE(instrument[size_t(ch)], 1) << "order " << o << " row " << row << " channel " << ch;
                ASSERT_LE(instrument[size_t(ch)], f.instrumentCount);
                const ReadInstrument& ins = f.instruments[size_t(instrument[size_t(ch)] - 1)];
                ASSERT_FALSE(ins.samples.empty());
                const ReadSample& s = ins.samples[ins.keymap[c.note - 1]];
                // Counted from zero, so note 49 with a relative note of 0 is 48.
                int real = c.note - 1 + s.relativeNote;
                EXPECT_GE(real, 0);
                EXPECT_LT(real, 119) << "order " << o << " row " << row << " channel " << ch;
            }
        }
    }
}

// ---- The song as libopenmpt plays it ---------------------------------------------------

TEST(Soundtrack, OpenmptLoadsItWithoutWarningsAtTheExpectedLength) {
    const Rendered& r = rendered();
    const ModuleFile& f = moduleFile();
    ASSERT_TRUE(r.opened);
    ASSERT_TRUE(f.parsed);
    for (const std::string& line : r.log) ADD_FAILURE() << "libopenmpt: " << line;
    // The length is worked out twice by separate means, here by counting ticks in our own parsed
    // copy and in libopenmpt by its own player, so a mistake in either shows as a difference.
    double expected = songSeconds(f.module);
    EXPECT_NEAR(r.duration, expected, 0.01);
    // The song lasts as long as the production, and a little silence more.
    double end = cueSheet().ms(cueSheet().lastUpdate()) / 1000;
    EXPECT_GE(r.duration, end + 0.5);
    EXPECT_LE(r.duration, end + 3.0);
    EXPECT_EQ(r.channels, SONG_CHANNELS);
    EXPECT_EQ(r.orders, f.module.songLength);
    EXPECT_EQ(r.instruments, f.module.instrumentCount);
}

TEST(Soundtrack, StaysWithinFullScaleAtTwiceTheDefaultGain) {
    const Rendered& r = rendered();
    // A render that stopped early would be shorter than the pass, and the loop below would read
    // past its end.
    ASSERT_GE(r.audio.size(), 2 * r.passFrames);
    double peak = 0;
    int clipped = 0;
    for (size_t i = 0; i < 2 * r.passFrames; i++) {
        double v = std::fabs(r.audio[i]);
        peak = std::max(peak, v);
        if (v > 1.0) clipped++;
    }
    RecordProperty("peak_dbfs", std::to_string(20 * std::log10(peak)));
    std::printf("peak %.2f dBFS, %d samples past full scale\n", 20 * std::log10(peak), clipped);
    EXPECT_LE(clipped, 8);
    EXPECT_GT(peak, 0.5);  // and it is not silent or far too quiet
}

// Frame of the render at the music time of an update.
size_t frameOf(int update) { return size_t(std::llround(cueSheet().ms(update) * RATE / 1000)); }
size_t frameOf(const char* cue) {
    const Cue* c = cueSheet().find(cue);
    EXPECT_TRUE(c) << "no cue " << cue;
    // A missing cue has already failed the test in the line above; returning 0 only lets the
    // caller carry on to its other checks.
    return c ? frameOf(c->update) : 0;
}

TEST(Soundtrack, LoudnessSitsInTheTargetRangeAndFollowsTheStory) {
    const Rendered& r = rendered();
    ASSERT_GE(r.audio.size(), 2 * r.passFrames);
    std::vector<double> power = kWeightedPower(r.audio, r.passFrames);
    double whole = lufs(power, 0, r.passFrames);
    std::printf("loudness %.2f LUFS (K-weighted, ungated)\n", whole);
    EXPECT_GE(whole, -16.0);
    EXPECT_LE(whole, -12.0);
    // The opening is calm, the flight, tunnel and showdown drive.
    auto section = [&](const char* from, const char* to) { return lufs(power, frameOf(from), frameOf(to)); };
    double opening = section("scene0", "white-wash"), flight = section("land-fades-in", "grubnik-appears");
    double tunnel = section("tube-full", "tube-fades"), fight = section("walk-up", "leap");
    std::printf("opening %.1f, flight %.1f, tunnel %.1f, showdown %.1f LUFS\n", opening, flight, tunnel, fight);
    // Three units are 3 dB, so the opening must have less than about half the mean power of each
    // driving section.
    EXPECT_LT(opening, flight - 3);
    EXPECT_LT(opening, tunnel - 3);
    EXPECT_LT(opening, fight - 3);
}

TEST(Soundtrack, LoopsBackToTheRestartPositionAfterASilentEnd) {
    const Rendered& r = rendered();
    const ModuleFile& f = moduleFile();
    ASSERT_TRUE(f.parsed);
    const size_t seam = r.passFrames;
    ASSERT_GE(r.audio.size() / 2, seam + size_t(4 * RATE)) << "the song did not go on after its end";
    // From the production's last update to the seam the song is silent, so a
    // run that ends with the show never hears the restart.
    size_t end = frameOf(cueSheet().lastUpdate());
    // At least half a second has to lie between the last update and the seam, or the silence
    // measured next would rest on too short a stretch.
    ASSERT_LT(end + RATE / 2, seam);
    EXPECT_LT(rmsDb(r.audio, end, seam), -60.0);
    // After the seam the song plays what it played from the restart position.
    size_t restart = size_t(std::llround(songSeconds(f.module, f.module.restart) * RATE));
    size_t span = size_t(3 * RATE);
    double diff = 0, signal = 0;
    for (size_t i = 0; i < 2 * span; i++) {
        double a = r.audio[2 * restart + i], b = r.audio[2 * seam + i];
        diff += (a - b) * (a - b);
        signal += a * a;
    }
    double ratioDb = 10 * std::log10(diff / signal + 1e-20);
    std::printf("after the seam vs. the first pass from the restart position: %.1f dB\n", ratioDb);
    // The difference must hold less than a thousandth of the signal's energy. That leaves room for
    // small deviations, while a restart at the wrong order or shifted in time would fail.
    EXPECT_LT(ratioDb, -30.0);
}

// ---- The cue sheet ---------------------------------------------------------------------

TEST(CueSheet, ReadsRecordsAndRefusesMalformedOnes) {
    const std::string head = "fade-frames 61\npause-ms 1250\n";
    const std::string tail = "cue end 4 end 900\n";
    CueSheet sheet;
    std::string error;
    ASSERT_TRUE(parseCueSheet(head + "# comment\ncue a-1 0 start 0  # note\ncue b 1 p3+4 40\n" + tail, sheet, error))
        << error;
    // The offset is 61 fade frames of 2 ticks plus 1250 ms at 60 ticks a second: 122 + 75 = 197
    // ticks, or 3283.333 ms. Update 30 comes one second, or 60 ticks, later: 4283.333 ms and tick
    // 257.
    EXPECT_EQ(sheet.offsetTicks(), 197);
    EXPECT_NEAR(sheet.offsetMs(), 3283.333, 0.001);
    EXPECT_NEAR(sheet.ms(30), 4283.333, 0.001);
    EXPECT_EQ(sheet.tick(30), 257);
    ASSERT_EQ(sheet.cues.size(), 3u);
    EXPECT_EQ(sheet.cues[0].phase, CUE_EVENT_START);
    EXPECT_EQ(sheet.cues[1].scene, 1);
    EXPECT_EQ(sheet.cues[1].phase, 3);
    EXPECT_EQ(sheet.cues[1].after, 4);
    EXPECT_EQ(sheet.cues[1].update, 40);
    EXPECT_EQ(sheet.lastUpdate(), 900);
    ASSERT_TRUE(sheet.find("b"));
    EXPECT_FALSE(sheet.find("c"));

    struct Case {
        const char* what;
        std::string text;
    };
    // Apart from the offset entries and the last two, each text is valid but for one line. A pause
    // of 1255 ms would be 75.3 ticks, which has no whole tick to stand on.
    const Case cases[] = {
        {"no offset", "cue a 0 start 0\n" + tail},
        {"pause not whole ticks", "fade-frames 61\npause-ms 1255\n" + tail},
        {"offset twice", head + "fade-frames 61\n" + tail},
        {"unknown record", head + "tempo 150\n" + tail},
        {"missing field", head + "cue a 0 start\n" + tail},
        {"extra field", head + "cue a 0 start 0 1\n" + tail},
        {"scene 5", head + "cue a 5 start 0\n" + tail},
        {"negative update", head + "cue a 0 start -1\n" + tail},
        {"bad event", head + "cue a 0 phase1 0\n" + tail},
        {"bad offset after the event", head + "cue a 0 p1+x 0\n" + tail},
        {"bad name", head + "cue a_b 0 start 0\n" + tail},
        {"name twice", head + "cue end 0 start 0\n" + tail},
        {"out of order", head + "cue a 0 start 950\n" + tail},
        {"not ending on scene 4's end", head + "cue a 0 start 0\n"},
        {"no cues", head},
    };
    for (const Case& c : cases) {
        // Parsing goes into a copy of a good sheet with three cues, so the count afterwards shows
        // whether a refused text has touched the caller's sheet.
        CueSheet kept = sheet;
        error.clear();
        EXPECT_FALSE(parseCueSheet(c.text, kept, error)) << c.what;
        EXPECT_NE(error.find("line"), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(kept.cues.size(), 3u) << c.what << ": the sheet was changed";
    }
    CueSheet missing;
    EXPECT_EQ(loadCueSheet("/nonexistent-dir/cues.txt", missing), -1);
}

// The grid puts every anchor on a row start, changes no row by more than two
// ticks where anchors leave room, starts a bar on each anchor that asks for
// one, never makes a bar longer than 16 rows, and ends on the end tick.
TEST(CueSheet, GridPutsEveryAnchorOnARow) {
    struct Case {
        const char* what;
        std::vector<Anchor> anchors;
        int endTick;
    };
    const Case cases[] = {
        {"the production's offset, odd", {{197, true}, {243, false}, {733, false}, {1023, true}}, 1200},
        {"remainders 2, 4 and 6", {{130, false}, {260, false}, {398, true}}, 640},
        {"anchors closer than a row", {{8, false}, {10, true}, {14, false}, {14, true}}, 40},
        {"an anchor on the end", {{64, false}, {300, true}}, 300},
    };
    for (const Case& c : cases) {
        Grid g;
        std::vector<int> rows;
        ASSERT_TRUE(layGrid(c.anchors, c.endTick, g, rows)) << c.what;
        ASSERT_EQ(rows.size(), c.anchors.size()) << c.what;
        // Running sum of the row lengths: start[r] is the tick on which row r begins. The extra
        // last entry is the tick after the final row, so an anchor on the end has an entry to be
        // compared with too.
        std::vector<int> start(size_t(g.rows()) + 1, 0);
        for (int r = 0; r < g.rows(); r++) start[size_t(r + 1)] = start[size_t(r)] + g.ticks[size_t(r)];
        EXPECT_EQ(start.back(), c.endTick) << c.what;
        for (size_t i = 0; i < rows.size(); i++) {
            EXPECT_EQ(start[size_t(rows[i])], c.anchors[i].tick) << c.what << ", anchor " << i;
            bool barStart = std::find(g.bars.begin(), g.bars.end(), rows[i]) != g.bars.end();
            // An anchor on the end tick, such as 300 in the last case, maps to the index just past
            // the final row. No bar can start there, so the check leaves it out.
            if (c.anchors[i].newBar && rows[i] < g.rows()) {
                EXPECT_TRUE(barStart) << c.what << ", anchor " << i;
            }
        }
        int previous = 0;
        for (size_t i = 0; i < rows.size(); i++) {
            // Only gaps of at least two normal rows are held to the two-tick limit, because a
            // narrow one can force shorter or longer rows. The inner loop walks back from the
            // anchor's row to the anchor before it.
            if (c.anchors[i].tick - previous >= 2 * ROW_TICKS) {
                for (int r = rows[i] - 1; r >= 0 && start[size_t(r)] >= previous; r--) {
                    EXPECT_GE(g.ticks[size_t(r)], ROW_TICKS - 2) << c.what << ", row " << r;
                    EXPECT_LE(g.ticks[size_t(r)], ROW_TICKS + 2) << c.what << ", row " << r;
                }
            }
            previous = c.anchors[i].tick;
        }
        ASSERT_FALSE(g.bars.empty());
        EXPECT_EQ(g.bars[0], 0);
        for (size_t b = 0; b < g.bars.size(); b++) {
            int end = b + 1 < g.bars.size() ? g.bars[b + 1] : g.rows();
            EXPECT_GT(end, g.bars[b]) << c.what;
            EXPECT_LE(end - g.bars[b], ROWS_PER_BAR) << c.what;
        }
    }
    Grid g;
    std::vector<int> rows;
    // Anchors may share a tick, as the two at 14 above do, but must not go back in time.
    EXPECT_FALSE(layGrid({{100, false}, {90, false}}, 200, g, rows)) << "anchors out of order";
    EXPECT_FALSE(layGrid({{300, false}}, 200, g, rows)) << "an anchor past the end";
}

// The production's timeline from the capture tool's trace: per scene, the
// update (from 1) in which each phase was first reported, and the scene's
// update count.
struct Trace {
    std::vector<std::pair<int, int>> phases[5];  // (phase, update)
    int updates[5] = {};
    int total = 0;
    bool complete = false;

    int base(int scene) const {  // pass of the scene's first update
        int b = 0;
        // A scene's last update and the next scene's first fall in the same pass, so each scene
        // moves the count on by one less than its updates. With scenes of 100 and 50 updates,
        // scene 1 starts at pass 99 and scene 2 at 148.
        for (int s = 0; s < scene; s++) b += updates[s] - 1;
        return b;
    }
    // The pass of a cue's event, -1 when the trace has no such event.
    int passOf(const Cue& c) const {
        if (c.phase == CUE_EVENT_START) return base(c.scene);
        if (c.phase == CUE_EVENT_END) return updates[c.scene] ? base(c.scene) + updates[c.scene] - 1 : -1;
        for (const auto& p : phases[c.scene])
            if (p.first == c.phase) return base(c.scene) + p.second - 1 + c.after;
        // No cue has a negative update, as the parser refuses one, so an event missing from the
        // trace always shows up as a mismatch.
        return -1;
    }
};

Trace traceProduction() {
    Trace t;
    std::string cmd = "cd \"" OMBRIXAL_CONTENT_DIR "\" && \"" OMBRIXAL_BIN_DIR
                      "/ombrixal-capture\" --size 64x48 --trace 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return t;
    char line[256];
    while (std::fgets(line, sizeof line, p)) {
        unsigned scene, a, b;
        // The forms are told apart by how many fields were matched: a line with updates stops the
        // first pattern after one field and falls through to the next. The check on scene keeps a
        // number from the output from indexing past the five entries.
        if (std::sscanf(line, "scene %u phase %u update %u", &scene, &a, &b) == 3 && scene < 5)
            t.phases[scene].push_back({int(a), int(b)});
        else if (std::sscanf(line, "scene %u updates %u", &scene, &a) == 2 && scene < 5)
            t.updates[scene] = int(a);
        else if (std::sscanf(line, "total updates %u", &a) == 1)
            t.total = int(a);
    }
    // The exit status counts as well as the total line, so a capture that printed its figures and
    // then failed is not taken for a full run.
    t.complete = pclose(p) == 0 && t.total > 0;
    return t;
}

// The cue sheet is the production's timeline: each cue's update is where the
// real program (content and all) reports its event. Content that changes a
// path length or the kick moves the events and fails this test.
TEST(CueSheet, AgreesWithTheTraceOfTheProduction) {
    const CueSheet& sheet = cueSheet();
    ASSERT_FALSE(sheet.cues.empty());
    Trace t = traceProduction();
    ASSERT_TRUE(t.complete) << "the capture did not run the production to its end";
    for (int s = 0; s < 5; s++) EXPECT_GT(t.updates[s], 0) << "scene " << s << " did not finish";
    int sum = 0;
    for (int u : t.updates) sum += u;
    EXPECT_EQ(sum, t.total);
    for (const Cue& c : sheet.cues) EXPECT_EQ(c.update, t.passOf(c)) << "cue " << c.name;
    EXPECT_EQ(sheet.lastUpdate(), t.total - 5) << "the last cue is not the production's last update";
    EXPECT_EQ(sheet.fadeFrames, 61);
}

// The sheet counts the loading sequence's pause before scene 0 (and its
// update rate): a pause changed on one side only would move every cue.
static_assert((int)CUE_UPDATES_PER_SECOND == (int)UPDATES_PER_SECOND, "the cue sheet counts updates at another rate");
TEST(CueSheet, PauseIsTheLoadingSequences) {
    const CueSheet& sheet = cueSheet();
    EXPECT_EQ(sheet.pauseMs, LOADING_PAUSE_MS) << OMBRIXAL_CUE_SHEET;
}

// ---- Sync: onsets in the rendered music ------------------------------------------------

const int ONSET_WINDOW = 512, ONSET_HOP = 128;

// In-place radix-2 FFT of n = 2^k complex values (re, im).
void fft(std::vector<double>& re, std::vector<double>& im) {
    const size_t n = re.size();
    // Puts the input into bit-reversed order, with j counting upwards from the top bit: for n = 8,
    // index 1 trades with 4 and index 3 with 6. Swapping only when i < j keeps a pair from being
    // swapped back.
    for (size_t i = 1, j = 0; i < n; i++) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(re[i], re[j]), std::swap(im[i], im[j]);
    }
    // Joins transforms of half the length into ones of length len, doubling until the whole array
    // is one. Each pass needs the results of the one before, so the order is fixed.
    for (size_t len = 2; len <= n; len <<= 1) {
        double a = -2 * 3.14159265358979323846 / double(len);
        for (size_t i = 0; i < n; i += len) {
            for (size_t k = 0; k < len / 2; k++) {
                double wr = std::cos(a * double(k)), wi = std::sin(a * double(k));
                size_t u = i + k, v = i + k + len / 2;
                double xr = re[v] * wr - im[v] * wi, xi = re[v] * wi + im[v] * wr;
                re[v] = re[u] - xr, im[v] = im[u] - xi;
                re[u] += xr, im[u] += xi;
            }
        }
    }
}

// Spectral flux of the mono mix, one value per hop; hop k's window starts at
// frame k * ONSET_HOP.
std::vector<double> spectralFlux(const std::vector<float>& stereo, size_t frames) {
    const double pi = 3.14159265358979323846;
    std::vector<double> window(ONSET_WINDOW);
    for (int i = 0; i < ONSET_WINDOW; i++) window[size_t(i)] = 0.5 - 0.5 * std::cos(2 * pi * i / ONSET_WINDOW);
    std::vector<double> flux, last(ONSET_WINDOW / 2, 0.0), re(ONSET_WINDOW), im(ONSET_WINDOW);
    // Only whole windows are used, so fewer than 512 frames give an empty result, which the cue
    // test asserts against.
    for (size_t start = 0; start + ONSET_WINDOW <= frames; start += ONSET_HOP) {
        for (int i = 0; i < ONSET_WINDOW; i++) {
            size_t f = start + size_t(i);
            re[size_t(i)] = 0.5 * (stereo[2 * f] + stereo[2 * f + 1]) * window[size_t(i)];
            im[size_t(i)] = 0;
        }
        fft(re, im);
        double sum = 0;
        for (int b = 1; b < ONSET_WINDOW / 2; b++) {
            double mag = std::log1p(100 * std::sqrt(re[size_t(b)] * re[size_t(b)] + im[size_t(b)] * im[size_t(b)]));
            // Only rises count, so a decaying note adds nothing. In the first window last is all
            // zero, so everything that sounds there counts as a rise. Bin 0, the constant part of
            // the signal, is left out by the loop.
            sum += std::max(0.0, mag - last[size_t(b)]);
            last[size_t(b)] = mag;
        }
        flux.push_back(sum);
    }
    return flux;
}

// Hop 0 is dated 256 frames in, about 5.8 ms, and each further hop adds 2.9 ms.
double hopSeconds(size_t hop) { return (double(hop) * ONSET_HOP + ONSET_WINDOW / 2) / RATE; }

const std::vector<double>& flux() {
    static std::vector<double> f = spectralFlux(rendered().audio, rendered().passFrames);
    return f;
}

// Every cue has an onset within one update (33 ms) of its time, and it is the
// strongest onset within 150 ms around the cue: the accent is heard as the
// cue's own, not lost among the beats around it.
TEST(SoundtrackSync, AnOnsetLandsOnEveryCue) {
    const CueSheet& sheet = cueSheet();
    const std::vector<double>& f = flux();
    ASSERT_FALSE(f.empty());
    const double tolerance = 1000.0 / CUE_UPDATES_PER_SECOND;
    std::printf("%-18s %6s %9s %9s %7s\n", "cue", "update", "time s", "onset s", "err ms");
    for (const Cue& c : sheet.cues) {
        if (c.update == sheet.lastUpdate()) continue;  // the end is silence, checked below
        double t = sheet.ms(c.update) / 1000;
        // Searches about 52 hops to either side, starting no earlier than the first. The window is
        // much wider than the tolerance on purpose of the check: a stronger beat 100 ms away is
        // picked as best and fails the cue, even if the cue has a weaker onset of its own.
        size_t from = size_t(std::max(0.0, (t - 0.15) * RATE / ONSET_HOP));
        size_t to = std::min(f.size(), size_t((t + 0.15) * RATE / ONSET_HOP));
        size_t best = from;
        for (size_t k = from; k < to; k++)
            if (f[k] > f[best]) best = k;
        double found = hopSeconds(best), error = (found - t) * 1000;
        std::printf("%-18s %6d %9.3f %9.3f %7.1f\n", c.name.c_str(), c.update, t, found, error);
        EXPECT_LE(std::fabs(error), tolerance) << "cue " << c.name << " at " << t << " s";
    }
}

// The music ends with the show: over the last second before the production's
// last update the level only falls, nothing new starts, and it ends near
// silence.
TEST(SoundtrackSync, TheLastSecondDecaysIntoSilence) {
    const Rendered& r = rendered();
    const CueSheet& sheet = cueSheet();
    size_t end = frameOf(sheet.lastUpdate());
    ASSERT_GT(end, size_t(RATE));
    ASSERT_LE(end, r.passFrames);
    const size_t block = RATE / 10;
    std::vector<double> levels;
    for (size_t at = end - RATE; at + block <= end; at += block) levels.push_back(rmsDb(r.audio, at, at + block));
    std::printf("last second, 100 ms blocks (dB):");
    for (double level : levels) std::printf(" %.1f", level);
    std::printf("\n");
    // The first block is compared with the 100 ms just before the last second, so a rise right at
    // its start is caught too. Half a decibel of rise between neighbouring blocks is let through.
    double previous = rmsDb(r.audio, end - RATE - block, end - RATE);
    for (size_t i = 0; i < levels.size(); i++) {
        EXPECT_LE(levels[i], previous + 0.5) << "the level rises " << 1.0 - 0.1 * double(i) << " s before the end";
        previous = levels[i];
    }
    // After the loop previous holds the last of the ten blocks, the one that ends on the
    // production's last update.
    EXPECT_LT(previous, -45.0) << "the music is still sounding when the show ends";
    // No onset in the last second stands out against the flux of a decay.
    const std::vector<double>& f = flux();
    double strongest = 0, typical = 0;
    size_t first = (end - RATE) / ONSET_HOP, last = std::min(f.size(), end / ONSET_HOP);
    for (size_t k = first; k < last; k++) strongest = std::max(strongest, f[k]);
    const Cue* kick = sheet.find("kick");
    ASSERT_TRUE(kick);
    // The kick serves as the yardstick: the strongest flux within 10 hops, about 29 ms, of that
    // cue. Anything in the last second must stay below a fifth of it.
    size_t at = frameOf(kick->update) / ONSET_HOP;
    for (size_t k = at - 10; k < at + 10 && k < f.size(); k++) typical = std::max(typical, f[k]);
    EXPECT_LT(strongest, 0.2 * typical) << "something starts in the last second";
}

}  // namespace
