// Cue sheet: see cues.h for the format.
#include "cues.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// A whole number in [min, max]; false for anything else.
bool wholeNumber(const std::string& text, long min, long max, int& out) {
    // At most nine digits, so the value (up to 999999999) fits even a 32-bit long and strtol
    // cannot overflow.
    if (text.empty() || text.size() > 9) return false;
    // Refusing everything but digits also rules out signs and blanks, which strtol alone would
    // accept.
    for (char c : text)
        if (c < '0' || c > '9') return false;
    long v = std::strtol(text.c_str(), nullptr, 10);
    if (v < min || v > max) return false;
    out = int(v);
    return true;
}

bool validName(const std::string& name) {
    if (name.empty() || name.size() > 40) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

// "start", "end", "pN" or "pN+K".
bool parseEvent(const std::string& text, Cue& cue) {
    // The comma operator makes the assignments in turn and then yields true, the value returned.
    if (text == "start") return cue.phase = CUE_EVENT_START, cue.after = 0, true;
    if (text == "end") return cue.phase = CUE_EVENT_END, cue.after = 0, true;
    if (text.size() < 2 || text[0] != 'p') return false;
    size_t plus = text.find('+');
    // For "p3+12" plus is 2, so one character, "3", is the phase and "12" goes to after. "p3+"
    // fails on the empty count, and "p3+0" because the count starts at 1.
    std::string phase = text.substr(1, plus == std::string::npos ? std::string::npos : plus - 1);
    if (!wholeNumber(phase, 0, 99, cue.phase)) return false;
    cue.after = 0;
    return plus == std::string::npos || wholeNumber(text.substr(plus + 1), 1, 9999, cue.after);
}

}  // namespace

const Cue* CueSheet::find(const char* name) const {
    // The result points into cues, so adding to the vector may leave it dangling.
    for (const Cue& c : cues)
        if (c.name == name) return &c;
    return nullptr;
}

bool parseCueSheet(const std::string& text, CueSheet& sheet, std::string& error) {
    // Records gather in a local sheet, so the caller's sheet stays as it was on any failure.
    CueSheet s;
    bool haveFade = false, havePause = false;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    auto fail = [&](const char* what) {
        error = std::string("music: ") + what + ": line " + std::to_string(number);
        return false;
    };
    while (std::getline(lines, line)) {
        // Blank and comment lines count too, so the number matches the text; a check after the
        // loop reports the last line read, 0 for empty text.
        number++;
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream fields(line);
        std::vector<std::string> f;
        // Extraction splits on any white space, so the '\r' of a CRLF line ending is dropped as
        // well.
        for (std::string word; fields >> word;) f.push_back(word);
        if (f.empty()) continue;
        if (f[0] == "fade-frames") {
            if (f.size() != 2 || haveFade || !wholeNumber(f[1], 0, 10000, s.fadeFrames))
                return fail("bad fade-frames record");
            haveFade = true;
        } else if (f[0] == "pause-ms") {
            // A step of 50 ms is exactly 3 ticks at 60 a second, so offsetTicks() divides without
            // remainder: 1250 ms gives 75 ticks.
            if (f.size() != 2 || havePause || !wholeNumber(f[1], 0, 600000, s.pauseMs) || s.pauseMs % 50 != 0)
                return fail("bad pause-ms record (a whole number of 50 ms ticks)");
            havePause = true;
        } else if (f[0] == "cue") {
            Cue c;
            if (f.size() != 5) return fail("a cue needs a name, a scene, an event and an update");
            c.name = f[1];
            if (!validName(c.name)) return fail("bad cue name");
            if (s.find(c.name.c_str())) return fail("cue name used twice");
            if (!wholeNumber(f[2], 0, 4, c.scene)) return fail("bad cue scene");
            if (!parseEvent(f[3], c)) return fail("bad cue event");
            if (!wholeNumber(f[4], 0, 1000000, c.update)) return fail("bad cue update");
            // Equal updates pass, so several cues may share one moment.
            if (!s.cues.empty() && c.update < s.cues.back().update) return fail("cue before the one above it");
            s.cues.push_back(c);
        } else {
            return fail("unknown record");
        }
    }
    if (!haveFade || !havePause) return fail("fade-frames or pause-ms missing");
    if (s.cues.empty()) return fail("no cues");
    const Cue& last = s.cues.back();
    // lastUpdate() reads the last cue, so this check ties it to the end of scene 4.
    if (last.scene != 4 || last.phase != CUE_EVENT_END) return fail("the last cue is not scene 4's end");
    sheet = s;
    return true;
}

int loadCueSheet(const char* fileName, CueSheet& sheet) {
    FILE* f = std::fopen(fileName, "rb");
    if (!f) {
        std::fprintf(stderr, "music: cannot open the cue sheet: %s\n", fileName);
        return -1;
    }
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
    // fread returns 0 both at the end and on an error; ferror tells them apart and must be asked
    // before the file is closed.
    bool readError = std::ferror(f) != 0;
    std::fclose(f);
    std::string error;
    if (readError) {
        std::fprintf(stderr, "music: cannot read the cue sheet: %s\n", fileName);
        return -1;
    }
    if (!parseCueSheet(text, sheet, error)) {
        std::fprintf(stderr, "%s: %s\n", error.c_str(), fileName);
        return 1;
    }
    return 0;
}
