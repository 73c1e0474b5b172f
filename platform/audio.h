// The audio output seam. audio_sdl.cpp supplies it on Linux with SDL2.
//
// A port supplies one output at a time that pulls stereo float frames
// (interleaved left, right, each in [-1, 1]) from a mix callback on a thread
// of its own:
//  - a sound device, when the system has one: the device's callback thread;
//    SDL's "dummy" and "disk" drivers are never taken for a device (the disk
//    driver writes a file),
//  - otherwise a silent output: a thread that calls the mix every period and
//    throws the frames away, at the real-time rate, so whatever the mix
//    advances keeps pace with the wall clock.
// A device that goes away while the output runs is replaced by the silent
// output at once, from where the device stopped, so the mix keeps its pace
// against the wall clock; a device that can be opened again later (the same
// one back, or a new default) takes over again, at the same mix rate. A
// device that stays open but takes the mix too slowly or not at all (a sound
// server with no sink to play to) is stood in for in the same way once it
// is a short while behind the clock: what it does not take is mixed and
// thrown away at the clock's pace, so when it plays again it plays from
// where the show is. The mix callback is never called on two threads at once.
// The mix callback runs only between platAudioStart and platAudioStop, never
// on the caller's thread, and never after platAudioStop has returned.
#pragma once

typedef void (*PlatAudioMixFn)(void* user, float* stereo, int frames);

enum PlatAudioKind {
    PLAT_AUDIO_CLOSED = 0,
    PLAT_AUDIO_DEVICE,  // an SDL audio device
    PLAT_AUDIO_SILENT,  // our own thread, no sound
};

// Opens the output at rate frames per second with periodFrames frames per
// mix. With allowDevice false, or when no real driver opens a device, the
// silent output is used. Closes an output already open first. The device may
// run at another rate: platAudioRate tells the one in use. False only when
// the arguments are unusable.
bool platAudioOpen(int rate, int periodFrames, PlatAudioMixFn mix, void* user, bool allowDevice);
// Starts pulling mixes, periodFrames at a time (the device is reopened when
// that differs from the size it was opened with). False when nothing is open.
bool platAudioStart(int periodFrames);
// Stops pulling; when it returns the mix callback is not running and will
// not run again until the next start. Harmless in any state.
void platAudioStop();
// Stops and closes the output, ending its thread. Harmless in any state.
void platAudioClose();
// A host without threads for the output (a browser page) mixes here, from its
// frame callback, until its output is fed far enough ahead. Nothing to do on
// a host whose output has its own thread.
void platAudioPump();
PlatAudioKind platAudioKind();
int platAudioRate();
// The SDL driver name of the device, "silent", or "" when closed.
const char* platAudioName();

// ---- Test hooks -------------------------------------------------------------

// Lets the named SDL driver count as a sound device even when it is one that
// is never taken otherwise ("disk", "dummy"), so tests have a device on a
// machine without sound; null: none.
void platAudioTestDriver(const char* name);
// true: the sound device goes away, as when it is unplugged: the device in
// use reports itself removed, and no device opens. false: devices open again.
void platAudioSetDeviceGone(bool gone);
// The share of its calls for which the sound device takes a mix: 1 (the
// default) all, 0.5 every other one (a device that plays at half the pace),
// 0 none (a device that stopped consuming but is still open).
void platAudioSetDevicePace(double pace);
