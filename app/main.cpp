// Ombrixal: the setup dialog, the loading sequence, the five scenes, shutdown.
//
// Options: --window plays in a window of the chosen size instead of
// fullscreen; --switch-mode switches the display to the chosen mode instead
// of scaling the picture to the desktop's; --msaa N draws with N-sample
// smooth edges; --smooth draws pictures at the display's refresh rate, each
// between two updates (as the setup dialog's "Smooth motion" does);
// --renderer es2 draws through OpenGL ES 2.0 rather than the desktop's
// OpenGL 1.1; --help and --version answer and exit. Without options the demo
// runs fullscreen at the desktop's own mode, the chosen picture scaled to fit
// with its shape kept. Exit status: 0 after the show (or when the
// dialog was closed), 1 without a display or when it went away, 2 for a bad
// command line, 128 + the signal's number when SIGINT, SIGTERM or SIGHUP
// ended the show.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/host.h"
#include "app/shell.h"
#include "app/window.h"
#include "gfx/glstate.h"

// The setup dialog's picture and icon, embedded at build time.
extern const unsigned char dialogPictureBmp[], dialogIconBmp[];
extern const size_t dialogPictureBmp_size, dialogIconBmp_size;

static const char helpText[] =
    "usage: ombrixal [--window | --switch-mode] [--msaa N] [--smooth] [--renderer gl11|es2]\n"
    "Plays the Ombrixal demo: pick a resolution and a colour depth in the setup\n"
    "dialog and press \" Launch Demo !\"; Escape ends the show.\n"
    "\n"
    "By default the show covers the screen without changing its mode: the\n"
    "picture is drawn at the chosen size and depth and shown as large as the\n"
    "screen allows with its shape kept, centred, black around it. The dialog's\n"
    "\"(desktop)\" size draws at the screen's own size and shape.\n"
    "\n"
    "  --window    play in a window of the chosen size on the desktop; closing\n"
    "              the window ends the show\n"
    "  --switch-mode\n"
    "              switch the display to the chosen mode (or the nearest larger\n"
    "              one) for the show and back after it, for X servers and\n"
    "              monitors that can still change modes\n"
    "  --msaa N    smooth edges with N samples (2, 4, 8 or 16; 0 for none),\n"
    "              as the dialog's \"Smooth edges\" does with 4; a count the\n"
    "              GL does not offer falls back to the largest it does\n"
    "  --smooth    smooth motion: pictures at the display's refresh rate, each\n"
    "              showing the moment between two updates it falls on (default:\n"
    "              one picture per update, 30 a second)\n"
    "  --renderer gl11|es2\n"
    "              draw through the desktop's OpenGL 1.1 (gl11, the default) or\n"
    "              through OpenGL ES 2.0 (es2): the same show, for displays\n"
    "              without a compatibility OpenGL\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "The demo reads gltexture.mdf, globject.mdf and TARVO.XM from the working\n"
    "directory; the installed ombrixal command starts it in its content folder.\n";

int main(int argc, char** argv) {
    uint32_t rendererFlags = 0;
    bool switchMode = false;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--window")) {
            dialogWindowFlags = WINDOW_DESKTOP;
        } else if (!strcmp(argv[i], "--switch-mode")) {
            switchMode = true;
        } else if (!strcmp(argv[i], "--msaa") || !strncmp(argv[i], "--msaa=", 7)) {
            const char* value = argv[i][6] == '=' ? argv[i] + 7 : (i + 1 < argc ? argv[++i] : nullptr);
            char* end = nullptr;
            long n = value ? strtol(value, &end, 10) : -1;
            if (!value || !*value || *end || n < 0 || n > 16) {
                fprintf(stderr, "ombrixal: --msaa takes a number of samples from 0 to 16, not %s\n",
                        value ? value : "nothing");
                return 2;
            }
            dialogSamples = (int)n;
        } else if (!strcmp(argv[i], "--smooth")) {
            smoothMotion = true;
        } else if (!strcmp(argv[i], "--renderer") || !strncmp(argv[i], "--renderer=", 11)) {
            const char* name = argv[i][10] == '=' ? argv[i] + 11 : (i + 1 < argc ? argv[++i] : nullptr);
            RendererKind kind;
            if (!parseRendererName(name, kind)) {
                fprintf(stderr, "ombrixal: --renderer takes gl11 or es2, not %s\n", name ? name : "nothing");
                return 2;
            }
            rendererFlags = kind == RENDERER_ES2 ? WINDOW_ES2 : 0;
        } else if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h")) {
            fputs(helpText, stdout);
            return 0;
        } else if (!strcmp(argv[i], "--version")) {
            printf("ombrixal %s\n", OMBRIXAL_VERSION);
            return 0;
        } else {
            fprintf(stderr, "ombrixal: unknown option: %s (see ombrixal --help)\n", argv[i]);
            return 2;
        }
    }

    if (switchMode && (dialogWindowFlags & WINDOW_DESKTOP)) {
        fprintf(stderr, "ombrixal: --window and --switch-mode do not go together\n");
        return 2;
    }
    if (switchMode) dialogWindowFlags |= WINDOW_SWITCH_MODE;
    dialogWindowFlags |= rendererFlags;
    platSetDialogArt(dialogPictureBmp, dialogPictureBmp_size, dialogIconBmp, dialogIconBmp_size);
    int dialog = runSetupDialog(nullptr);
    if (dialog == -2) {
        fprintf(stderr, "ombrixal: no display: the demo needs an X11 or Wayland display\n");
        return 1;
    }
    if (dialog != 0) return 0;  // the viewer closed the dialog

    platHideCursor();
    HostSettings settings = {};
    settings.displayRate = true;  // smooth motion, when asked for, at the display's rate
    hostInit(settings);
    hostRun();

    // Ended from outside (SIGINT, SIGTERM, SIGHUP) or not, the shutdown is
    // the same; another signal from here on ends the process at once.
    platBeginShutdown();
    int code = hostCleanup();
    if (int signal = platEndSignal()) return 128 + signal;
    return code;
}
