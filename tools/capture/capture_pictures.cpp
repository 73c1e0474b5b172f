#include "tools/capture/capture_pictures.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Hot loops over every pixel of every picture: built for AVX2 as well as the
// baseline, the better one chosen when the program starts. Not under
// ThreadSanitizer: the choosing runs before the sanitizer's runtime is set
// up and crashes the program at its start.
#if defined(__SANITIZE_THREAD__)
#define PIXEL_LOOP
#else
#define PIXEL_LOOP __attribute__((target_clones("avx2", "default")))
#endif

inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// A pixel's four bytes spread into two words of two 16-bit lanes each
// (bytes 0 and 2, bytes 1 and 3), room for sums of up to 257 pixels.
inline uint32_t evenBytes(uint32_t px) { return px & 0x00FF00FFu; }
inline uint32_t oddBytes(uint32_t px) { return (px >> 8) & 0x00FF00FFu; }

// Each output pixel the rounded mean of the F x F block it covers. The
// source rows run bottom first, as read back.
template <int F>
PIXEL_LOOP void filterBlocks(const uint8_t* src, int width, int height, uint8_t* dst) {
    const size_t srcRowBytes = (size_t)width * F * 4;
    const int srcHeight = height * F;
    const uint32_t area = F * F, half = area / 2;
    for (int y = 0; y < height; y++) {
        // Output row y (top first) covers rendered rows y*F..y*F+F-1 from the top.
        const uint8_t* top = src + (size_t)(srcHeight - 1 - y * F) * srcRowBytes;
        uint8_t* out = dst + (size_t)y * width * 4;
        for (int x = 0; x < width; x++) {
            uint32_t even = 0, odd = 0;
            for (int k = 0; k < F; k++)
                for (int j = 0; j < F; j++) {
                    uint32_t px = load32(top - (ptrdiff_t)k * srcRowBytes + ((size_t)x * F + j) * 4);
                    even += evenBytes(px);
                    odd += oddBytes(px);
                }
            uint32_t b = ((even & 0xFFFF) + half) / area, r = ((even >> 16) + half) / area;
            uint32_t g = ((odd & 0xFFFF) + half) / area, a = ((odd >> 16) + half) / area;
            uint32_t px = b | g << 8 | r << 16 | a << 24;
            memcpy(out + (size_t)x * 4, &px, 4);
        }
    }
}

}  // namespace

void filterDown(const uint8_t* src, int width, int height, int factor, uint8_t* dst) {
    const size_t rowBytes = (size_t)width * 4;
    switch (factor) {
    case 1:
        for (int y = 0; y < height; y++) memcpy(dst + y * rowBytes, src + (size_t)(height - 1 - y) * rowBytes, rowBytes);
        break;
    case 2: filterBlocks<2>(src, width, height, dst); break;
    case 3: filterBlocks<3>(src, width, height, dst); break;
    case 4: filterBlocks<4>(src, width, height, dst); break;
    }
}

namespace {

// BT.709 luma weights; the limited range puts 219 steps between black and
// white for Y' and 224 for the colour differences.
const double KR = 0.2126, KB = 0.0722, KG = 1.0 - KR - KB;
const double Y_SCALE = 219.0 / 255.0, C_SCALE = 224.0 / 255.0;

// Fixed-point weights: Y' from one pixel with 16 fraction bits, Cb and Cr
// from the sum of a 2 x 2 block with 18 (16 + the division by 4). The
// colour-difference weights of each sum to zero exactly, so greys have no
// colour.
int fixed(double v) { return (int)std::lround(v * 65536.0); }
const int Y_R = fixed(KR * Y_SCALE), Y_G = fixed(KG * Y_SCALE), Y_B = fixed(KB * Y_SCALE);
const int CB_R = fixed(-KR / (2 * (1 - KB)) * C_SCALE), CB_G = fixed(-KG / (2 * (1 - KB)) * C_SCALE),
          CB_B = -(CB_R + CB_G);
const int CR_G = fixed(-KG / (2 * (1 - KR)) * C_SCALE), CR_B = fixed(-KB / (2 * (1 - KR)) * C_SCALE),
          CR_R = -(CR_G + CR_B);
const int Y_OFFSET = (16 << 16) + (1 << 15);       // black level, and rounding
const int C_OFFSET = (128 << 18) + (1 << 17);      // no colour, and rounding

}  // namespace

PIXEL_LOOP void bgraToYuv420(const uint8_t* bgra, int width, int height, uint8_t* yuv) {
    uint8_t* lumaPlane = yuv;
    uint8_t* cbPlane = yuv + (size_t)width * height;
    uint8_t* crPlane = cbPlane + (size_t)(width / 2) * (height / 2);
    for (int y = 0; y < height; y++) {
        const uint8_t* row = bgra + (size_t)y * width * 4;
        uint8_t* out = lumaPlane + (size_t)y * width;
        for (int x = 0; x < width; x++) {
            uint32_t px = load32(row + (size_t)x * 4);
            int b = px & 0xFF, g = (px >> 8) & 0xFF, r = (px >> 16) & 0xFF;
            out[x] = (uint8_t)((Y_R * r + Y_G * g + Y_B * b + Y_OFFSET) >> 16);
        }
    }
    const size_t rowBytes = (size_t)width * 4;
    for (int y = 0; y < height / 2; y++) {
        const uint8_t* top = bgra + (size_t)y * 2 * rowBytes;
        const uint8_t* bottom = top + rowBytes;
        uint8_t* cb = cbPlane + (size_t)y * (width / 2);
        uint8_t* cr = crPlane + (size_t)y * (width / 2);
        for (int x = 0; x < width / 2; x++) {
            const size_t at = (size_t)x * 8;
            uint32_t even = evenBytes(load32(top + at)) + evenBytes(load32(top + at + 4)) +
                            evenBytes(load32(bottom + at)) + evenBytes(load32(bottom + at + 4));
            uint32_t odd = oddBytes(load32(top + at)) + oddBytes(load32(top + at + 4)) +
                           oddBytes(load32(bottom + at)) + oddBytes(load32(bottom + at + 4));
            int b = even & 0xFFFF, r = even >> 16, g = odd & 0xFFFF;
            cb[x] = (uint8_t)((CB_R * r + CB_G * g + CB_B * b + C_OFFSET) >> 18);
            cr[x] = (uint8_t)((CR_R * r + CR_G * g + CR_B * b + C_OFFSET) >> 18);
        }
    }
}

void PicturePipeline::start(int buffers) {
    pool.assign(buffers, std::vector<uint8_t>(renderBytes()));
    for (int i = buffers - 1; i >= 0; i--) freeBuffers.push_back(i);
    picture.resize((size_t)width * height * 4);
    if (video && video->takesYuv) converted.resize((size_t)width * height * 3 / 2);
    soundChunk.resize((size_t)soundPerPicture * 2);
    worker = std::thread([this] { run(); });
}

int PicturePipeline::acquire() {
    std::unique_lock<std::mutex> l(lock);
    changed.wait(l, [this] { return !freeBuffers.empty(); });
    int b = freeBuffers.back();
    freeBuffers.pop_back();
    return b;
}

void PicturePipeline::submit(const PictureJob& job) {
    std::lock_guard<std::mutex> l(lock);
    jobs.push_back(job);
    changed.notify_all();
}

bool PicturePipeline::finish() {
    if (worker.joinable()) {
        {
            std::lock_guard<std::mutex> l(lock);
            closing = true;
            changed.notify_all();
        }
        worker.join();
    }
    pool.clear();
    return !failed;
}

void PicturePipeline::run() {
    // Filtering, converting and feeding the encoder yield to the rendering,
    // as the encoder does.
    setpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid), ENCODER_NICENESS);
    while (true) {
        PictureJob job;
        {
            std::unique_lock<std::mutex> l(lock);
            changed.wait(l, [this] { return closing || !jobs.empty(); });
            if (jobs.empty()) return;
            job = jobs.front();
            jobs.pop_front();
        }
        if (!failed && !process(job)) failed = true;
        std::lock_guard<std::mutex> l(lock);
        freeBuffers.push_back(job.buffer);
        changed.notify_all();
    }
}

bool PicturePipeline::process(const PictureJob& job) {
    if (job.pngFrame == 0 && job.repeats == 0) return true;  // replaced within its 1/30 s
    filterDown(pool[job.buffer].data(), width, height, factor, picture.data());
    if (job.pngFrame > 0) {
        char path[4096];
        snprintf(path, sizeof path, "%s/frame-%06ld.png", framesDir.c_str(), job.pngFrame);
        if (!writePng(path, picture.data(), width, height)) {
            fprintf(stderr, "capture: cannot write %s: %s\n", path, strerror(errno));
            return false;
        }
    }
    const uint8_t* frame = picture.data();
    if (job.repeats > 0 && video->takesYuv) {
        bgraToYuv420(picture.data(), width, height, converted.data());
        frame = converted.data();
    }
    for (size_t r = 0; r < job.repeats; r++) {
        std::fill(soundChunk.begin(), soundChunk.end(), 0);
        if (sound) sound->render16(soundChunk.data(), soundPerPicture);
        if (!video->addSound(soundChunk.data(), soundPerPicture) || !video->addFrame(frame)) {
            fprintf(stderr, "capture: writing the video failed (ffmpeg stopped)\n");
            return false;
        }
    }
    return true;
}
