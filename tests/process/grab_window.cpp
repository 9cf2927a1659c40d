// Saves what an X window shows as a PNG, for the README's pictures of the panel. WebKitWebDriver's own
// screenshot waits forever for a frame under Xvfb, so the picture is taken from the X server instead,
// window only, its transparent corners kept.

#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: grab_window WINDOW_ID OUTPUT.png\n");
        return 2;
    }
    if (!gdk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    auto id = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
    GdkWindow* window = gdk_x11_window_foreign_new_for_display(gdk_display_get_default(), id);
    if (window == nullptr) {
        std::fprintf(stderr, "no window %s\n", argv[1]);
        return 1;
    }
    GdkPixbuf* picture = gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window), gdk_window_get_height(window));
    if (picture == nullptr) {
        std::fprintf(stderr, "window %s shows nothing\n", argv[1]);
        return 1;
    }
    GError* error = nullptr;
    if (!gdk_pixbuf_save(picture, argv[2], "png", &error, "compression", "9", nullptr)) {
        std::fprintf(stderr, "%s\n", error->message);
        return 1;
    }
    return 0;
}
