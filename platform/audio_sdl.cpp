// Audio output on Linux: SDL2 audio, or our own silent thread.
//
// Supplies platform/audio.h:
//  - platAudioOpen: tries the real SDL audio drivers one by one (the one
//    named in SDL_AUDIODRIVER first, when it is a real one), each with
//    SDL_AudioInit and the default device; the first device that opens wins.
//    "dummy" and "disk" are skipped by name: they always "open", the first
//    plays nothing at the wrong pace, the second writes sdlaudio.raw into the
//    working directory. Without a device, the silent output is taken.
//    Back ends print their own diagnostics on standard error while SDL
//    probes them (libasound; sndio's ALSA back end prints "couldn't open
//    play stream" on a machine without a sound device): libasound gets a
//    silent error handler, and standard error points to /dev/null while a
//    driver is being tried (no other thread of ours writes there then).
//  - platAudioStart / platAudioStop: unpause and pause the device (SDL calls
//    the mix under the device lock, so a pause that returned means no mix is
//    running), or start and join the silent thread.
//  - platAudioClose: closes the device and shuts the driver down, ending the
//    device thread.
//
// The device is asked for stereo float frames at the requested rate and
// period; SDL converts to whatever the hardware takes, and may change the
// rate (platAudioRate tells) and the period (the mix is given any count).
//
// The silent thread mixes one period, then sleeps until the wall-clock time
// that the frames mixed so far stand for, so the mix advances at the
// real-time rate. When it falls far behind (the process was stopped), it
// starts its schedule anew instead of mixing the lost time back to back.
//
// All functions run on one thread (the caller's); the record below is only
// read by the output thread while it runs.
#include "platform/audio.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

typedef std::chrono::steady_clock SteadyClock;

// The one output of the process (there is one sound device to share).
struct AudioOutput {
    PlatAudioKind kind = PLAT_AUDIO_CLOSED;
    int rate = 0;            // frames per second in use
    int periodFrames = 0;    // frames per mix
    int requestedPeriod = 0; // what the caller asked for (SDL may differ)
    PlatAudioMixFn mix = nullptr;
    void* user = nullptr;
    bool running = false;    // between start and stop

    SDL_AudioDeviceID device = 0;
    char driver[32] = "";    // SDL driver of the device

    // Silent output. The thread object is never destroyed at exit with the
    // thread still running (that would abort): it lives on the heap.
    std::thread* thread = nullptr;
    std::mutex lock;         // guards quit
    std::condition_variable wake;
    bool quit = false;
};

AudioOutput audioOutput;

void SDLCALL deviceCallback(void* userdata, Uint8* stream, int len) {
    int frames = len / (int)(2 * sizeof(float));
    if (audioOutput.mix)
        audioOutput.mix(audioOutput.user, (float*)stream, frames);
    else
        std::memset(stream, 0, (size_t)len);
}

bool isRealDriver(const char* name) {
    return name && name[0] && std::strcmp(name, "dummy") != 0 && std::strcmp(name, "disk") != 0;
}

// Opens the default device on the driver already initialised.
bool openDeviceOnDriver(int rate, int periodFrames) {
    SDL_AudioSpec want;
    SDL_AudioSpec have;
    SDL_zero(want);
    SDL_zero(have);
    want.freq = rate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = (Uint16)(periodFrames > 65535 ? 65535 : periodFrames);
    want.callback = deviceCallback;
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(
        nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device == 0) return false;
    audioOutput.device = device;
    audioOutput.rate = have.freq;
    audioOutput.periodFrames = have.samples;
    audioOutput.requestedPeriod = periodFrames;
    return true;
}

void discardAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// libasound prints its own diagnostics on stderr while SDL probes it; on a
// machine without a sound card that is a page of noise about nothing. Load it
// first (SDL's later dlopen gets the same copy) and hand it a silent handler.
void quietAlsa() {
    static bool done;
    if (done) return;
    done = true;
    void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!lib) return;
    typedef void (*ErrorHandler)(const char*, int, const char*, int, const char*, ...);
    typedef int (*SetErrorHandler)(ErrorHandler);
    SetErrorHandler set = (SetErrorHandler)dlsym(lib, "snd_lib_error_set_handler");
    if (set) set(discardAlsaMessage);
}

// Standard error sent to /dev/null for the lifetime of the object.
struct QuietStderr {
    int saved = -1;  // the real standard error, or -1 when nothing was changed
    QuietStderr() {
        std::fflush(stderr);
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0) return;
        saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
        if (saved >= 0 && dup2(null, 2) < 0) {
            close(saved);
            saved = -1;
        }
        close(null);
    }
    ~QuietStderr() {
        if (saved < 0) return;
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
    }
};

bool openDevice(int rate, int periodFrames) {
    quietAlsa();
    const char* candidates[64];
    int count = 0;
    const char* wanted = std::getenv("SDL_AUDIODRIVER");
    int drivers = SDL_GetNumAudioDrivers();
    for (int i = 0; i < drivers && count < 63; i++) {
        const char* name = SDL_GetAudioDriver(i);
        if (!isRealDriver(name)) continue;
        if (wanted && std::strcmp(wanted, name) == 0)
            candidates[count++] = name;
    }
    for (int i = 0; i < drivers && count < 63; i++) {
        const char* name = SDL_GetAudioDriver(i);
        if (!isRealDriver(name)) continue;
        if (wanted && std::strcmp(wanted, name) == 0) continue;
        candidates[count++] = name;
    }
    for (int i = 0; i < count; i++) {
        QuietStderr quiet;
        if (SDL_AudioInit(candidates[i]) != 0) continue;
        if (openDeviceOnDriver(rate, periodFrames)) {
            std::strncpy(audioOutput.driver, candidates[i], sizeof audioOutput.driver - 1);
            audioOutput.driver[sizeof audioOutput.driver - 1] = 0;
            return true;
        }
        SDL_AudioQuit();
    }
    return false;
}

void silentThreadMain() {
    const int period = audioOutput.periodFrames;
    const int rate = audioOutput.rate;
    std::vector<float> buffer((size_t)period * 2);
    SteadyClock::time_point start = SteadyClock::now();
    int64_t framesDone = 0;
    std::unique_lock<std::mutex> hold(audioOutput.lock);
    while (!audioOutput.quit) {
        hold.unlock();
        audioOutput.mix(audioOutput.user, buffer.data(), period);
        hold.lock();
        framesDone += period;
        SteadyClock::time_point due = start + std::chrono::seconds(framesDone / rate) +
                                      std::chrono::nanoseconds(framesDone % rate * 1000000000LL / rate);
        SteadyClock::time_point now = SteadyClock::now();
        if (now - due > std::chrono::seconds(1)) {  // stopped for a while: no catching up
            start = now;
            framesDone = 0;
            continue;
        }
        audioOutput.wake.wait_until(hold, due, [] { return audioOutput.quit; });
    }
}

}  // namespace

bool platAudioOpen(int rate, int periodFrames, PlatAudioMixFn mix, void* user, bool allowDevice) {
    if (rate <= 0 || periodFrames <= 0 || !mix) return false;
    platAudioClose();
    audioOutput.mix = mix;
    audioOutput.user = user;
    if (allowDevice && openDevice(rate, periodFrames)) {
        audioOutput.kind = PLAT_AUDIO_DEVICE;
        return true;
    }
    audioOutput.kind = PLAT_AUDIO_SILENT;
    audioOutput.rate = rate;
    audioOutput.periodFrames = periodFrames;
    audioOutput.requestedPeriod = periodFrames;
    return true;
}

bool platAudioStart(int periodFrames) {
    if (audioOutput.kind == PLAT_AUDIO_CLOSED || periodFrames <= 0) return false;
    if (audioOutput.running) {
        if (periodFrames == audioOutput.requestedPeriod) return true;
        platAudioStop();
    }
    if (audioOutput.kind == PLAT_AUDIO_DEVICE) {
        if (periodFrames != audioOutput.requestedPeriod) {
            // The device was opened with another buffer size: reopen it.
            SDL_CloseAudioDevice(audioOutput.device);
            audioOutput.device = 0;
            if (!openDeviceOnDriver(audioOutput.rate, periodFrames)) {
                SDL_AudioQuit();
                audioOutput.driver[0] = 0;
                audioOutput.kind = PLAT_AUDIO_SILENT;  // lost the device: go on silently
            }
        }
    }
    if (audioOutput.kind == PLAT_AUDIO_DEVICE) {
        SDL_PauseAudioDevice(audioOutput.device, 0);
    } else {
        audioOutput.periodFrames = periodFrames;
        audioOutput.requestedPeriod = periodFrames;
        audioOutput.quit = false;
        audioOutput.thread = new std::thread(silentThreadMain);
    }
    audioOutput.running = true;
    return true;
}

void platAudioStop() {
    if (!audioOutput.running) return;
    if (audioOutput.kind == PLAT_AUDIO_DEVICE) {
        SDL_PauseAudioDevice(audioOutput.device, 1);
    } else if (audioOutput.thread) {
        {
            std::lock_guard<std::mutex> hold(audioOutput.lock);
            audioOutput.quit = true;
        }
        audioOutput.wake.notify_all();
        audioOutput.thread->join();
        delete audioOutput.thread;
        audioOutput.thread = nullptr;
    }
    audioOutput.running = false;
}

void platAudioClose() {
    platAudioStop();
    if (audioOutput.kind == PLAT_AUDIO_DEVICE) {
        SDL_CloseAudioDevice(audioOutput.device);
        SDL_AudioQuit();
    }
    audioOutput.device = 0;
    audioOutput.driver[0] = 0;
    audioOutput.kind = PLAT_AUDIO_CLOSED;
    audioOutput.rate = 0;
    audioOutput.periodFrames = 0;
    audioOutput.requestedPeriod = 0;
    audioOutput.mix = nullptr;
    audioOutput.user = nullptr;
}

PlatAudioKind platAudioKind() { return audioOutput.kind; }

int platAudioRate() { return audioOutput.rate; }

const char* platAudioName() {
    switch (audioOutput.kind) {
    case PLAT_AUDIO_DEVICE: return audioOutput.driver;
    case PLAT_AUDIO_SILENT: return "silent";
    default: return "";
    }
}
