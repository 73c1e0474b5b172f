// Song: "Tarvo", the demo's soundtrack, composed into an XmModule.
//
// 110 bars of 16 rows at speed 6 and 125 BPM (1.92 s a bar, 211.2 s in all),
// 16 channels, following the production:
//   bars   0..9    the planet: pads, bells and a sub bass out of silence,
//                  a riser into the glow's burst (about 19 s in);
//   bars  10..41   the landing site: the groove comes in under the credits,
//                  the main theme over the flight, a bouncing part for the
//                  grubnik's hops;
//   bars  42..63   the tunnel: a whole tone higher, rolling bass and the
//                  theme an octave up, fading with the tube;
//   bars  64..77   the hero: half-time drums and a slow theme in B-flat;
//   bars  78..101  the showdown: stabs for the title cards, a chromatic
//                  ostinato, the tense theme and the climax of the kick;
//   bars 102..109  the resolution, ending on the opening's first four bars,
//                  so the loop from the restart position (order 1, bar 4)
//                  joins exactly as the song's own bar 3 joins bar 4.
#pragma once

#include "xm_writer.h"

enum {
    SONG_BARS = 110,
    SONG_CHANNELS = 16,
    SONG_RESTART_ORDER = 1,
    SONG_TEMPO = 6,
    SONG_BPM = 125,
};

// Builds the whole module. False (with a message on stderr) when the score
// has a notation error.
bool buildSong(XmModule& module);
