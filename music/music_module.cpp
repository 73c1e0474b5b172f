// The music's decoding path (see music_module.h).
#include "music/music_module.h"

#include "music/music.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const char XM_MAGIC[] = "Extended Module:";  // 16 characters at the start of an XM file
const int XM_MAGIC_LENGTH = 16;

uint32_t readLe32(const unsigned char* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

uint16_t readLe16(const unsigned char* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

// Walks an XM file of version 0x0104 and tells whether everything it
// declares lies inside the size bytes. Other versions are left to libopenmpt.
bool xmComplete(const unsigned char* data, size_t size) {
    if (size < 64) return false;
    if (readLe16(data + 58) != 0x0104) return true;
    uint64_t headerSize = readLe32(data + 60);
    if (headerSize < 20 || 60 + headerSize > size) return false;
    unsigned patterns = readLe16(data + 70);
    unsigned instruments = readLe16(data + 72);
    uint64_t pos = 60 + headerSize;
    for (unsigned p = 0; p < patterns; p++) {
        if (pos + 9 > size) return false;
        uint32_t patternHeader = readLe32(data + pos);
        uint16_t packedSize = readLe16(data + pos + 7);
        if (patternHeader < 9) return false;
        pos += patternHeader;
        pos += packedSize;
        if (pos > size) return false;
    }
    for (unsigned i = 0; i < instruments; i++) {
        if (pos + 29 > size) return false;
        uint32_t instrumentHeader = readLe32(data + pos);
        unsigned samples = readLe16(data + pos + 27);
        if (samples == 0) {
            if (instrumentHeader < 29) return false;
            pos += instrumentHeader;
            if (pos > size) return false;
            continue;
        }
        if (instrumentHeader < 33 || pos + 33 > size) return false;
        uint32_t sampleHeader = readLe32(data + pos + 29);
        if (sampleHeader < 40) sampleHeader = 40;
        pos += instrumentHeader;
        uint64_t sampleBytes = 0;
        for (unsigned s = 0; s < samples; s++) {
            if (pos + 40 > size) return false;
            sampleBytes += readLe32(data + pos);
            pos += sampleHeader;
        }
        pos += sampleBytes;
        if (pos > size) return false;
    }
    return true;
}

}  // namespace

void reportMusicFailure(const char* what, const char* fileName) {
    std::fprintf(stderr, "music: %s: %s\n", what, fileName ? fileName : "(null)");
}

const char* checkXmBytes(const unsigned char* data, size_t size) {
    if (size < (size_t)XM_MAGIC_LENGTH || std::memcmp(data, XM_MAGIC, XM_MAGIC_LENGTH) != 0) return "not an XM module";
    if (!xmComplete(data, size)) return "XM module truncated";
    return nullptr;
}

int readXmFile(const char* fileName, std::vector<unsigned char>& bytes) {
    bytes.clear();
    FILE* file = fileName ? std::fopen(fileName, "rb") : nullptr;
    if (!file) {
        reportMusicFailure("cannot read", fileName);
        return -1;
    }
    unsigned char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (readError) {
        bytes.clear();
        reportMusicFailure("cannot read", fileName);
        return -1;
    }
    if (const char* failure = checkXmBytes(bytes.data(), bytes.size())) {
        reportMusicFailure(failure, fileName);
        return 1;
    }
    return 0;
}

// Reads, checks and opens an XM file. 0 with *out set, -1 when the file
// cannot be read, 1 when it is not an accepted XM module; failures are
// reported once.
int openXmModule(const char* fileName, openmpt_module** out) {
    *out = nullptr;
    std::vector<unsigned char> bytes;
    int status = readXmFile(fileName, bytes);
    if (status != 0) return status;
    const openmpt_module_initial_ctl ctls[] = {
        {"dither", "0"},             // 16-bit output identical run to run
        {"seek.sync_samples", "1"},  // a seek restores the notes already sounding
        {nullptr, nullptr},
    };
    int error = 0;
    const char* errorMessage = nullptr;
    openmpt_module* module = openmpt_module_create_from_memory2(
        bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr, openmpt_error_func_ignore, nullptr,
        &error, &errorMessage, ctls);
    if (errorMessage) openmpt_free_string(errorMessage);
    if (!module) {
        reportMusicFailure("not an XM module", fileName);
        return 1;
    }
    const char* type = openmpt_module_get_metadata(module, "type");
    bool isXm = type && std::strcmp(type, "xm") == 0;
    if (type) openmpt_free_string(type);
    if (!isXm) {
        openmpt_module_destroy(module);
        reportMusicFailure("not an XM module", fileName);
        return 1;
    }
    *out = module;
    return 0;
}

void setModuleGain(openmpt_module* module, int percent) {
    double millibel = 2000.0 * std::log10((double)percent / 100.0);
    openmpt_module_set_render_param(module, OPENMPT_MODULE_RENDER_MASTERGAIN_MILLIBEL, (int32_t)std::lround(millibel));
}

// Starts the song of module from its beginning; loop continues at the
// module's restart position when the song ends, forever.
void startSong(openmpt_module* module, bool loop) {
    openmpt_module_set_repeat_count(module, loop ? -1 : 0);
    openmpt_module_set_position_seconds(module, 0.0);
}

// The decoding path: frames of float stereo, clamped. Returns the frames the
// song gave; the rest of out is zero.
int mixModule(openmpt_module* module, int rate, float* out, int frames) {
    int done = 0;
    while (done < frames) {
        size_t got = openmpt_module_read_interleaved_float_stereo(module, rate, (size_t)(frames - done),
                                                                  out + 2 * done);
        if (got == 0) break;
        done += (int)got;
    }
    for (int i = 0; i < 2 * done; i++) out[i] = std::min(1.0f, std::max(-1.0f, out[i]));
    std::memset(out + 2 * done, 0, sizeof(float) * 2 * (size_t)(frames - done));
    return done;
}

MusicCheck checkModule(const char* fileName) {
    openmpt_module* module = nullptr;
    int status = openXmModule(fileName, &module);
    if (module) openmpt_module_destroy(module);
    return status < 0 ? MUSIC_UNREADABLE : status > 0 ? MUSIC_DAMAGED : MUSIC_PLAYABLE;
}
