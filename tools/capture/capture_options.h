// Command line of the capture tool: the options, their defaults and their
// parsing. Bad values are refused with one line on stderr naming the option.
#pragma once

#include <cstdint>
#include <string>

#include "app/engine.h"

// Video presets: what --video writes.
enum VideoPreset {
    PRESET_WEB,      // H.264 High, yuv420p, CRF quality, AAC 256k, MP4 with the index in front
    PRESET_ARCHIVE,  // FFV1 level 3 (lossless) and FLAC in Matroska
};

enum {
    MAX_SUPERSAMPLE = 4,   // --supersample 1..4
    DEFAULT_CRF = 18,      // web preset quality when --crf is not given
    MAX_CRF = 51,          // H.264's range is 0..51 (0 lossless)
};

struct Options {
    std::string data = ".";
    int width = 640, height = 480;
    long from = 1, to = -1, every = 1;
    std::string framesDir, video, wav;
    std::string frameTimes;         // --realtime: every picture's time since the one before, and its graph
    double seconds = -1;
    bool trace = false, stats = false;
    int supersample = 1;            // pictures rendered N times larger each way, filtered down
    VideoPreset preset = PRESET_WEB;
    bool presetGiven = false;       // else chosen by the video's extension (.mkv: archive)
    int crf = -1;                   // -1: DEFAULT_CRF
    int fps = UPDATES_PER_SECOND;              // pictures per second of show time (48000 / fps whole)
    bool realtime = false;          // play live on the real clock instead (capture.cpp)
    bool checkGl = false;           // fail on the first GL error, naming where
    uint32_t rendererFlags = 0;     // WINDOW_ES2 with --renderer es2
};

void usage();
// False after printing the reason; the caller exits with 2. --help and
// --version print and exit with 0.
bool parseOptions(int argc, char** argv, Options& o);
