#include "tools/capture/capture_output.h"

#include <png.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

bool writePng(const char* path, const uint8_t* bgra, int width, int height) {
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    // Frames are an intermediate for editing, written once per update: fast
    // compression (a fifth of the default's time for about a fifth more bytes).
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);                          // rows carry BGRA; the file stores RGB
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < height; y++) png_write_row(png, const_cast<uint8_t*>(bgra + (size_t)y * width * 4));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return fclose(f) == 0;
}

static void put16(FILE* f, uint16_t v) {
    fputc(v & 0xFF, f);
    fputc(v >> 8, f);
}
static void put32(FILE* f, uint32_t v) {
    put16(f, v & 0xFFFF);
    put16(f, v >> 16);
}

bool writeWav(const char* path, const int16_t* stereo, size_t frames, int rate) {
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    uint32_t dataBytes = (uint32_t)(frames * 4);
    fwrite("RIFF", 1, 4, f);
    put32(f, 36 + dataBytes);
    fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 1);  // PCM
    put16(f, 2);
    put32(f, (uint32_t)rate);
    put32(f, (uint32_t)rate * 4);
    put16(f, 4);
    put16(f, 16);
    fwrite("data", 1, 4, f);
    put32(f, dataBytes);
    for (size_t i = 0; i < frames * 2; i++) put16(f, (uint16_t)stereo[i]);
    return fclose(f) == 0;
}

bool haveFfmpeg() { return system("command -v ffmpeg >/dev/null 2>&1") == 0; }

// The ffmpeg arguments after the two inputs, per preset.
static void presetArguments(std::vector<std::string>& a, VideoPreset preset, int crf) {
    if (preset == PRESET_WEB) {
        // The pictures come converted (BT.709, limited range) and are tagged
        // so, so players show the colours as rendered. x264's `veryfast`
        // analysis: B-frames, the macroblock tree and adaptive quantisation
        // make the file the size people get from x264 at that CRF (its
        // `ultrafast` spent 2 to 7 times the bits), and the capture stays
        // well ahead of writing frames and encoding them afterwards
        // (bench/capture_ways.sh). Trellis quantisation on top (a tenth more
        // encoding time, 2 % more bytes) buys back the 0.1 to 0.2 dB that
        // the colour conversion here loses to ffmpeg's against the RGB
        // pictures, so the video is no worse than that other way's.
        // CRF 0 is lossless, which the High profile cannot hold: x264 then
        // takes High 4:4:4 Predictive (ffmpeg asked for High would fail to
        // start its encoder, and then wait for ever on its other input).
        if (crf < 0) crf = DEFAULT_CRF;
        a.insert(a.end(), {"-c:v", "libx264", "-preset", "veryfast", "-x264-params", "chromaloc=1:trellis=1",
                           "-profile:v", crf == 0 ? "high444" : "high", "-crf", std::to_string(crf), "-pix_fmt",
                           "yuv420p", "-color_range", "tv", "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709", "-c:a", "aac",
                           "-b:a", "256k", "-movflags", "+faststart", "-f", "mp4"});
    } else {
        // Every picture a key frame, sliced with checksums: the usual archival form.
        a.insert(a.end(), {"-c:v", "ffv1", "-level", "3", "-g", "1", "-slices", "4", "-slicecrc", "1", "-c:a",
                           "flac", "-f", "matroska"});
    }
}

bool VideoEncoder::open(const char* outputPath, int w, int h, int rate, VideoPreset preset, int crf) {
    if (preset == PRESET_WEB && (w % 2 || h % 2)) {
        fprintf(stderr, "capture: the web preset needs an even width and height, not %dx%d\n", w, h);
        return false;
    }
    if (!haveFfmpeg()) {
        fprintf(stderr, "capture: ffmpeg is not installed: cannot write %s\n", outputPath);
        return false;
    }
    signal(SIGPIPE, SIG_IGN);  // a dead ffmpeg shows as a failed write, not a dead capture
    width = w;
    height = h;
    takesYuv = preset == PRESET_WEB;
    output = outputPath;
    partial = output + ".part";
    char tmpl[] = "/tmp/ombrixal-capture-XXXXXX";
    if (!mkdtemp(tmpl)) {
        fprintf(stderr, "capture: cannot make a temporary folder: %s\n", strerror(errno));
        return false;
    }
    tempDir = tmpl;
    std::string fifo = tempDir + "/sound.pcm";
    int in[2] = {-1, -1};
    if (mkfifo(fifo.c_str(), 0600) != 0 || (soundFd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) < 0 ||
        pipe2(in, O_CLOEXEC) != 0) {
        fprintf(stderr, "capture: cannot make the pipes to ffmpeg: %s\n", strerror(errno));
        if (in[0] >= 0) close(in[0]), close(in[1]);
        abandon();
        return false;
    }
    char size[32];
    snprintf(size, sizeof size, "%dx%d", w, h);
    // Both inputs are raw with their format given: no probing, which could
    // otherwise wait for more sound than the pictures so far have.
    std::vector<std::string> a = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-probesize", "32",
                                  "-analyzeduration", "0", "-f", "rawvideo", "-pix_fmt", takesYuv ? "yuv420p" : "bgr0", "-s", size,
                                  "-framerate", std::to_string(pictureRate), "-i", "pipe:0", "-probesize", "32", "-analyzeduration", "0",
                                  "-f", "s16le", "-ar", std::to_string(rate), "-ac", "2", "-thread_queue_size", "64",
                                  "-i", fifo, "-map", "0:v", "-map", "1:a"};
    presetArguments(a, preset, crf);
    a.insert(a.end(), {"-fflags", "+bitexact", "-flags:v", "+bitexact", "-flags:a", "+bitexact", "-map_metadata",
                       "-1", partial});
    std::vector<char*> argv;
    for (std::string& s : a) argv.push_back(&s[0]);
    argv.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
        // The encoder runs at the lowest priority: it takes the processor
        // time the rendering leaves (the renderer's waits) and catches up
        // from the pictures queued meanwhile.
        setpriority(PRIO_PROCESS, 0, ENCODER_NICENESS);
        dup2(in[0], 0);  // the only descriptor the child keeps besides stdout and stderr
        execvp("ffmpeg", argv.data());
        _exit(127);
    }
    close(in[0]);
    videoFd = in[1];
    // A picture per write where the system allows it, not 64 KiB.
    fcntl(videoFd, F_SETPIPE_SZ, (int)std::min<size_t>(frameBytes(), 1 << 20));
    if (pid < 0) {
        fprintf(stderr, "capture: cannot start ffmpeg: %s\n", strerror(errno));
        abandon();
        return false;
    }
    return true;
}

// False once the child has ended. A stopped child has not. The child is
// left unreaped (WNOWAIT), so finish() still gets its exit status.
static bool childAlive(pid_t child) {
    siginfo_t info;
    info.si_pid = 0;
    if (waitid(P_PID, (id_t)child, &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == EINTR;
    return info.si_pid == 0;
}

// Writes all bytes; a full named pipe is waited on while ffmpeg lives, for
// as long as it takes (ffmpeg may be stopped or starved of processor time).
// The pipe never reports a dead reader itself: we hold it open for reading
// too.
static bool writeAll(int fd, const void* data, size_t bytes, pid_t child) {
    const char* p = (const char*)data;
    while (bytes > 0) {
        ssize_t n = write(fd, p, bytes);
        if (n > 0) {
            p += n;
            bytes -= (size_t)n;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd pf = {fd, POLLOUT, 0};
            if (poll(&pf, 1, 500) == 0 && !childAlive(child)) return false;
        } else if (!(n < 0 && errno == EINTR)) {
            return false;
        }
    }
    return true;
}

bool VideoEncoder::addFrame(const uint8_t* picture) {
    if (videoFd < 0 || !writeAll(videoFd, picture, frameBytes(), pid)) return false;
    frames++;
    return true;
}

bool VideoEncoder::addSound(const int16_t* stereo, size_t count) {
    if (soundFd < 0 || !writeAll(soundFd, stereo, count * 4, pid)) return false;
    soundFrames += count;
    return true;
}

bool VideoEncoder::finish() {
    if (pid <= 0) return false;
    close(soundFd);
    close(videoFd);
    soundFd = videoFd = -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
    bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok) fprintf(stderr, "capture: ffmpeg failed while encoding %s\n", output.c_str());
    else if (rename(partial.c_str(), output.c_str()) != 0) {
        fprintf(stderr, "capture: cannot write %s: %s\n", output.c_str(), strerror(errno));
        ok = false;
    }
    abandon();  // removes the temporary folder, and the partial file after a failure
    return ok;
}

void VideoEncoder::abandon() {
    if (soundFd >= 0) close(soundFd);
    if (videoFd >= 0) close(videoFd);
    soundFd = videoFd = -1;
    if (pid > 0) {
        kill(pid, SIGKILL);  // its output is removed below; SIGTERM would wait for a blocked read
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
    }
    if (!partial.empty()) unlink(partial.c_str());
    if (!tempDir.empty()) {
        unlink((tempDir + "/sound.pcm").c_str());
        rmdir(tempDir.c_str());
        tempDir.clear();
    }
}
