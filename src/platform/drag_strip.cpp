/*
 * Starts a window move when the primary button goes down in the drag region. `install_drag_strip`
 * connects `button_pressed` to the existing web view, and the handler passes the move on to the
 * toolkit with the press that began it.
 */
#include "platform/drag_strip.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "common/result.h"
#include "mac_drag/drag_region.h"

namespace vellum_quills::platform {

namespace {

// Runs before the web view's own handler; answering TRUE keeps the press from the page.
gboolean button_pressed(GtkWidget* view, GdkEventButton* event, gpointer) {
    // The second press of a double click also arrives as GDK_2BUTTON_PRESS, which goes through to
    // the page.
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) {
        return FALSE;
    }
    const double strip_width = gtk_widget_get_allocated_width(view);
    if (!mac_drag::in_drag_region(event->x, event->y, strip_width)) {
        return FALSE;
    }
    GtkWidget* window = gtk_widget_get_toplevel(view);
    if (!gtk_widget_is_toplevel(window)) {
        return FALSE;
    }
    // The region test uses coordinates relative to the view, while the move needs those of the
    // root window.
    gtk_window_begin_move_drag(GTK_WINDOW(window), static_cast<gint>(event->button), static_cast<gint>(event->x_root),
                               static_cast<gint>(event->y_root), event->time);
    return TRUE;
}

}  // namespace

Result<void> install_drag_strip(MainWindow& window) {
    WebKitWebView* view = window.web_view();
    if (view == nullptr) {
        return fail("main window has content view");
    }
    gtk_widget_add_events(GTK_WIDGET(view), GDK_BUTTON_PRESS_MASK);
    g_signal_connect(view, "button-press-event", G_CALLBACK(button_pressed), nullptr);
    return {};
}

}  // namespace vellum_quills::platform
