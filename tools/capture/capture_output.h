// Outputs of the capture tool: PNG pictures, WAV sound, and a video made by
// piping raw frames to ffmpeg and muxing the soundtrack in afterwards.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Writes tightly packed RGBA rows (top row first) as an 8-bit RGB PNG.
bool writePng(const char* path, const uint8_t* rgba, int width, int height);

// Writes 16-bit stereo PCM.
bool writeWav(const char* path, const int16_t* stereo, size_t frames, int rate);

// Video in two steps: raw RGBA frames into ffmpeg (lossless intermediate),
// then the finished picture and a WAV muxed into the requested file.
struct VideoWriter {
    FILE* pipe = nullptr;
    std::string intermediate;  // video-only file while frames arrive
    std::string output;
    int width = 0, height = 0;
    size_t frames = 0;

    // False (with a message) when ffmpeg is missing or cannot start.
    bool open(const char* outputPath, int width, int height, const char* tempDir);
    bool addFrame(const uint8_t* rgba);  // top row first
    // Muxes the soundtrack; wavPath may be null (silent video).
    bool finish(const char* wavPath);
    void abandon();
};

bool haveFfmpeg();
