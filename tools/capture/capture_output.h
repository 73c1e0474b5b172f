// Outputs of the capture tool: PNG pictures, WAV sound, and a video encoded
// in one pass.
//
// Pixels everywhere here are 8-bit BGRA (the order the GL reads fastest;
// the fourth byte is ignored),
// rows tightly packed, top row first.
//
// The video: one ffmpeg process, started from an argument list (no shell),
// reads the raw pictures on its standard input (BGRA for the lossless
// archive; for the web preset already converted to Y'CbCr 4:2:0, which is
// what H.264 stores, so ffmpeg only encodes) and the soundtrack (16-bit
// stereo PCM at 48 kHz) from a named pipe in a private temporary folder, and
// encodes both with the preset's codecs straight into the final file. It
// writes "<output>.part" and the finished file is renamed over the output
// only when ffmpeg succeeded, so a failed capture never destroys an older
// file of the same name.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/engine.h"
#include "tools/capture/capture_options.h"

// Writes the pictures as an 8-bit RGB PNG.
bool writePng(const char* path, const uint8_t* bgra, int width, int height);

// Writes 16-bit stereo PCM.
bool writeWav(const char* path, const int16_t* stereo, size_t frames, int rate);

// Niceness of the encoder and of the thread that feeds it.
const int ENCODER_NICENESS = 19;

struct VideoEncoder {
    pid_t pid = -1;       // the ffmpeg process
    int videoFd = -1;     // its standard input
    int soundFd = -1;     // the named pipe, opened read-write so that opening never waits for ffmpeg
    std::string tempDir;  // holds the named pipe
    std::string output, partial;
    int width = 0, height = 0;
    bool takesYuv = false;   // pictures come as Y'CbCr 4:2:0 (bgraToYuv420), not BGRA
    size_t frames = 0;       // pictures written
    int pictureRate = UPDATES_PER_SECOND;// pictures per second, set before open
    size_t soundFrames = 0;  // sample frames written

    // False (with a message) when ffmpeg is missing or cannot start, or the
    // preset cannot take the size (H.264 in 4:2:0 needs even sizes).
    bool open(const char* outputPath, int width, int height, int rate, VideoPreset preset, int crf);
    // One picture: BGRA, or Y'CbCr 4:2:0 when takesYuv.
    bool addFrame(const uint8_t* picture);
    size_t frameBytes() const { return takesYuv ? (size_t)width * height * 3 / 2 : (size_t)width * height * 4; }
    bool addSound(const int16_t* stereo, size_t frames);
    // Ends both inputs, waits for ffmpeg and puts the file in place.
    bool finish();
    // Stops ffmpeg and removes what it wrote.
    void abandon();
};

bool haveFfmpeg();
