// The setup dialog on GTK 3: the viewer picks a resolution and a colour depth
// and presses " Launch Demo !"; the launch callback opens the OpenGL window.
//
// Layout follows the program's dialog: the picture on the left, the
// "Resolution" group (eight radio buttons, 800x600 preselected, then the
// desktop's own size, "1920x1080 (desktop)") and the "Bpp" group (three,
// 32 bpp preselected) on the right, then the "Smooth edges" (multisampling)
// and "Smooth motion" (pictures at the display's rate) check boxes, both
// off, the launch button across the bottom. A failed launch
// leaves the dialog open for another choice; the close box ends it with -1;
// Escape does nothing.
//
// The dialog's picture (150x200, 256 colours) and icon (32x32, 16 colours)
// are BMP files that the program hands over with platSetDialogArt.
#include "platform/platform.h"

#include <gtk/gtk.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/windowing.h"

namespace {

struct Choice {
    int id;
    const char* label;
    int width, height;  // resolution buttons
    int bits;           // depth buttons
};

const Choice resolutions[] = {
    {1000, "320x200", 320, 200, 0},   {1001, "320x240", 320, 240, 0},
    {1002, "512x384", 512, 384, 0},   {1003, "640x400", 640, 400, 0},
    {1004, "640x480", 640, 480, 0},   {1005, "800x600", 800, 600, 0},
    {1006, "1024x768", 1024, 768, 0}, {1007, "1280x1024", 1280, 1024, 0},
    {DIALOG_DESKTOP_SIZE, "Desktop size", 0, 0, 0},  // labelled with the screen's size once known
};
const int RESOLUTION_COUNT = sizeof resolutions / sizeof resolutions[0];
const int SMOOTH_EDGE_SAMPLES = 4;  // what "Smooth edges" asks for
const Choice depths[] = {
    {1008, "16 bpp", 0, 0, 16},
    {1009, "24 bpp", 0, 0, 24},
    {1010, "32 bpp", 0, 0, 32},
};

// The running dialog: one at a time, modal.
struct Dialog {
    GtkWidget* window;
    GtkWidget* resolutionButtons[RESOLUTION_COUNT];
    GtkWidget* depthButtons[3];
    GtkWidget* smoothEdges;
    GtkWidget* smoothMotion;
    PlatLaunchFn launch;
    const PlatDialogScript* script;
    int result;  // 1 while running; then 0 (launched) or -1 (closed)
    bool busy;   // inside the launch callback
};

Dialog dialog;

// The art handed over by the program: BMP files in memory.
struct {
    const uint8_t* picture;
    size_t pictureSize;
    const uint8_t* icon;
    size_t iconSize;
} art;

// Decodes a BMP held in memory; null when there is none or it is unreadable.
GdkPixbuf* pixbufFromBmp(const uint8_t* data, size_t size) {
    if (!data || !size) return nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("bmp", nullptr);
    if (!loader) return nullptr;
    GdkPixbuf* pb = nullptr;
    if (gdk_pixbuf_loader_write(loader, data, size, nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
        pb = gdk_pixbuf_loader_get_pixbuf(loader);
        if (pb) g_object_ref(pb);
    } else {
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
    if (!pb) fprintf(stderr, "dialog: cannot read the embedded picture\n");
    return pb;
}

void pressLaunch() {
    if (dialog.busy || dialog.result != 1) return;
    PlatLaunchChoice choice = {0, 0, 0, 0, false};
    for (int i = 0; i < RESOLUTION_COUNT; i++)
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(dialog.resolutionButtons[i]))) {
            choice.width = resolutions[i].width;
            choice.height = resolutions[i].height;
            break;
        }
    for (int i = 0; i < 3; i++)
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(dialog.depthButtons[i]))) {
            choice.bits = depths[i].bits;
            break;
        }
    if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(dialog.smoothEdges))) choice.samples = SMOOTH_EDGE_SAMPLES;
    choice.smoothMotion = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(dialog.smoothMotion));
    dialog.busy = true;
    int r = dialog.launch(choice);
    dialog.busy = false;
    if (r == 0) {
        dialog.result = 0;
        gtk_main_quit();
    }
}

void onLaunchClicked(GtkButton*, gpointer) { pressLaunch(); }

gboolean onDelete(GtkWidget*, GdkEvent*, gpointer) {
    if (dialog.result == 1 && !dialog.busy) {
        dialog.result = -1;
        gtk_main_quit();
    }
    return TRUE;  // the window is destroyed by the caller once the loop ended
}

void selectById(int id) {
    if (id == DIALOG_SMOOTH_EDGES) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dialog.smoothEdges), TRUE);
    if (id == DIALOG_SMOOTH_MOTION) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dialog.smoothMotion), TRUE);
    for (int i = 0; i < RESOLUTION_COUNT; i++)
        if (resolutions[i].id == id)
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dialog.resolutionButtons[i]), TRUE);
    for (int i = 0; i < 3; i++)
        if (depths[i].id == id) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dialog.depthButtons[i]), TRUE);
}

gboolean runScript(gpointer) {
    for (int i = 0; i < 16 && dialog.script->actions[i] != DIALOG_END && dialog.result == 1; i++) {
        int action = dialog.script->actions[i];
        if (action == DIALOG_PRESS) pressLaunch();
        else if (action == DIALOG_CLOSE) onDelete(dialog.window, nullptr, nullptr);
        else selectById(action);
    }
    return G_SOURCE_REMOVE;
}

GtkWidget* radioGroup(const char* title, const Choice* choices, int count, GtkWidget** buttons) {
    GtkWidget* frame = gtk_frame_new(title);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_set_border_width(GTK_CONTAINER(box), 4);
    GSList* group = nullptr;
    for (int i = 0; i < count; i++) {
        buttons[i] = gtk_radio_button_new_with_label(group, choices[i].label);
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(buttons[i]));
        gtk_widget_set_name(buttons[i], choices[i].label);
        gtk_box_pack_start(GTK_BOX(box), buttons[i], FALSE, FALSE, 0);
    }
    gtk_container_add(GTK_CONTAINER(frame), box);
    return frame;
}

// "1920x1080 (desktop)": the size of the screen the dialog is on, in pixels.
void labelDesktopSize(GtkWidget* button) {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor && display && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return;
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    int scale = gdk_monitor_get_scale_factor(monitor);
    if (area.width <= 0 || area.height <= 0) return;
    char label[64];
    snprintf(label, sizeof label, "%dx%d (desktop)", area.width * scale, area.height * scale);
    gtk_button_set_label(GTK_BUTTON(button), label);
}

bool initGtk() {
    static int state;  // 0 untried, 1 up, -1 failed
    if (state) return state > 0;
    // The dialog goes where the show's window will go. An explicit
    // GDK_BACKEND stays as it is.
    if (const char* system = platWindowingSystem()) setenv("GDK_BACKEND", system, 0);
    state = gtk_init_check(nullptr, nullptr) ? 1 : -1;
    // GTK switches the process to the user's locale; numbers stay "C".
    setlocale(LC_NUMERIC, "C");
    return state > 0;
}

}  // namespace

void platSetDialogArt(const uint8_t* pictureBmp, size_t pictureSize, const uint8_t* iconBmp, size_t iconSize) {
    art.picture = pictureBmp;
    art.pictureSize = pictureSize;
    art.icon = iconBmp;
    art.iconSize = iconSize;
}

int platRunSetupDialog(PlatLaunchFn launch, const PlatDialogScript* script) {
    if (!initGtk()) return -2;
    std::memset(&dialog, 0, sizeof dialog);
    dialog.launch = launch;
    dialog.script = script;
    dialog.result = 1;

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    dialog.window = window;
    gtk_window_set_title(GTK_WINDOW(window), "ANTHOR - Corvalle 2000");
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_container_set_border_width(GTK_CONTAINER(window), 6);

    GdkPixbuf* icon = pixbufFromBmp(art.icon, art.iconSize);
    if (icon) gtk_window_set_icon(GTK_WINDOW(window), icon);
    GdkPixbuf* picture = pixbufFromBmp(art.picture, art.pictureSize);

    GtkWidget* outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    GtkWidget* top = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
    gtk_widget_set_valign(frame, GTK_ALIGN_CENTER);
    GtkWidget* image = picture ? gtk_image_new_from_pixbuf(picture) : gtk_image_new();
    gtk_widget_set_size_request(image, 150, 200);
    gtk_container_add(GTK_CONTAINER(frame), image);
    gtk_box_pack_start(GTK_BOX(top), frame, FALSE, FALSE, 0);

    GtkWidget* groups = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_box_pack_start(GTK_BOX(groups),
                       radioGroup("Resolution", resolutions, RESOLUTION_COUNT, dialog.resolutionButtons), FALSE,
                       FALSE, 0);
    gtk_box_pack_start(GTK_BOX(groups), radioGroup("Bpp", depths, 3, dialog.depthButtons), FALSE, FALSE, 0);
    labelDesktopSize(dialog.resolutionButtons[RESOLUTION_COUNT - 1]);
    dialog.smoothEdges = gtk_check_button_new_with_label("Smooth edges");
    gtk_widget_set_name(dialog.smoothEdges, "Smooth edges");
    gtk_widget_set_tooltip_text(dialog.smoothEdges,
                                "Multisampled edges (4 samples): smoother, and slower without a graphics card");
    gtk_box_pack_start(GTK_BOX(groups), dialog.smoothEdges, FALSE, FALSE, 0);
    dialog.smoothMotion = gtk_check_button_new_with_label("Smooth motion");
    gtk_widget_set_name(dialog.smoothMotion, "Smooth motion");
    gtk_widget_set_tooltip_text(dialog.smoothMotion,
                                "Pictures at the display's own rate, each between two steps of the show");
    gtk_box_pack_start(GTK_BOX(groups), dialog.smoothMotion, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(top), groups, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(outer), top, FALSE, FALSE, 0);

    GtkWidget* button = gtk_button_new_with_label(" Launch Demo !");
    gtk_widget_set_name(button, "launch");
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NORMAL);
    g_signal_connect(button, "clicked", G_CALLBACK(onLaunchClicked), nullptr);
    gtk_box_pack_start(GTK_BOX(outer), button, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), outer);

    selectById(1005);
    selectById(1010);
    g_signal_connect(window, "delete-event", G_CALLBACK(onDelete), nullptr);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(button);
    if (script) g_idle_add(runScript, nullptr);

    gtk_main();

    int result = dialog.result;
    gtk_widget_destroy(window);
    if (picture) g_object_unref(picture);
    if (icon) g_object_unref(icon);
    // Let GTK take the dialog off the screen before the demo starts.
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    std::memset(&dialog, 0, sizeof dialog);
    return result;
}
