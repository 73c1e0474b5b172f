// Sync of picture and sound in a live run: for each cue of the soundtrack's
// cue sheet (every scene start among them), the music's song position when
// the update of that cue ran, against the time the soundtrack puts the cue
// at. The difference is the drift between what is shown and what is heard
// (musicHeardSeconds: a sound device plays the mix a buffer later still).
//
// The live run feeds it the passes of the main loop as they happen (with
// the song position read right after each pass's first update) and the
// trace's phase changes; the cues are matched to the events they follow
// ("start", "end", "pN", "pN+K"), so an event that comes at another pass
// than the cue sheet says shows up as such.
#pragma once

#include <cstdio>
#include <vector>

#include "cues.h"

struct SyncReport {
    CueSheet sheet;
    bool haveSheet = false;

    // Parses the cue sheet the soundtrack was composed on (built into the
    // tool). False after saying why on stderr.
    bool open();

    // Called for every update, in order, with whether it ended its scene and
    // the song position in seconds just after it (-1 when nothing plays).
    void update(unsigned scene, bool finished, double musicSeconds);
    // Called when a scene reports entering a phase, during its update.
    void phase(unsigned scene, unsigned phase);

    // One line a cue, then the largest difference per scene, in all and at
    // the scene starts. True when every cue was reached and every scene
    // started at its update and within one update of its time.
    bool print(FILE* out, int width, int height) const;

    struct Event {
        int scene, phase;  // phase, or CUE_EVENT_START / CUE_EVENT_END
        unsigned pass;
    };
    std::vector<Event> events;
    std::vector<double> passMusicMs;  // song position after each pass's first update, ms
    unsigned passes = 0;
    bool lastFinished = false;
    std::vector<Event> pending;  // phases reported during the update now running

    // The pass at which a cue's event came (plus its K), -1 when it did not.
    long passOf(const Cue& cue) const;
};
