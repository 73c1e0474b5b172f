// Live sync report (see capture_sync.h).
#include "tools/capture/capture_sync.h"

#include <algorithm>
#include <cmath>
#include <string>

// The cue sheet's text, generated from the soundtrack's cues.txt at build
// time.
extern const char* const CAPTURE_CUE_SHEET;

bool SyncReport::open() {
    std::string error;
    haveSheet = parseCueSheet(CAPTURE_CUE_SHEET, sheet, error);
    if (!haveSheet) fprintf(stderr, "capture: the built-in cue sheet is not valid: %s\n", error.c_str());
    return haveSheet;
}

void SyncReport::update(unsigned scene, bool finished, double musicSeconds) {
    if (lastFinished) {
        // The second update of a handover pass: the new scene starts here.
        events.push_back({(int)scene, CUE_EVENT_START, passes - 1});
    } else {
        passes++;
        passMusicMs.push_back(musicSeconds < 0 ? -1.0 : musicSeconds * 1000.0);
        if (passes == 1) events.push_back({(int)scene, CUE_EVENT_START, 0});
    }
    for (Event& e : pending) events.push_back({e.scene, e.phase, passes - 1});
    pending.clear();
    if (finished) events.push_back({(int)scene, CUE_EVENT_END, passes - 1});
    lastFinished = finished;
}

void SyncReport::phase(unsigned scene, unsigned phase) { pending.push_back({(int)scene, (int)phase, 0}); }

long SyncReport::passOf(const Cue& cue) const {
    for (const Event& e : events)
        if (e.scene == cue.scene && e.phase == cue.phase) return (long)e.pass + cue.after;
    return -1;
}

bool SyncReport::print(FILE* out, int width, int height) const {
    if (!haveSheet) return false;
    const double updateMs = 1000.0 / CUE_UPDATES_PER_SECOND;
    fprintf(out, "sync at %dx%d: cue scene update music-ms cue-ms difference-ms difference-updates\n", width, height);
    double largest[5] = {0, 0, 0, 0, 0}, largestAll = 0, largestStart = 0;
    const char* largestAt = "";
    bool startsOk = true;
    unsigned unreached = 0;
    for (const Cue& c : sheet.cues) {
        long pass = passOf(c);
        if (pass < 0 || pass >= (long)passMusicMs.size() || passMusicMs[pass] < 0) {
            fprintf(out, "cue %s %d not reached\n", c.name.c_str(), c.scene);
            unreached++;
            continue;
        }
        double music = passMusicMs[pass], planned = sheet.ms(c.update);
        // The pass's time on the music clock is where the cue sheet puts the
        // pass that ran, so a late or early event shows in the difference.
        double diff = music - planned;
        std::string moved = pass == c.update ? "" : " (the cue sheet says " + std::to_string(c.update) + ")";
        fprintf(out, "cue %s %d %ld %.1f %.1f %+.1f %+.2f%s\n", c.name.c_str(), c.scene, pass, music, planned, diff,
                diff / updateMs, moved.c_str());
        if (c.scene >= 0 && c.scene < 5 && std::fabs(diff) > std::fabs(largest[c.scene])) largest[c.scene] = diff;
        if (std::fabs(diff) > std::fabs(largestAll)) largestAll = diff, largestAt = c.name.c_str();
        if (c.phase == CUE_EVENT_START) {
            if (std::fabs(diff) > std::fabs(largestStart)) largestStart = diff;
            if (std::fabs(diff) > updateMs || pass != c.update) startsOk = false;
        }
    }
    // A cue inside a scene can come a little late on a slow machine (the
    // update ran after a long render, and the loop then catches up); the
    // scene starts are where picture and sound must meet.
    fprintf(out, "sync largest difference ms per scene:");
    for (double d : largest) fprintf(out, " %+.1f", d);
    fprintf(out, "; in all %+.1f ms (%+.2f updates)%s%s; scene starts %+.1f ms (%+.2f updates), %s", largestAll,
            largestAll / updateMs, *largestAt ? " at " : "", largestAt, largestStart, largestStart / updateMs,
            startsOk ? "each within one update" : "NOT each within one update");
    if (unreached) fprintf(out, "; %u cues not reached", unreached);
    fprintf(out, "\n");
    return startsOk && unreached == 0;
}
