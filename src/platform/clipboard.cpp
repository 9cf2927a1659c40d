#include "platform/clipboard.h"

#include <string>

#include <gtk/gtk.h>

namespace vellum_quills::platform {

void write_clipboard_text(std::string_view text) {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    const std::string owned(text);
    gtk_clipboard_set_text(clipboard, owned.c_str(), static_cast<gint>(owned.size()));
    // Lets a clipboard manager take the text over when this program ends (all targets).
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
}

void keep_clipboard_after_exit() {
    gtk_clipboard_store(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
}

}  // namespace vellum_quills::platform
