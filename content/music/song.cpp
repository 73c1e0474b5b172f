// Song: the sections of "Tarvo" and the song built on the cue sheet (see
// song.h for the form, song_plan.h for the parts).
//
// Each section is written from the cue that opens it to the cue that opens
// the next; its last bar is as long as the cues leave it (a bar cut short
// carries a fill). Accents: a hit on every cue, on the row the grid put it.
#include "song_plan.h"

#include <cstdio>

namespace {

// Covers the song from row 0 to the white wash. The chords are laid before the parts, since pads()
// and the pluck loop read them, and each bell line is written before its echo.
void planet(Score& s, const Cues& cue) {
    int start = cue.row("scene0"), wash = cue.row("white-wash");
    int b0 = cue.bar("scene0"), bWash = cue.bar("white-wash");

    // Under the loading caption: D minor out of silence.
    progression(s, 0, start, {"Dm9"});
    // Bars count from 0, so b0 is also the number of bars under the caption. Without a release the
    // last chord rings on until the next pad bank takes over.
    pads(s, PAD, 44, 0, b0, false);
    melody(s, CH_BASS, SUB, 0, "D2:16", 0, start);
    // "~:8" writes nothing and puts the first bell 8 rows in. The echo below repeats its volume 56
    // at 25, 3 rows later.
    melody(s, CH_BELL, BELL, 0, "~:8 A5:4@56 E5:4@48", 0, start);
    echo(s, CH_BELL, CH_ECHO, 3, 45, 0, start, false);

    // The band opens: the chord moves, a bell strikes; the caption types on
    // a higher bell.
    progression(s, start, wash, {"Bbmaj7", "Fmaj7", "Csus2", "Dm9", "A7sus4", "A7"});
    pads(s, PAD, 44, b0, bWash - b0, false);
    // The single-token D2 above runs out before melody() can key it off, so it still sounds here
    // and the first glide has a note to bend.
    melody(s, CH_BASS, SUB, start, ">Bb1:16 >F1:16 >C2:16 >D2:16 >A1:32", 0, wash);
    hit(s, start, CH_BELL, BELL, 60, 74);
    hit(s, start, CH_PERC, TOM, 40, 38);
    int caption = cue.row("caption");
    melody(s, CH_BELL, BELL, caption, "A5:4@62 F5:6@44 E5:2@38 D5:8@44 | ~:8 E5:4@46 C5:4@40 | "
                                      "A5:6@50 G5:2@38 E5:8@44 | ~:8 D5:4@46 G5:4@42", 0, cue.row("glow-approaches"));
    // Reads the bell channel from the section's first row, so it takes in more than the caption
    // tune; it must follow every bell written in that range.
    echo(s, CH_BELL, CH_ECHO, 3, 45, start, cue.row("glow-approaches"), false);

    // The glow comes: the plucks start with it, a riser into the burst.
    int glow = cue.row("glow-approaches");
    crash(s, glow, 40);
    hit(s, glow, CH_BELL, BELL, 64, 81);
    for (int r = glow; r < wash; r += 2) {  // chord tones 0 1 2 1, growing louder
        static const int tone[4] = {0, 1, 2, 1};
        if (s.chordAt[size_t(r)] < 0) continue;
        const ChordShape& c = s.shapes[s.chordAt[size_t(r)]];
        // At r = glow + 6 the index is 3, which picks chord tone 1, and the next step starts again
        // at tone 0.
        int note = 60 + c.root + c.intervals[tone[((r - glow) / 2) % 4]];
        // The volume climbs from 36 towards 52, reaching 44 halfway. arpeggio() takes one volume
        // for a whole line, so this ramp needs its own loop.
        s.note(r, CH_ARP, note, PLUCK, 36 + 16 * (r - glow) / (wash - glow));
    }
    riserInto(s, wash);
    drums(s, CH_KICK, KICK, bWash - 2, 1, "o...o...x...x...");
    // The last bar may be cut short, so the roll is given its real number of rows.
    rollInto(s, wash, s.barRows(bWash - 1), 16, 50);
}

// Eight bars of exactly 16 rows, 128 in all. The '|' marks are skipped by melody(), so a changed
// length shifts every note after it against the chords.
const char* const THEME =
    "D5:3 E5:3 F5:2 A5:4 F5:2 E5:2 | D5:3 C5:3 D5:2 F5:6 r:2 | C5:3 D5:3 F5:2 A5:4 G5:2 F5:2 | "
    "E5:6 D5:2 C5:4 G4:4 | D5:3 E5:3 F5:2 A5:4 C6:2 A5:2 | Bb5:3 A5:3 F5:2 D5:6 F5:2 | "
    "G5:4 F5:2 E5:2 D5:4 Bb4:4 | C#5:6 E5:2 A5:6 r:2";
// Also 128 rows. The first three bars repeat the theme, then the line climbs to E6 and comes to
// rest on D5.
const char* const THEME_ANSWER =
    "D5:3 E5:3 F5:2 A5:4 F5:2 E5:2 | D5:3 C5:3 D5:2 F5:6 r:2 | C5:3 D5:3 F5:2 A5:4 G5:2 F5:2 | "
    "E5:4 G5:4 C6:4 E6:4 | D6:6 C6:2 A5:4 F5:4 | D6:3 C6:3 Bb5:2 A5:4 F5:4 | "
    "E5:3 F5:3 G5:2 E5:4 C#5:4 | D5:12 r:4";
// Four bars, 64 rows, which landing() counts on when it places the second pass. The notes of 2
// rows sound for one, the notes of 4 for two.
const char* const HOPS =
    "G5:2' r:2 D6:2' r:2 Bb5:2' G5:2' r:4 | A5:2' r:2 F5:2' r:2 D5:2' F5:2' A5:4' | "
    "Bb5:2' r:2 F5:2' r:2 D6:2' C6:2' Bb5:4' | C#6:2' r:2 A5:2' r:2 E5:2' G5:2' A5:4'";

void landing(Score& s, const Cues& cue) {
    // The burst, then black under the first credits page.
    int wash = cue.row("white-wash"), scene1 = cue.row("scene1"), land = cue.row("land-fades-in");
    int bScene1 = cue.bar("scene1"), bLand = cue.bar("land-fades-in");
    progression(s, wash, scene1, {"Dm"});
    accent(s, wash);
    // The progression above has to come first: chordHit() marks the score failed on a row without
    // a chord.
    chordHit(s, STAB, 64, wash);
    melody(s, CH_BASS, BASS, wash, "D2:8 r:4", 0, scene1);
    progression(s, scene1, land, {"Dm", "Bb"});
    hit(s, scene1, CH_KICK, KICK, 64);
    hit(s, scene1, CH_PERC, TOM, 56, 38);
    crash(s, scene1, 44);
    pads(s, PAD, 44, bScene1, bLand - bScene1, false);
    bass(s, CH_BASS, BASS, bScene1, bLand - bScene1, "R.......R.......");
    drums(s, CH_KICK, KICK, bScene1, 1, "X.......x.......");
    drums(s, CH_HAT, HAT, bScene1, 1, "..,...,...,...,.");
    // Subtracting the length of the bar before gives that bar's first row, whatever the cues have
    // left of it.
    tomFill(s, land - s.barRows(bLand - 1), "D3:1@40 A2:1@46 E2:1@52 D2:1@58");

    // The land fades in: the groove, then the theme and its answer over the
    // flight, a fill into the grubnik's part.
    int grub = cue.row("grubnik-appears");
    int bGrub = cue.bar("grubnik-appears");
    const int themeBars = 16;  // the theme and its answer end on the last whole bar
    // n leaves out the last bar, which the cue may cut short. With 21 bars between the cues n is
    // 20 and the groove gets 4 bars ahead of the 16 of theme.
    int b = bLand, n = bGrub - bLand - 1, groove = n - themeBars;
    // The groove's parts are laid as two opening bars plus groove - 2 more, so fewer than 2 would
    // give a negative count.
    if (groove < 2) {
        std::fprintf(stderr, "music: the flight has %d whole bars, the score needs %d\n", n, themeBars + 2);
        s.failed = true;
        // The rest of the section stays unwritten, which does no harm because buildSong() refuses
        // a failed score.
        return;
    }
    int bTheme = b + groove;
    cycle(s, b, bTheme, {"Dm", "Bb", "F", "C"});
    progression(s, s.barRow(bTheme), s.barRow(bTheme + 8), {"Dm", "Bb", "F", "C", "Dm", "Bb", "Gm", "A"});
    progression(s, s.barRow(bTheme + 8), grub, {"Dm", "Bb", "F", "C", "Dm", "Bb", "A7", "Dm", "Gm"});
    accent(s, land);
    drums(s, CH_KICK, KICK, b, n, "X...X...X...X...");
    drums(s, CH_HAT, HAT, b, 2, "..x...x...x...x.");
    drums(s, CH_HAT, HAT, b + 2, groove - 2, ",.x,,.x,,.x,,.x,");
    // Two bars without snare open the groove; starting at b + 2 with n - 2 bars ends the line just
    // before the last bar.
    drums(s, CH_SNARE, SNARE, b + 2, n - 2, "....X.......X...");
    bass(s, CH_BASS, BASS, b, 2, "R.....R.R.....R.");
    // Lower case gives the passing roots volume 44 against 64 for the upper case, which sets the
    // accents of the line.
    bass(s, CH_BASS, BASS, b + 2, n - 2, "r.Ro..R.r.Ro..R.");
    pads(s, PAD, 48, b, n, false);
    arpeggio(s, CH_ARP, PLUCK, b, groove, ARP_EIGHTHS, 44);
    // Must follow the snare line: the pickup fills rows 12 to 15 of the bar and replaces the full
    // hit at row 12 with a soft one, so the volume can rise from 30 to 56.
    melody(s, CH_SNARE, SNARE, s.barRow(bTheme - 1, 12), "D4:1@30 D4:1@38 D4:1@46 D4:1@56");
    crash(s, s.barRow(bTheme));
    crash(s, s.barRow(bTheme + 8));
    drums(s, CH_HAT, HAT, bTheme, themeBars, ",,x,,,x,,,x,,,x,");
    // Shares the channel with the closed hats and is written after them, so its hit replaces
    // theirs. The string spans two bars, so the open hat comes once in every second bar.
    drums(s, CH_HAT, OPEN_HAT, bTheme, themeBars, "..............................x.");
    arpeggio(s, CH_ARP, PLUCK, bTheme, 8, ARP_EIGHTHS, 30);
    arpeggio(s, CH_ARP, PLUCK, bTheme + 8, 8, ARP_SIXTEENTHS, 30);
    // Theme and answer fill 8 bars each, matching themeBars; changing the length of either text
    // means changing these counts too.
    leadLine(s, bTheme, 8, THEME);
    leadLine(s, bTheme + 8, 8, THEME_ANSWER);
    tomFill(s, s.barRow(bTheme + 7, 12), "D3:1@50 A2:1@54 E2:1@58 D2:1@62");
    // The cut-short last bar: kicks and a roll into the grubnik.
    drums(s, CH_KICK, KICK, bGrub - 1, 1, "X...X...X...X...");
    bass(s, CH_BASS, BASS, bGrub - 1, 1, "R.R.R.R.R.R.R.R.");
    rollInto(s, grub, s.barRows(bGrub - 1), 14, 52);

    // The grubnik comes into view: half-time, the bass bounces.
    int hop = cue.row("first-hop"), story = cue.row("story"), scene2 = cue.row("scene2");
    int bHop = cue.bar("first-hop"), bStory = cue.bar("story"), bScene2 = cue.bar("scene2");
    progression(s, grub, hop, {"Gm", "Dm", "Bb", "A"});
    accent(s, grub, 56);
    drums(s, CH_KICK, KICK, bGrub, bHop - bGrub - 1, "X.....X...X.....");
    // Kick and snare stop a bar early and leave the last bar to the tom fill and the hats.
    drums(s, CH_SNARE, SNARE, bGrub, bHop - bGrub - 1, "....x.......x...");
    drums(s, CH_HAT, HAT, bGrub, bHop - bGrub, "o.,.o.,.o.,.o.,.");
    // Each '-' silences the note 2 rows after it was struck, and these gaps make the line bounce
    // between root and octave.
    bass(s, CH_BASS, BASS, bGrub, bHop - bGrub, "R.-.O.-.R.-.O.-.");
    pads(s, PAD, 48, bGrub, bHop - bGrub, false);
    // Fills rows 14 and 15 of each bar except the last, which has the longer fill below.
    for (int bar = bGrub; bar < bHop - 1; bar++) tomFill(s, s.barRow(bar, 14), "A2:1@44 E2:1@50");
    tomFill(s, hop - s.barRows(bHop - 1), "D3:1@44 D3:1@48 A2:1@52 A2:1@56 E2:1@60");

    // It hops: the hop motif; the story types over it.
    for (int from : {hop, story}) {
        int to = from == hop ? story : scene2;
        int bFrom = from == hop ? bHop : bStory, bTo = from == hop ? bStory : bScene2;
        accent(s, from, from == hop ? 52 : 60);
        progression(s, from, to, {"Gm", "Dm", "Bb", "A", "Gm", "Dm", "Bb", "A", "A"});
        drums(s, CH_KICK, KICK, bFrom, bTo - bFrom - 1, "X.....X...X.....");
        drums(s, CH_SNARE, SNARE, bFrom, bTo - bFrom - 1, "....x.......x...");
        drums(s, CH_HAT, HAT, bFrom, bTo - bFrom, "o.,.o.,.o.,.o.,.");
        bass(s, CH_BASS, BASS, bFrom, bTo - bFrom, "R.-.O.-.R.-.O.-.");
        pads(s, PAD, 48, bFrom, bTo - bFrom, false);
        melody(s, CH_BELL, PLUCK, from, HOPS, 0, to);
        // HOPS lasts 64 rows, so the second pass starts where the first ends. In a stretch of 100
        // rows it plays 36 rows and is then cut.
        if (to - from > 4 * ROWS_PER_BAR) melody(s, CH_BELL, PLUCK, from + 4 * ROWS_PER_BAR, HOPS, 0, to);
        // Comes after both passes so that it copies both; the cut keeps the echo from sounding
        // into the next cue.
        echo(s, CH_BELL, CH_ECHO, 3, 45, from, to, true);
    }
    // The loop leaves the bar before the story without kick and snare, and this fill takes their
    // place.
    tomFill(s, story - s.barRows(bStory - 1), "A2:1@44 A2:1@48 E2:1@52 E2:1@56");
    // Into the tunnel.
    riserInto(s, scene2, 56);
    // Fills the last bar, which the loop left without kicks.
    drums(s, CH_KICK, KICK, bScene2 - 1, 1, "X...X...X...X...");
    rollInto(s, scene2, s.barRows(bScene2 - 1), 12, 52);
}

// Twelve bars of 16 rows, 192 in all, the number that themeBars stands for in tunnel().
const char* const TUNNEL_THEME =
    "E5:3 F#5:3 G5:2 B5:4 G5:2 F#5:2 | E5:3 D5:3 E5:2 G5:6 r:2 | D5:3 E5:3 G5:2 B5:4 A5:2 G5:2 | "
    "F#5:6 E5:2 D5:4 A4:4 | E5:3 F#5:3 G5:2 B5:4 D6:2 B5:2 | C6:3 B5:3 G5:2 E5:6 G5:2 | "
    "D6:4 B5:2 G5:2 D6:4 E6:4 | F#6:8 E6:4 D6:4 | "
    "E6:6 D6:2 B5:4 G5:4 | E6:4 G6:4 E6:4 C6:4 | D6:6 A5:2 F#5:4 A5:4 | D#6:8 B5:4 F#5:4";

void tunnel(Score& s, const Cues& cue) {
    int scene2 = cue.row("scene2"), full = cue.row("tube-full"), faster = cue.row("phone-faster");
    int fades = cue.row("tube-fades"), scene3 = cue.row("scene3");
    int b0 = cue.bar("scene2"), bFull = cue.bar("tube-full"), bFaster = cue.bar("phone-faster");
    int bFades = cue.bar("tube-fades"), bScene3 = cue.bar("scene3");

    // The tube fades in: the drive starts.
    progression(s, scene2, full, {"Em9", "Em9"});
    accent(s, scene2);
    drums(s, CH_KICK, KICK, b0, bFull - b0, "X...X...X...X...");
    drums(s, CH_HAT, HAT, b0, bFull - b0, "o,x,o,x,o,x,o,x,");
    // The bass rests on the first row of every four, exactly where the kick strikes, and plays the
    // three rows between.
    bass(s, CH_BASS, BASS, b0, bFull - b0, ".RRO.RRO.RRO.RRO");
    pads(s, PAD, 52, b0, bFull - b0, false);
    arpeggio(s, CH_ARP, PLUCK, b0, bFull - b0, ARP_SIXTEENTHS, 48);
    tomFill(s, full - 4, "E3:1@50 B2:1@54 G2:1@58 E2:1@62");

    // Full strength: the theme an octave up.
    int themeBars = 12;
    // Twelve bars of theme plus one closing bar are the minimum; a shorter stretch would put the
    // start of the theme before the full tube.
    if (bFaster - bFull < themeBars + 1) {
        std::fprintf(stderr, "music: the tunnel has %d bars, the theme needs %d\n", bFaster - bFull, themeBars + 1);
        s.failed = true;
        return;
    }
    // The theme is placed from its end: with bFull 40 and bFaster 60 it takes bars 47 to 58, the
    // groove has 7 bars before it, and bar 59 is left for the roll.
    int bTheme = bFaster - themeBars - 1;  // the theme ends a bar before the telephone speeds up
    progression(s, full, s.barRow(bTheme), {"Em9", "C", "G", "D", "Em9", "C", "G", "D"});
    // Thirteen chords for the twelve theme bars and the closing bar.
    progression(s, s.barRow(bTheme), faster, {"Em", "C", "G", "D", "Em", "C", "G", "D", "Em", "C", "D", "B7", "B7"});
    accent(s, full);
    drums(s, CH_KICK, KICK, bFull, bFaster - bFull, "X...X...X...X...");
    // Ends a bar before the kick does, so the roll into the next cue has the last bar without a
    // backbeat.
    drums(s, CH_SNARE, SNARE, bFull, bFaster - bFull - 1, "....X......,X..,");
    drums(s, CH_HAT, HAT, bFull, bFaster - bFull, "o,x,o,x,o,x,o,x,");
    // Written after the closed hats because both use one channel: the open hats replace the hits
    // on rows 2, 6, 10 and 14 during the first 8 bars of the theme.
    drums(s, CH_HAT, OPEN_HAT, bTheme, 8, "..x...x...x...x.");
    bass(s, CH_BASS, BASS, bFull, bFaster - bFull, ".RRO.RRO.RRO.RRO");
    pads(s, PAD, 52, bFull, bFaster - bFull, false);
    arpeggio(s, CH_ARP, PLUCK, bFull, bTheme - bFull, ARP_SIXTEENTHS, 44);
    arpeggio(s, CH_ARP, PLUCK, bTheme, themeBars, ARP_SIXTEENTHS, 32);
    crash(s, s.barRow(bTheme));
    crash(s, s.barRow(bTheme + 8));
    leadLine(s, bTheme, themeBars, TUNNEL_THEME);
    // Step -4 reaches back into the bar before the theme, so the fill takes its last four rows.
    tomFill(s, s.barRow(bTheme, -4), "E3:1@50 B2:1@54 G2:1@58 E2:1@62");
    tomFill(s, s.barRow(bTheme + 7, 12), "E3:1@50 B2:1@54 G2:1@58 E2:1@62");
    rollInto(s, faster, s.barRows(bFaster - 1), 24, 56);

    // The telephone speeds up: a lift, open hats and octaves.
    progression(s, faster, fades, {"C", "D", "B7"});
    accent(s, faster);
    drums(s, CH_KICK, KICK, bFaster, bFades - bFaster, "X...X...X...X...");
    drums(s, CH_SNARE, SNARE, bFaster, bFades - bFaster - 1, "....x.......X...");
    drums(s, CH_HAT, OPEN_HAT, bFaster, bFades - bFaster, "..x...x...x...x.");
    drums(s, CH_HAT, HAT, bFaster, bFades - bFaster, "x,o,x,o,x,o,x,o,");
    bass(s, CH_BASS, BASS, bFaster, bFades - bFaster, "RoRoRoRoRoRoRoRo");
    pads(s, PAD, 52, bFaster, bFades - bFaster, false);
    // The extra 12 lifts the plucks an octave above the earlier stretches.
    arpeggio(s, CH_ARP, PLUCK, bFaster, bFades - bFaster, ARP_SIXTEENTHS, 40, 12);
    melody(s, CH_LEAD, LEAD, faster, "E6:8 F#6:8 | G6:8 A6:8 | B6:16", 0, fades);
    echo(s, CH_LEAD, CH_ECHO, 3, 42, faster, fades, true);
    rollInto(s, fades, s.barRows(bFades - 1), 30, 60);

    // The tube fades: the drive stops, the chord rings out.
    progression(s, fades, scene3, {"Cmaj7", "F", "F"});
    crash(s, fades, 60);
    impact(s, fades, 48);
    hit(s, fades, CH_KICK, KICK, 64);
    // bass() writes no key off of its own at the end of a line, so its last note would otherwise
    // ring on under the fade.
    s.keyOff(fades, CH_BASS);
    pads(s, PAD, 60, bFades, bScene3 - bFades, false);
    // Two bars of plucks, at volume 30 and then 20, make the fade step by step.
    arpeggio(s, CH_ARP, PLUCK, bFades, 1, ARP_EIGHTHS, 30);
    arpeggio(s, CH_ARP, PLUCK, bFades + 1, 1, ARP_EIGHTHS, 20);
    // The note stops after 12 rows and its echo follows 3 rows behind, at 42 percent.
    melody(s, CH_LEAD, LEAD, fades, "E5:12@52 r:4", 0, scene3);
    echo(s, CH_LEAD, CH_ECHO, 3, 42, fades, scene3, true);
}

// Eight bars of 16 rows, in long notes to suit the half-time beat.
const char* const HERO_THEME =
    "F4:6 Bb4:2 D5:8 | C5:6 A4:2 F4:8 | G4:6 Bb4:2 D5:6 G5:2 | G5:12 F5:2 Eb5:2 | "
    "D5:6 F5:2 Bb5:8 | A5:6 G5:2 F5:8 | G5:4 F5:4 Eb5:4 D5:4 | C5:12 r:4";

void hero(Score& s, const Cues& cue) {
    int scene3 = cue.row("scene3"), door = cue.row("door"), out = cue.row("hero-steps-out");
    int intro = cue.row("intro"), scene4 = cue.row("scene4");
    int b0 = cue.bar("scene3"), bIntro = cue.bar("intro"), bScene4 = cue.bar("scene4");

    // Out of black: B-flat, the door opens on a low hit, the hero steps out
    // on the half-time beat.
    progression(s, scene3, intro, {"Bb", "F/A", "Gm", "Eb", "Eb", "Eb"});
    impact(s, scene3, 44);
    crash(s, scene3, 56);
    hit(s, scene3, CH_BELL, BELL, 56, 70);
    pads(s, PAD, 60, b0, bIntro - b0, false);
    // Stops where the hero steps out, because the low line belongs to the opening.
    melody(s, CH_BASS, SUB, scene3, ">Bb1:16 >A1:16 >G1:16 >Eb1:16", 0, out);
    hit(s, door, CH_PERC, TOM, 60, 33);
    hit(s, door, CH_BELL, BELL, 60, 77);
    crash(s, door, 36);
    accent(s, out, 52);
    // Starts a row late because the accent already stands on the cue's own row.
    for (int r = out + 1; r < intro; r++) {
        // Steps count from the cue and not from a bar line, so the beat begins with the hero's
        // step wherever that falls in the bar: kicks at 0 and 10, snare at 8 of every 16 rows.
        int step = r - out;
        if (step % 16 == 10) hit(s, r, CH_KICK, KICK, 64);
        if (step % 16 == 0) hit(s, r, CH_KICK, KICK, 64);
        if (step % 16 == 8) hit(s, r, CH_SNARE, SNARE, 56);
        // A hat on every second row: step 2 gets volume 48, step 4 gets 34, so the weight lies
        // between the beats.
        if (step % 2 == 0) hit(s, r, CH_HAT, HAT, step % 4 ? 48 : 34);
    }
    bass(s, CH_BASS, BASS, cue.bar("scene3") + 2, bIntro - b0 - 2, "R.........R...r.");
    // Four tokens of one row each fill exactly the rows up to the intro.
    tomFill(s, intro - 4, "F3:1@44 D3:1@50 Bb2:1@56 F2:1@62");

    // The intro types: the slow theme, then into the arena.
    progression(s, intro, scene4, {"Bb", "F/A", "Gm", "Eb", "Bb", "F/A", "Eb", "F"});
    accent(s, intro, 56);
    // Kick, snare and bass stop two bars early; the denser kick and bass lines below take over
    // those bars without mixing with this pattern.
    drums(s, CH_KICK, KICK, bIntro, bScene4 - bIntro - 2, "X.........X.....");
    drums(s, CH_SNARE, SNARE, bIntro, bScene4 - bIntro - 2, "........X.......");
    drums(s, CH_HAT, HAT, bIntro, bScene4 - bIntro - 1, "o.x.o.x.o.x.o.x.");
    bass(s, CH_BASS, BASS, bIntro, bScene4 - bIntro - 2, "R.........R...r.");
    pads(s, PAD, 60, bIntro, bScene4 - bIntro, false);
    // The even steps alternate between a chord tone below (0, 2, 1, 2) and '4', the first tone an
    // octave up.
    arpeggio(s, CH_ARP, PLUCK, bIntro, bScene4 - bIntro, "0.4.2.4.1.4.2.4.", 28);
    leadLine(s, bIntro, bScene4 - bIntro, HERO_THEME);
    riserInto(s, scene4, 60);
    drums(s, CH_KICK, KICK, bScene4 - 2, 2, "X...X...X...X...");
    bass(s, CH_BASS, BASS, bScene4 - 2, 2, "R.R.R.R.R.R.R.R.");
    rollInto(s, scene4, s.barRows(bScene4 - 1), 14, 56);
}

// Twelve bars of 16 rows, the last a single held note.
const char* const SHOWDOWN_THEME =
    "A5:3 G5:3 F5:2 E5:4 F5:2 A5:2 | Bb5:6 A5:2 F5:4 D5:4 | G5:3 A5:3 Bb5:2 D6:4 Bb5:4 | "
    "C#6:6 Bb5:2 A5:4 E5:4 | D6:3 C6:3 A5:2 F5:4 A5:2 D6:2 | F6:6 E6:2 D6:4 Bb5:4 | "
    "G#5:3 B5:3 D6:2 F6:4 E6:4 | E6:6 C#6:2 A5:4 G5:2 E5:2 | "
    "D6:8 F6:8 | F6:6 E6:2 D6:8 | D6:4 Bb5:4 G5:4 Bb5:4 | C#6:16";

void showdown(Score& s, const Cues& cue) {
    int scene4 = cue.row("scene4"), meet = cue.row("titles-meet"), walk = cue.row("walk-up");
    int kick = cue.row("kick");
    int b0 = cue.bar("scene4"), bWalk = cue.bar("walk-up"), bKick = cue.bar("kick");

    // Title cards: a stab as they slide in, a bigger one as they meet.
    progression(s, scene4, walk, {"Dm", "Eb/D", "Dm", "A7b9", "Dm", "A7b9"});
    accent(s, scene4);
    chordHit(s, STAB, 64, scene4);
    // chordHit() takes the other pad bank each time, so this stab also releases the one before it.
    // The stabs use the pads' channels, and no pads are laid in this stretch.
    chordHit(s, STAB, 64, meet);
    impact(s, meet, 60);
    crash(s, meet, 56);
    // One stab at the start of each bar from the third on; the bar before the walk is left to the
    // roll.
    for (int bar = b0 + 2; bar < bWalk - 1; bar++) chordHit(s, STAB, 54, s.barRow(bar));
    bass(s, CH_BASS, BASS, b0, bWalk - b0, "R...............");
    drums(s, CH_PERC, TOM, b0 + 2, bWalk - b0 - 3, "X.....x.........", 38);
    drums(s, CH_HAT, HAT, b0, bWalk - b0, ",.,.,.,.,.,.,.,.");
    riserInto(s, walk, 56);
    // Eight single-row hits from row 8 fill the second half of a full bar, each pair lower and the
    // volume rising to 64.
    tomFill(s, s.barRow(bWalk - 2, 8), "D3:1@40 D3:1@44 A2:1@48 A2:1@52 E2:1@56 E2:1@58 D2:1@62 D2:1@64");
    rollInto(s, walk, s.barRows(bWalk - 1), 30, 60);

    // The hero walks up: the fight groove and the theme; a stab on every line.
    progression(s, walk, kick, {"Dm", "Dm", "Bb", "A", "Dm", "Dm", "Gm", "A", "Dm", "Bb", "Gm", "A", "A7b9"});
    accent(s, walk);
    // All drum lines, bass, plucks and lead end a bar before the kick, which clears that bar for
    // the leap.
    drums(s, CH_KICK, KICK, bWalk, bKick - bWalk - 1, "X..X..X...X..X..");
    drums(s, CH_SNARE, SNARE, bWalk, bKick - bWalk - 1, "....X.......X...");
    drums(s, CH_HAT, HAT, bWalk, bKick - bWalk - 1, "x,o,x,o,x,o,x,o,");
    bass(s, CH_BASS, BASS, bWalk, bKick - bWalk - 1, "RrOrRrOrRrOrRrFr");
    pads(s, PAD, 48, bWalk, bKick - bWalk, false);
    arpeggio(s, CH_ARP, PLUCK, bWalk, bKick - bWalk - 1, "0.1.2.1.0.1.2.1.", 30);
    leadLine(s, bWalk, bKick - bWalk - 1, SHOWDOWN_THEME);
    // Each line's cue is a row start of its own, so the stabs follow the text and not the bars.
    for (const char* line : {"line-1", "line-2", "line-3"}) {
        int r = cue.row(line);
        chordHit(s, STAB, 64, r);
        accent(s, r, 56);
    }
    // The leap: toms up, the kick lands on the downbeat.
    int leap = cue.row("leap");
    crash(s, leap, 60);
    impact(s, leap, 52);
    chordHit(s, STAB, 60, leap);
    // The four rising toms start a row after the leap; if the kick comes sooner, melody() cuts
    // them there.
    melody(s, CH_PERC, TOM, leap + 1, "D2:1@50 E2:1@54 A2:1@58 D3:1@62", 0, kick);
    // At most 6 rows, and fewer when the cues lie close, so the roll does not reach back to the
    // leap's row: 5 rows between the cues leave a roll of 4.
    rollInto(s, kick, std::min(6, kick - leap - 1), 30, 64);
}

void ending(Score& s, const Cues& cue) {
    int kick = cue.row("kick"), line4 = cue.row("line-4"), last = cue.row("final-chord"), end = cue.row("end");
    int bKick = cue.bar("kick");

    // The kick lands: the grubnik flies, a last drive.
    progression(s, kick, line4, {"Dm", "Bb", "Bb"});
    accent(s, kick);
    chordHit(s, STAB, 64, kick);
    // The patterns cover one bar; the loop below carries the beat on row by row, since the line's
    // cue need not fall on a bar line.
    drums(s, CH_KICK, KICK, bKick, 1, "X...X...X...X...");
    drums(s, CH_HAT, HAT, bKick, 1, "x,o,x,o,x,o,x,o,");
    bass(s, CH_BASS, BASS, bKick, 1, "R.R.R.R.R.R.R.R.");
    melody(s, CH_LEAD, LEAD, kick, "D6:8 F6:8 | E6:6 C#6:2 A5:8", 0, line4);
    echo(s, CH_LEAD, CH_ECHO, 3, 42, kick, line4, true);
    for (int r = kick + 16; r < line4; r++) {
        // At 18 rows past the cue there is a hat alone, at 20 kick and hat together.
        if ((r - kick) % 4 == 0) hit(s, r, CH_KICK, KICK, 56);
        if ((r - kick) % 2 == 0) hit(s, r, CH_HAT, HAT, 34);
    }

    // The last line: the music lays down under it; it resolves to D major
    // as the line stands complete, and rings out to silence at the end.
    progression(s, line4, last, {"Gm"});
    // Runs to the end of the score and not to the last cue, so the rows added after that cue have
    // a chord too.
    progression(s, last, s.rows, {"D"});
    chordHit(s, STAB, 56, line4);
    crash(s, line4, 52);
    hit(s, line4, CH_KICK, KICK, 56);
    // G1 and A1 lead up to the D of the final chord; both melodies are 16 rows long or are cut at
    // it.
    melody(s, CH_BASS, BASS, line4, "G1:8 A1:8", 0, last);
    melody(s, CH_LEAD, LEAD, line4, "Bb5:8 A5:8", 0, last);
    hit(s, last, CH_BELL, BELL, 64, 74);
    hit(s, last, CH_PERC, TOM, 48, 38);
    crash(s, last, 44);
    s.keyOff(last, CH_BASS);
    s.keyOff(last, CH_LEAD);
    chordHit(s, PAD, 58, last);
    // Takes the bass channel over on the final chord's row, so it has to be written after the key
    // off there.
    melody(s, CH_BASS, SUB, last, "D2:16", 0, s.rows);
    // Let go a second before the end: pads, sub and bass fade out by it.
    int release = end - ROWS_PER_BAR / 2;
    // Both banks are released, because which of them holds the last chord depends on how many were
    // struck before.
    for (int v = 0; v < 3; v++) {
        s.keyOff(release, s.padChannels[0] + v);
        s.keyOff(release, s.padChannels[1] + v);
    }
    s.keyOff(release, CH_BASS);
}

}  // namespace

// Checks the cues, lays the grid through them, writes the sections, finishes the whole score and
// cuts it into patterns. Returns false after any reported failure; m may then be partly filled and
// should not be written out.
bool buildSong(const CueSheet& sheet, XmModule& m) {
    m = XmModule();
    m.name = "Tarvo";
    m.tracker = "Ombrixal music";
    m.channels = SONG_CHANNELS;
    m.restart = SONG_RESTART_ORDER;
    m.flags = XM_FLAG_LINEAR;
    m.tempo = SONG_TEMPO;
    m.bpm = SONG_BPM;
    addInstruments(m);

    // Checked before anything is composed, because the sections look their cues up by name.
    for (int i = 0; i < scoreCueCount; i++) {
        const char* name = SCORE_CUES[i];
        if (!sheet.find(name)) {
            std::fprintf(stderr, "music: the cue sheet has no cue \"%s\"\n", name);
            return false;
        }
    }
    std::vector<Anchor> anchors;
    // One anchor per cue in the same order, so cueRows[i] is the row of sheet.cues[i].
    // parseCueSheet() has already refused falling updates, which keeps the ticks ascending as
    // layGrid() demands.
    for (const Cue& c : sheet.cues) anchors.push_back({sheet.tick(c.update), opensSection(c.name)});
    // The tail gives the last notes rows to ring out in after the final cue.
    int endTick = sheet.tick(sheet.lastUpdate()) + SONG_TAIL_ROWS * ROW_TICKS;
    Grid grid;
    std::vector<int> cueRows;
    if (!layGrid(anchors, endTick, grid, cueRows)) {
        std::fprintf(stderr, "music: the cues do not fit a grid\n");
        return false;
    }
    Score s(SONG_CHANNELS, grid, chords, chordCount);
    // The banks have to be set before the first section, since every pad and stab picks its
    // channels from them.
    s.padChannels[0] = CH_PAD_A;
    s.padChannels[1] = CH_PAD_B;
    Cues cue{sheet, cueRows, s};
    // The sections run in time order. padBank passes from one to the next, and a note on a shared
    // row replaces what the section before left there.
    planet(s, cue);
    landing(s, cue);
    tunnel(s, cue);
    hero(s, cue);
    showdown(s, cue);
    ending(s, cue);
    // These passes work over the finished notes, so nothing may add notes after them. Panning
    // comes before cutPatterns(), which looks for effect columns that are still free.
    for (int row : cueRows) breathe(s, row);
    applyFaders(s);
    applyPanning(s, panning);
    // Errors raised anywhere in the sections are collected in this one flag.
    if (s.failed) return false;

    // A pattern per section, split where a section is longer than 256 rows.
    std::vector<int> patternBars;
    for (size_t i = 0; i < sheet.cues.size(); i++) {
        if (!opensSection(sheet.cues[i].name)) continue;
        int bar = cue.bar(sheet.cues[i].name.c_str());
        // A section that opens at the very end of the score has no rows for a pattern.
        if (bar >= s.bars()) continue;
        // cutPatterns() insists on bar 0, so a pattern is added there if the first section opens
        // later.
        if (patternBars.empty() && bar != 0) patternBars.push_back(0);
        // Splits 8 bars at a time until the rest fits: a section of 40 full bars from bar 0 is
        // split at bars 8, 16 and 24, leaving 256 rows.
        while (!patternBars.empty() && s.barRow(bar) - s.barRow(patternBars.back()) > 256)
            patternBars.push_back(patternBars.back() + 8);
        // Two sections opening on the same bar share one start, as a repeated bar would make an
        // empty pattern.
        if (patternBars.empty() || patternBars.back() != bar) patternBars.push_back(bar);
    }
    while (s.rows - s.barRow(patternBars.back()) > 256) patternBars.push_back(patternBars.back() + 8);
    return cutPatterns(s, patternBars, m);
}
