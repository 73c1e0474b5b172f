// Cue sheet: the production's timeline as data, read by the soundtrack
// generator and checked against the capture tool's trace by the tests.
//
// Time base. The program starts its music, draws the loading caption's fade
// (fadeFrames frames of one update period each) and waits pauseMs; then
// scene 0 starts and updates run at 30 per second. An update number counts
// the main loop's passes from scene 0's first update (0). The pass that ends
// a scene also runs the next scene's first update, so scene s update k (from
// 1, as the trace counts) is pass base(s) + k - 1, with base(0) = 0 and
// base(s + 1) = base(s) + updates(s) - 1.
//
// Music time of update u: offsetMs() + u * 1000 / 30. At 150 BPM a tracker
// tick is 1/60 s, so an update is exactly two ticks and the offset is
// fadeFrames * 2 + pauseMs * 60 / 1000 ticks (197 for 61 frames and 1250 ms).
//
// File format, one record a line, '#' starts a comment, fields split by
// blanks:
//   fade-frames N         frames of the loading caption's fade
//   pause-ms N            the pause before scene 0 starts, a whole number of ticks
//   cue NAME SCENE EVENT UPDATE
//       NAME    letters, digits and '-', unique
//       SCENE   0..4
//       EVENT   the trace report the cue follows: "start" (the scene's
//               first update), "end" (the update that ends it), "pN" (the
//               update in which phase N was entered), "pN+K" (K updates
//               after it)
//       UPDATE  the update number (see above), not below the previous cue's
// The last cue is the production's last update: scene 4's "end".
#pragma once

#include <string>
#include <vector>

enum {
    CUE_UPDATES_PER_SECOND = 30,
    CUE_TICKS_PER_UPDATE = 2,  // at 150 BPM: 60 ticks a second
    CUE_EVENT_START = -1,      // Cue::phase for "start"
    CUE_EVENT_END = -2,        // Cue::phase for "end"
};

struct Cue {
    std::string name;
    int scene = 0;
    int phase = 0;   // phase number, CUE_EVENT_START or CUE_EVENT_END
    int after = 0;   // updates after the event (the K of "pN+K")
    int update = 0;  // update number from scene 0's first update
};

struct CueSheet {
    int fadeFrames = 0;
    int pauseMs = 0;
    std::vector<Cue> cues;  // in time order

    double offsetMs() const { return fadeFrames * 1000.0 / CUE_UPDATES_PER_SECOND + pauseMs; }
    int offsetTicks() const { return fadeFrames * CUE_TICKS_PER_UPDATE + pauseMs * 60 / 1000; }
    double ms(int update) const { return offsetMs() + update * 1000.0 / CUE_UPDATES_PER_SECOND; }
    int tick(int update) const { return offsetTicks() + update * CUE_TICKS_PER_UPDATE; }
    // The cue of that name, null when there is none.
    const Cue* find(const char* name) const;
    // The production's last update (the last cue's).
    int lastUpdate() const { return cues.empty() ? 0 : cues.back().update; }
};

// Reads a cue sheet from text. False, with `music: what failed: line N`
// added to error, on any malformed or out-of-order record.
bool parseCueSheet(const std::string& text, CueSheet& sheet, std::string& error);
// Reads the file. 0 on success, -1 when it cannot be opened, 1 when it is
// not a valid cue sheet; reports `music: what failed: file` once on stderr.
int loadCueSheet(const char* fileName, CueSheet& sheet);
