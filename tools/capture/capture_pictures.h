// Pictures on their way from the render thread to the outputs.
//
// The render thread reads each finished picture back into a free buffer of a
// pool (bottom row first, at the render size) and hands it over as a job; a
// worker thread filters it down to the output size (supersampling: each
// N x N block of rendered pixels averaged into one, rounded to nearest) with
// the rows turned top first, writes it as a PNG frame when asked, converts
// it when the encoder takes Y'CbCr, and gives it to the video encoder once
// for every 1/30 s it stays on screen, each time after its 1600 sample
// frames of sound, so sound and pictures stay aligned to the sample.
// Reading back, filtering and encoding thus overlap with rendering the next
// pictures; the worker and the encoder run at the lowest priority, so they
// use the processor time the rendering leaves, and the render thread waits
// only when every buffer is in use.
//
// After a failure (a PNG or the encoder could not be written) the worker
// keeps taking jobs and drops them, so the render thread never waits for
// ever; `failed` tells it to stop. The render thread reads `failed` between
// its pictures without the lock, so it is an atomic.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "music/music.h"
#include "tools/capture/capture_output.h"

// Averages each factor x factor block of `src` (width * factor by height *
// factor BGRA pixels, bottom row first, as the GL reads them) into one pixel
// of `dst` (width by height, top row first), rounding to nearest; factor 1
// only turns the rows.
void filterDown(const uint8_t* src, int width, int height, int factor, uint8_t* dst);

// Converts a BGRA picture (top row first; even width and height) to planar
// Y'CbCr 4:2:0 in the BT.709 matrix, limited range (Y' 16..235, Cb and Cr
// 16..240), 8 bits, the form the web video is encoded in: the Y' plane, then
// the Cb and Cr planes at half width and height, each chroma sample from the
// mean of its 2 x 2 block (sited at the block's centre). Rounds to nearest.
void bgraToYuv420(const uint8_t* bgra, int width, int height, uint8_t* yuv);

struct PictureJob {
    int buffer;      // index into the pool
    long pngFrame;   // frame number to write as PNG, 0 for none
    size_t repeats;  // video pictures it fills (0 without video)
};

struct PicturePipeline {
    int width = 0, height = 0, factor = 1;  // output size; render size is factor times larger
    std::string framesDir;                  // PNG frames go here
    VideoEncoder* video = nullptr;          // null: no video
    MusicRenderer* sound = nullptr;         // the soundtrack for the video (may be silent: not open)
    int soundPerPicture = 0;                // sample frames per video picture

    std::vector<std::vector<uint8_t>> pool;  // read-back pictures, render size
    std::vector<int> freeBuffers;
    std::deque<PictureJob> jobs;
    std::mutex lock;
    std::condition_variable changed;
    std::thread worker;
    bool closing = false;
    std::atomic<bool> failed{false};  // set by the worker; read by the render thread
    std::vector<uint8_t> picture;  // the worker's filtered picture
    std::vector<uint8_t> converted;  // the same for the encoder, when it takes Y'CbCr
    std::vector<int16_t> soundChunk;

    void start(int buffers);
    // A free buffer of the pool to read a picture into; waits while all are busy.
    int acquire();
    void submit(const PictureJob& job);
    // Waits for every job to be done and stops the worker. False after a failure.
    bool finish();
    // Bytes of one read-back picture.
    size_t renderBytes() const { return (size_t)width * factor * height * factor * 4; }

    void run();
    bool process(const PictureJob& job);
};
