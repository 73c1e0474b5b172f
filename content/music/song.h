// Song: "Tarvo", the demo's soundtrack, composed into an XmModule on the
// production's cue sheet (cues.h).
//
// Speed 8 at 150 BPM: a tick is 1/60 s, two updates of the production, and a
// row of 8 ticks is four updates (133 ms). The grid is laid through every
// cue (score.h: layGrid), so each cue starts a row and gets its accent there;
// the cues that open a section start a bar too. 16 channels. The sections:
//   the planet      pads, bells and a sub bass out of silence; the caption,
//                   the camera backing away and the glow's approach each
//                   bring a voice in, a riser into the white wash;
//   the landing     the groove comes in as the land fades in, the main theme
//                   over the flight, the hop motif for the grubnik, a
//                   breakdown under the story, a fill into the tunnel;
//   the tunnel      a whole tone higher, rolling bass and the theme an octave
//                   up, a lift when the telephone speeds up, fading with the
//                   tube;
//   the hero        half-time drums and a slow theme in B-flat, stops and
//                   hits on the door, the steps and the intro;
//   the showdown    stabs for the title cards, the lamps' riser, the fight
//                   groove under the dialogue, a hit on every line, the leap
//                   and the kick;
//   the ending      the last line over pads that resolve to D and decay to
//                   silence on the production's last update; about a second
//                   of silence follows, then the song loops from its start.
#pragma once

#include "cues.h"
#include "xm_writer.h"

enum {
    SONG_CHANNELS = 16,
    SONG_RESTART_ORDER = 0,
    SONG_TEMPO = 8,   // ticks per row
    SONG_BPM = 150,   // a tick is 1/60 s
    SONG_TAIL_ROWS = 8,  // of silence after the production's last update
};

// Builds the whole module on the cue sheet. False (with a message on stderr)
// when the sheet lacks a cue the song needs, the cues leave a section too
// little room, or the score has a notation error.
bool buildSong(const CueSheet& cues, XmModule& module);
