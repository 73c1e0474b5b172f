#include "tools/capture/capture_output.h"

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

bool writePng(const char* path, const uint8_t* rgba, int width, int height) {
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
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_filler(png, 0, PNG_FILLER_AFTER);  // rows carry RGBA; the file stores RGB
    for (int y = 0; y < height; y++) png_write_row(png, const_cast<uint8_t*>(rgba + (size_t)y * width * 4));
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

// Single-quotes a path for the shell.
static std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

bool VideoWriter::open(const char* outputPath, int w, int h, const char* tempDir) {
    if (!haveFfmpeg()) {
        fprintf(stderr, "capture: ffmpeg is not installed: cannot write %s\n", outputPath);
        return false;
    }
    width = w;
    height = h;
    output = outputPath;
    intermediate = std::string(tempDir) + "/video.mkv";
    char size[32];
    snprintf(size, sizeof size, "%dx%d", w, h);
    // A lossless intermediate keeps every picture exact until the final encode.
    std::string cmd = "ffmpeg -loglevel error -y -f rawvideo -pix_fmt rgba -s " + std::string(size) +
                      " -r 30 -i pipe:0 -c:v ffv1 -threads 1 -fflags +bitexact -flags:v +bitexact " +
                      quoted(intermediate);
    pipe = popen(cmd.c_str(), "w");
    if (!pipe) {
        fprintf(stderr, "capture: cannot start ffmpeg\n");
        return false;
    }
    return true;
}

bool VideoWriter::addFrame(const uint8_t* rgba) {
    if (!pipe) return false;
    size_t bytes = (size_t)width * height * 4;
    if (fwrite(rgba, 1, bytes, pipe) != bytes) return false;
    frames++;
    return true;
}

bool VideoWriter::finish(const char* wavPath) {
    if (!pipe) return false;
    int status = pclose(pipe);
    pipe = nullptr;
    if (status != 0) {
        fprintf(stderr, "capture: ffmpeg failed while encoding the pictures\n");
        return false;
    }
    // Matroska keeps any codec; anything else gets H.264 and AAC.
    bool mkv = output.size() > 4 && strcasecmp(output.c_str() + output.size() - 4, ".mkv") == 0;
    std::string cmd = "ffmpeg -loglevel error -y -i " + quoted(intermediate);
    if (wavPath) cmd += " -i " + quoted(wavPath);
    cmd += mkv ? " -c:v ffv1" : " -c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p -threads 2";
    if (wavPath) cmd += mkv ? " -c:a flac" : " -c:a aac -b:a 192k";
    cmd += " -fflags +bitexact -flags:v +bitexact -flags:a +bitexact -map_metadata -1 ";
    if (!mkv) cmd += "-movflags +faststart ";
    cmd += quoted(output);
    int r = system(cmd.c_str());
    unlink(intermediate.c_str());
    if (r != 0) {
        fprintf(stderr, "capture: ffmpeg could not write %s\n", output.c_str());
        return false;
    }
    return true;
}

void VideoWriter::abandon() {
    if (pipe) pclose(pipe);
    pipe = nullptr;
    if (!intermediate.empty()) unlink(intermediate.c_str());
}
