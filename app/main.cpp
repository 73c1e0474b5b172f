// Ombrixal: the setup dialog, the loading sequence, the five scenes, shutdown.
#include <cstdio>

#include "app/clock.h"
#include "app/shell.h"
#include "app/window.h"
#include "gfx/glstate.h"

// The setup dialog's picture and icon, embedded at build time.
extern const unsigned char dialogPictureBmp[], dialogIconBmp[];
extern const size_t dialogPictureBmp_size, dialogIconBmp_size;

int main() {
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

    int code = runMainLoop(SceneTable, SCENE_COUNT, nullptr);

    freeDemo();
    closeWindow(nullptr);
    return code;
}
