/*
 * Turns the command line into the Options that the live and offline runs read, and holds the help
 * text. parseOptions walks the arguments once from left to right, storing accepted values straight
 * into the caller's Options, then judges the combinations that depend on more than one option. A
 * refusal prints its reason on stderr and returns false, which main turns into exit status 2; the
 * Options may then be half filled and must not be used. Paths are stored as typed, without looking
 * at the disk.
 */
#include "tools/capture/capture_options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "base/window_state.h"
#include "gfx/gl.h"

// The limits and defaults in this text are plain words, tied to nothing: a changed bound in
// parseOptions or a changed default in Options has to be repeated here by hand.
void usage() {
    fputs("usage: ombrixal-capture [OPTION...]\n"
          "Plays the production on a virtual clock in a hidden window and writes its\n"
          "pictures, video, sound and timeline. Frame N is the picture of the N-th\n"
          "1/30 s step since scene 0 started: the frames follow one another without a\n"
          "gap, as the video's pictures do (the step that hands a scene over to the\n"
          "next runs two updates and shows the second).\n"
          "\n"
          "  --data DIR     content folder with gltexture.mdf, globject.mdf and TARVO.XM\n"
          "                 (default: the current folder; the installed command: the\n"
          "                 installed content)\n"
          "  --size WxH     picture size, 16..8192 each (default: 640x480)\n"
          "  --from N       first frame written to --frames (default: 1)\n"
          "  --to M         last frame: the run ends there (default: the whole production)\n"
          "  --every K      write every K-th frame from N on (default: 1, every frame)\n"
          "  --frames DIR   write the chosen frames as DIR/frame-NNNNNN.png (default: none)\n"
          "  --video FILE   write a video with the soundtrack through ffmpeg (default: none)\n"
          "  --wav FILE     write the soundtrack as 48 kHz stereo WAV (default: none)\n"
          "  --seconds S    length of the --wav sound in seconds, up to 3600 (default: as\n"
          "                 long as the video is or would be, from the music's start\n"
          "                 through the last frame; 60 when only --wav is given); the\n"
          "                 summary says where the first frame starts in it\n"
          "  --supersample N  render N times wider and taller and average each N x N\n"
          "                 block: smooth edges, lines and text (1..4, default: 1)\n"
          "  --preset P     video kind: web (H.264 High 4:2:0, x264's veryfast analysis,\n"
          "                 AAC 256 kbit/s, MP4) or archive (lossless FFV1 level 3 and\n"
          "                 FLAC in Matroska) (default: archive for a .mkv name, web\n"
          "                 otherwise)\n"
          "  --crf Q        web quality, 0 (lossless, in the High 4:4:4 Predictive\n"
          "                 profile) .. 51 (default: 18)\n"
          "  --trace        print the scenes' phase changes and update counts\n"
          "  --stats        print render times per scene\n"
          "  --fps N        pictures per second of show time, each drawn at its moment\n"
          "                 between two updates: smooth motion at 60 (a divisor of 48000\n"
          "                 from 1 to 240, so that every picture has a whole number of\n"
          "                 sound frames; default: 30, one picture per update); frames\n"
          "                 are numbered by picture; with --realtime, live pictures at\n"
          "                 that rate\n"
          "  --frame-times FILE  with --realtime: write every displayed picture's time\n"
          "                 since the one before (FILE, tab-separated: ms since the\n"
          "                 first, the step, the scene) and, with gnuplot, its graph\n"
          "                 FILE.png, scenes marked, the display's and the update's\n"
          "                 periods drawn\n"
          "  --realtime     play live instead: the real clock, the demo's main loop, a\n"
          "                 picture of --size shown fullscreen as the demo shows it (on\n"
          "                 any screen size) and the music; print per scene the updates, the\n"
          "                 renders, the renders skipped as late, the render-plus-swap\n"
          "                 time and the peak memory, then for every cue of the\n"
          "                 soundtrack the song position when its update ran against\n"
          "                 the cue's time (no --frames, --video, --wav, --stats)\n"
          "  --renderer R   draw through the desktop's OpenGL 1.1 (gl11, the default)\n"
          "                 or through OpenGL ES 2.0 (es2)\n"
          "  --check-gl     check for GL errors after loading, after every update and\n"
          "                 after every render; the first one ends the run with a\n"
          "                 failure naming the scene, the update and the step\n"
          "  --help         show this help and exit\n"
          "  --version      show the version and exit\n",
          stdout);
}

// Takes the whole string as one decimal number or refuses it: "12" passes, while "12x" and an
// empty string fail. *out is written only on success, so a refused value leaves the old one in
// place. Upper limits are left to the caller.
static bool parseLong(const char* s, long* out, long min) {
    char* end;
    // strtol reports overflow through errno but never clears it, so a value left by an earlier
    // call would make a good number look bad.
    errno = 0;
    long v = strtol(s, &end, 10);
    if (errno || end == s || *end || v < min) return false;
    *out = v;
    return true;
}

bool parseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // Takes the next argument whatever it looks like, so "--wav --trace" names a file
        // "--trace". It moves the loop's own i forward, which keeps the value from being read as
        // an option on the next turn.
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                fprintf(stderr, "capture: %s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        const char* v = nullptr;
        // Help and version exit as soon as they are reached: a bad option before them is still
        // refused, and whatever follows them is never looked at.
        if (a == "--trace") o.trace = true;
        else if (a == "--stats") o.stats = true;
        else if (a == "--realtime") o.realtime = true;
        else if (a == "--check-gl") o.checkGl = true;
        else if (a == "--help" || a == "-h") usage(), exit(0);
        else if (a == "--version") printf("ombrixal-capture %s\n", OMBRIXAL_VERSION), exit(0);
        else if (a == "--data" || a == "--frames" || a == "--video" || a == "--wav" || a == "--frame-times") {
            // The conditional chain below yields a reference to the chosen string member, so one
            // assignment serves all five options. An empty value for an output path counts as not
            // asking for that output.
            if (!(v = value(a.c_str()))) return false;
            (a == "--data" ? o.data : a == "--frames" ? o.framesDir : a == "--video" ? o.video : a == "--wav" ? o.wav : o.frameTimes) = v;
        } else if (a == "--renderer") {
            if (!(v = value("--renderer"))) return false;
            RendererKind kind;
            if (!parseRendererName(v, kind)) {
                fprintf(stderr, "capture: bad --renderer \"%s\": give gl11 or es2\n", v);
                return false;
            }
            // Assigned rather than or-ed in, so a later "--renderer gl11" undoes an earlier es2.
            o.rendererFlags = kind == RENDERER_ES2 ? WINDOW_ES2 : 0;
        } else if (a == "--size") {
            if (!(v = value("--size"))) return false;
            int w, h;
            char extra;
            // The trailing %c detects leftovers: "640x480" converts two items and passes,
            // "640x480p" converts three and "640" one, and both are refused. The count is tested
            // first, so w and h are read only once they are set.
            if (sscanf(v, "%dx%d%c", &w, &h, &extra) != 2 || w < 16 || h < 16 || w > 8192 || h > 8192) {
                fprintf(stderr, "capture: bad --size \"%s\": give WIDTHxHEIGHT, 16..8192 each\n", v);
                return false;
            }
            o.width = w;
            o.height = h;
        } else if (a == "--from" || a == "--to" || a == "--every") {
            if (!(v = value(a.c_str()))) return false;
            long* dst = a == "--from" ? &o.from : a == "--to" ? &o.to : &o.every;
            // The minimum of 1 matters beyond the message: wantedFrame takes a remainder by
            // o.every, which must not be zero, and a negative o.to means that the run has no last
            // frame.
            if (!parseLong(v, dst, 1)) {
                fprintf(stderr, "capture: bad %s \"%s\": give a whole number of 1 or more\n", a.c_str(), v);
                return false;
            }
        } else if (a == "--fps") {
            if (!(v = value("--fps"))) return false;
            long n;
            // The order of the tests guards the remainder, since n is known to be at least 1 by
            // then. 60 passes with 800 sound frames per picture; 144 leaves a remainder of 48 and
            // is refused.
            if (!parseLong(v, &n, 1) || n > 240 || 48000 % n != 0) {
                fprintf(stderr, "capture: bad --fps \"%s\": give a divisor of 48000 from 1 to 240 (30, 60, 120, ...)\n", v);
                return false;
            }
            o.fps = (int)n;
        } else if (a == "--supersample" || a == "--crf") {
            if (!(v = value(a.c_str()))) return false;
            // Both options share the branch but not the lower bound: the supersampling factor
            // multiplies the window size, so it starts at 1, while 0 is a valid quality.
            bool ss = a == "--supersample";
            long n;
            if (!parseLong(v, &n, ss ? 1 : 0) || n > (ss ? MAX_SUPERSAMPLE : MAX_CRF)) {
                fprintf(stderr, "capture: bad %s \"%s\": give a whole number from %d to %d\n", a.c_str(), v,
                        ss ? 1 : 0, ss ? (int)MAX_SUPERSAMPLE : (int)MAX_CRF);
                return false;
            }
            (ss ? o.supersample : o.crf) = (int)n;
        } else if (a == "--preset") {
            if (!(v = value("--preset"))) return false;
            std::string p = v;
            if (p != "web" && p != "archive") {
                fprintf(stderr, "capture: bad --preset \"%s\": give web or archive\n", v);
                return false;
            }
            o.preset = p == "web" ? PRESET_WEB : PRESET_ARCHIVE;
            // Remembered so that the file name cannot override an explicit choice: "--preset web
            // --video a.mkv" stays web.
            o.presetGiven = true;
        } else if (a == "--seconds") {
            if (!(v = value("--seconds"))) return false;
            char* end;
            o.seconds = strtod(v, &end);
            // Written as !(x > 0) because strtod also accepts "nan", which fails every comparison
            // and would slip through x <= 0; "inf" is caught by the upper limit. Zero is refused
            // since the runs read it as no length given.
            if (end == v || *end || !(o.seconds > 0) || o.seconds > 3600) {
                fprintf(stderr, "capture: bad --seconds \"%s\"\n", v);
                return false;
            }
        } else {
            fprintf(stderr, "capture: unknown option %s (see ombrixal-capture --help)\n", a.c_str());
            return false;
        }
    }
    // Combinations are checked after the loop so that the order of the options does not matter:
    // --frame-times may come before --realtime.
    if (!o.realtime && !o.frameTimes.empty()) {
        fprintf(stderr, "capture: --frame-times measures a live run: give --realtime\n");
        return false;
    }
    if (o.realtime && (!o.framesDir.empty() || !o.video.empty() || !o.wav.empty() || o.stats)) {
        fprintf(stderr, "capture: --realtime plays live and takes no --frames, --video, --wav or --stats\n");
        return false;
    }
    // The length test keeps the subtraction from wrapping on short names and asks for at least one
    // character before the extension. This has to precede the --crf check, because it can change
    // the preset: "--video a.mkv --crf 20" is refused even though no --preset was given.
    if (!o.presetGiven && o.video.size() > 4 && strcasecmp(o.video.c_str() + o.video.size() - 4, ".mkv") == 0)
        o.preset = PRESET_ARCHIVE;
    // parseLong lets no negative quality through, so a value of 0 or more here means a quality was
    // set, 0 included.
    if (o.crf >= 0 && o.preset != PRESET_WEB) {
        fprintf(stderr, "capture: --crf applies to the web preset only (the archive preset is lossless)\n");
        return false;
    }
    return true;
}

