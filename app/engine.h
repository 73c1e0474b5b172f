// The production's fixed facts that tools making its pictures and sound
// outside the program (the capture tool, the tests) must agree with.
#pragma once

// The content, read from the working directory.
#define OMBRIXAL_TEXTURE_ARCHIVE "gltexture.mdf"
#define OMBRIXAL_OBJECT_ARCHIVE "globject.mdf"
#define OMBRIXAL_SOUNDTRACK "TARVO.XM"

enum {
    SOUNDTRACK_GAIN_PERCENT = 200,  // the music plays at twice libopenmpt's default gain
};
