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
// The output thread runs from start to stop, whatever the output is:
//  - silent: it mixes one period, then sleeps until the wall-clock time that
//    the frames mixed so far stand for, so the mix advances at the real-time
//    rate. When it falls far behind (the process was stopped), it starts its
//    schedule anew instead of mixing the lost time back to back.
//  - a device: it watches it (SDL mixes on the device's own thread). A device
//    that goes away mid-show (a USB headset unplugged, the sound server
//    restarted) is reported stopped by SDL, which then never calls the mix
//    again. The watcher closes it and goes on as the silent output from
//    where the device stopped asking: the periods the device missed are mixed
//    at once, so the music keeps its place against the wall clock (and the
//    picture). Every RETAKE_INTERVAL it looks for a device again (the same
//    one back, or a new default) and hands the mix back to it, at the same
//    mix rate (SDL converts when the device runs at another).
//
// The functions below run on the caller's thread; while the output thread
// runs, only it touches the device and the fields it changes (kind, device,
// driver); the caller's stop joins it before touching them again.
#include "platform/audio.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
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

const std::chrono::milliseconds WATCH_INTERVAL(50);    // how often a device is checked
const std::chrono::milliseconds RETAKE_INTERVAL(1000); // how often a lost device is looked for

// The one output of the process (there is one sound device to share).
struct AudioOutput {
    std::atomic<PlatAudioKind> kind{PLAT_AUDIO_CLOSED};
    int rate = 0;            // frames per second in use
    int periodFrames = 0;    // frames per mix
    int requestedPeriod = 0; // what the caller asked for (SDL may differ)
    PlatAudioMixFn mix = nullptr;
    void* user = nullptr;
    bool running = false;    // between start and stop

    SDL_AudioDeviceID device = 0;
    char driver[32] = "";    // SDL driver of the device
    bool wasDevice = false;  // opened on a device: after losing it, look for one again
    // When the device last asked for a mix and for how many frames: where
    // the silent output takes over from.
    std::atomic<int64_t> lastCallNanos{0};
    std::atomic<int> lastCallFrames{0};
    int64_t startNanos = 0;  // when the output last started

    // The output thread. The thread object is never destroyed at exit with
    // the thread still running (that would abort): it lives on the heap.
    std::thread* thread = nullptr;
    std::mutex lock;         // guards quit
    std::condition_variable wake;
    bool quit = false;
};

AudioOutput audioOutput;

// Test hooks (audio.h).
const char* testDriver = nullptr;
std::atomic<bool> deviceGone{false};

int64_t nanosOf(SteadyClock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

void SDLCALL deviceCallback(void* userdata, Uint8* stream, int len) {
    int frames = len / (int)(2 * sizeof(float));
    if (deviceGone) {  // as SDL does for a removed device: no mix
        std::memset(stream, 0, (size_t)len);
        return;
    }
    audioOutput.lastCallNanos = nanosOf(SteadyClock::now());
    audioOutput.lastCallFrames = frames;
    if (audioOutput.mix)
        audioOutput.mix(audioOutput.user, (float*)stream, frames);
    else
        std::memset(stream, 0, (size_t)len);
}

bool isRealDriver(const char* name) {
    if (name && testDriver && std::strcmp(name, testDriver) == 0) return true;
    return name && name[0] && std::strcmp(name, "dummy") != 0 && std::strcmp(name, "disk") != 0;
}

// Opens the default device on the driver already initialised. With keepRate
// the device runs at exactly that rate as far as the mix can tell (SDL
// converts), for a mix already under way at it.
bool openDeviceOnDriver(int rate, int periodFrames, bool keepRate = false) {
    if (deviceGone) return false;
    SDL_AudioSpec want;
    SDL_AudioSpec have;
    SDL_zero(want);
    SDL_zero(have);
    want.freq = rate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = (Uint16)(periodFrames > 65535 ? 65535 : periodFrames);
    want.callback = deviceCallback;
    int allowed = SDL_AUDIO_ALLOW_SAMPLES_CHANGE | (keepRate ? 0 : SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, allowed);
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

bool openDevice(int rate, int periodFrames, bool keepRate = false) {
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
        if (openDeviceOnDriver(rate, periodFrames, keepRate)) {
            std::strncpy(audioOutput.driver, candidates[i], sizeof audioOutput.driver - 1);
            audioOutput.driver[sizeof audioOutput.driver - 1] = 0;
            return true;
        }
        SDL_AudioQuit();
    }
    return false;
}

bool deviceLost() {
    return deviceGone || SDL_GetAudioDeviceStatus(audioOutput.device) == SDL_AUDIO_STOPPED;
}

// The device went away: close it and tell when its next mix was due (when
// the output started, if it never asked for one).
SteadyClock::time_point dropDevice() {
    int64_t due = audioOutput.startNanos;
    int64_t last = audioOutput.lastCallNanos;
    if (last != 0) due = last + (int64_t)audioOutput.lastCallFrames * 1000000000LL / audioOutput.rate;
    SteadyClock::time_point resume = SteadyClock::time_point(std::chrono::nanoseconds(due));
    SDL_CloseAudioDevice(audioOutput.device);
    SDL_AudioQuit();
    audioOutput.device = 0;
    audioOutput.driver[0] = 0;
    audioOutput.kind = PLAT_AUDIO_SILENT;
    std::fprintf(stderr, "audio: the sound device went away; playing on silently\n");
    return resume;
}

// A device again, at the rate the mix runs at; true when one was taken up.
bool retakeDevice() {
    if (!openDevice(audioOutput.rate, audioOutput.requestedPeriod, true)) return false;
    audioOutput.lastCallNanos = 0;
    audioOutput.kind = PLAT_AUDIO_DEVICE;
    SDL_PauseAudioDevice(audioOutput.device, 0);
    std::fprintf(stderr, "audio: sound device back (%s)\n", audioOutput.driver);
    return true;
}

void outputThreadMain() {
    const int period = audioOutput.periodFrames;
    const int rate = audioOutput.rate;
    std::vector<float> buffer((size_t)period * 2);
    SteadyClock::time_point start = SteadyClock::now();
    SteadyClock::time_point nextRetake = start + RETAKE_INTERVAL;
    int64_t framesDone = 0;
    std::unique_lock<std::mutex> hold(audioOutput.lock);
    while (!audioOutput.quit) {
        if (audioOutput.kind == PLAT_AUDIO_DEVICE) {
            if (audioOutput.wake.wait_for(hold, WATCH_INTERVAL, [] { return audioOutput.quit; })) break;
            if (!deviceLost()) continue;
            start = dropDevice();
            framesDone = 0;
            nextRetake = SteadyClock::now() + RETAKE_INTERVAL;
            continue;
        }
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
        if (audioOutput.wasDevice && now >= nextRetake) {
            if (retakeDevice()) continue;
            nextRetake = SteadyClock::now() + RETAKE_INTERVAL;
        }
        audioOutput.wake.wait_until(hold, due, [] { return audioOutput.quit; });
    }
    hold.unlock();
    // SDL keeps per-thread data (its error text) for this thread, which SDL
    // did not create and so never cleans up: free it before the thread ends.
    SDL_TLSCleanup();
}

}  // namespace

bool platAudioOpen(int rate, int periodFrames, PlatAudioMixFn mix, void* user, bool allowDevice) {
    if (rate <= 0 || periodFrames <= 0 || !mix) return false;
    platAudioClose();
    audioOutput.mix = mix;
    audioOutput.user = user;
    if (allowDevice && openDevice(rate, periodFrames)) {
        audioOutput.kind = PLAT_AUDIO_DEVICE;
        audioOutput.wasDevice = true;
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
    }
    audioOutput.quit = false;
    audioOutput.lastCallNanos = 0;
    audioOutput.startNanos = nanosOf(SteadyClock::now());
    audioOutput.thread = new std::thread(outputThreadMain);
    audioOutput.running = true;
    return true;
}

void platAudioStop() {
    if (!audioOutput.running) return;
    if (audioOutput.thread) {
        {
            std::lock_guard<std::mutex> hold(audioOutput.lock);
            audioOutput.quit = true;
        }
        audioOutput.wake.notify_all();
        audioOutput.thread->join();
        delete audioOutput.thread;
        audioOutput.thread = nullptr;
    }
    if (audioOutput.kind == PLAT_AUDIO_DEVICE) SDL_PauseAudioDevice(audioOutput.device, 1);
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
    audioOutput.wasDevice = false;
    audioOutput.lastCallNanos = 0;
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

void platAudioTestDriver(const char* name) { testDriver = name; }

void platAudioSetDeviceGone(bool gone) { deviceGone = gone; }

// The output has its own thread here: nothing is mixed on the caller's.
void platAudioPump() {}
