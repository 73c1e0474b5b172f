// Ombrixal: the setup dialog, the loading sequence, the five scenes, shutdown.
//
// Options: --window plays in a window of the chosen size instead of switching
// the display mode; --smooth draws pictures at the display's refresh rate,
// each between two updates (as the setup dialog's "Smooth motion" does); --renderer es2 draws through OpenGL ES 2.0 rather than the
// desktop's OpenGL 1.1; --help and --version answer and exit. Without options the
// demo runs fullscreen as always. Exit status: 0 after the show (or when the
// dialog was closed), 1 without a display or when it went away, 2 for a bad
// command line, 128 + the signal's number when SIGINT, SIGTERM or SIGHUP
// ended the show.
#include <cstdio>
#include <cstring>

#include "base/clock.h"
#include "app/shell.h"
#include "app/window.h"
#include "gfx/glstate.h"

// The setup dialog's picture and icon, embedded at build time.
extern const unsigned char dialogPictureBmp[], dialogIconBmp[];
extern const size_t dialogPictureBmp_size, dialogIconBmp_size;

static const char helpText[] =
    "usage: ombrixal [--window] [--smooth] [--renderer gl11|es2]\n"
    "Plays the Ombrixal demo: pick a resolution and a colour depth in the setup\n"
    "dialog and press \" Launch Demo !\"; Escape ends the show.\n"
    "\n"
    "  --window    play in a window of the chosen size on the desktop; closing\n"
    "              the window ends the show (default: switch the display to the\n"
    "              chosen mode and play fullscreen)\n"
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
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--window")) {
            dialogWindowFlags = WINDOW_DESKTOP;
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

    dialogWindowFlags |= rendererFlags;
    platSetDialogArt(dialogPictureBmp, dialogPictureBmp_size, dialogIconBmp, dialogIconBmp_size);
    int dialog = runSetupDialog(nullptr);
    if (dialog == -2) {
        fprintf(stderr, "ombrixal: no display: the demo needs an X11 or Wayland display\n");
        return 1;
    }
    if (dialog != 0) return 0;  // the viewer closed the dialog

    platHideCursor();
    initGL();
    setFrameRate(30.0f);
    loadDemo();

    int code = runMainLoop(SceneTable, SCENE_COUNT, nullptr, startSmoothMotion());

    // Ended from outside (SIGINT, SIGTERM, SIGHUP) or not, the shutdown is
    // the same; another signal from here on ends the process at once.
    platBeginShutdown();
    freeDemo();
    closeWindow(nullptr);
    if (int signal = platEndSignal()) return 128 + signal;
    return code;
}
