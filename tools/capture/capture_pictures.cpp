#include "tools/capture/capture_pictures.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

void filterDown(const uint8_t* src, int width, int height, int factor, uint8_t* dst) {
    const size_t rowBytes = (size_t)width * 4;
    const size_t srcRowBytes = rowBytes * factor;
    const int srcHeight = height * factor;
    if (factor == 1) {
        for (int y = 0; y < height; y++) memcpy(dst + y * rowBytes, src + (size_t)(srcHeight - 1 - y) * srcRowBytes, rowBytes);
        return;
    }
    // Sum of a block -> its rounded mean, for every possible sum.
    const unsigned area = (unsigned)(factor * factor);
    std::vector<uint8_t> mean(area * 255 + 1);
    for (unsigned s = 0; s < mean.size(); s++) mean[s] = (uint8_t)((s + area / 2) / area);
    std::vector<uint16_t> sums(rowBytes);
    for (int y = 0; y < height; y++) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int k = 0; k < factor; k++) {
            // Output row y (top first) covers rendered rows y*factor..+factor-1 from the top.
            const uint8_t* row = src + (size_t)(srcHeight - 1 - (y * factor + k)) * srcRowBytes;
            for (int x = 0; x < width; x++) {
                const uint8_t* p = row + (size_t)x * factor * 4;
                uint16_t* s = &sums[(size_t)x * 4];
                for (int j = 0; j < factor; j++, p += 4) {
                    s[0] += p[0];
                    s[1] += p[1];
                    s[2] += p[2];
                    s[3] += p[3];
                }
            }
        }
        uint8_t* out = dst + (size_t)y * rowBytes;
        for (size_t i = 0; i < rowBytes; i++) out[i] = mean[sums[i]];
    }
}

void PicturePipeline::start(int buffers) {
    pool.assign(buffers, std::vector<uint8_t>(renderBytes()));
    for (int i = buffers - 1; i >= 0; i--) freeBuffers.push_back(i);
    picture.resize((size_t)width * height * 4);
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
    for (size_t r = 0; r < job.repeats; r++) {
        std::fill(soundChunk.begin(), soundChunk.end(), 0);
        if (sound) sound->render16(soundChunk.data(), soundPerPicture);
        if (!video->addSound(soundChunk.data(), soundPerPicture) || !video->addFrame(picture.data())) {
            fprintf(stderr, "capture: writing the video failed (ffmpeg stopped)\n");
            return false;
        }
    }
    return true;
}
