// The production's fixed facts that tools making its pictures and sound
// outside the program (the capture tool, the tests) must agree with.
#pragma once

// The content, read from the working directory.
#define OMBRIXAL_TEXTURE_ARCHIVE "gltexture.mdf"
#define OMBRIXAL_OBJECT_ARCHIVE "globject.mdf"
#define OMBRIXAL_SOUNDTRACK "TARVO.XM"

enum {
    SOUNDTRACK_GAIN_PERCENT = 200,  // the music plays at twice libopenmpt's default gain
    // Scene time advances in fixed steps of one update: 30 a second, so
    // framePeriod is 1000 / 30 ms (base/clock.h).
    UPDATES_PER_SECOND = 30,
    // The pause on the last, empty loading frame before scene 0 starts, in
    // milliseconds; the soundtrack's cue sheet (content/music/cues.txt)
    // counts it too.
    LOADING_PAUSE_MS = 1250,
};
