// The music's one decoding path, shared by the live player
// (music_player.cpp) and the offline renderer (music_render.cpp).
//
// Loading: the whole file is read into memory, checked (the text
// "Extended Module:" at the start; for the version 0x0104 layout, a walk over
// the header, the patterns, the instruments, their sample headers and sample
// data, each of which must be present in full), then handed to libopenmpt,
// which must report the type "xm". libopenmpt keeps its own copy of the data.
// Each module is created with dithering off, so 16-bit renders are the same
// run to run, with sample-synchronous seeking (a render that starts mid-song
// hears the notes already playing), and with libopenmpt's log silenced: failures are reported here,
// once, as `music: what failed: file`.
//
// Mixing: mixModule() is the one decoding path, shared by the live player and
// MusicRenderer: libopenmpt renders interleaved float stereo at the module's
// master gain, and the result is clamped to [-1, 1].
#pragma once

#include <cstddef>
#include <vector>

struct openmpt_module;

// The check alone, before libopenmpt sees the bytes: nullptr when they pass,
// else what failed ("not an XM module", "XM module truncated").
const char* checkXmBytes(const unsigned char* data, size_t size);
// Reads a file whole into bytes and checks it. 0 when it passes, -1 when the
// file cannot be read (bytes left empty), 1 when the check refused it;
// failures are reported once.
int readXmFile(const char* fileName, std::vector<unsigned char>& bytes);

// Reads, checks and opens an XM file. 0 with *out set, -1 when the file
// cannot be read, 1 when it is not an accepted XM module; failures are
// reported once.
int openXmModule(const char* fileName, openmpt_module** out);
// Master gain in percent of libopenmpt's default.
void setModuleGain(openmpt_module* module, int percent);
// Starts the song of module from its beginning; loop continues at the
// module's restart position when the song ends, forever.
void startSong(openmpt_module* module, bool loop);
// The decoding path: frames of float stereo, clamped. Returns the frames the
// song gave; the rest of out is zero.
int mixModule(openmpt_module* module, int rate, float* out, int frames);
// One line `music: what failed: file` on stderr.
void reportMusicFailure(const char* what, const char* fileName);
