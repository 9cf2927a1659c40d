/*
 * Shows the tray icon and its menu. Tray::create exports an item object on the session bus,
 * requests a bus name and watches for the tray's watcher; when that appears, the item registers
 * with it and the desktop can read its properties and call its methods. If the watcher is absent,
 * vanishes or refuses, show_fallback brings up a GtkStatusIcon. Both routes end in the same
 * on_event callback. TrayMenu works apart from Tray: pop_up opens it, and a chosen item's id goes
 * to on_item. Callbacks get a raw pointer to the Impl, whose address does not change when its
 * unique_ptr moves.
 */
#include "platform/tray.h"

#include <unistd.h>

#include <gtk/gtk.h>

#include "common/result.h"
#include "panel_core/tray_pixmap.h"

namespace vellum_quills::platform {

namespace {

constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";
constexpr const char* item_path = "/StatusNotifierItem";

// GDBus checks incoming calls against this description before it reaches item_method or
// item_property, so a name handled there must also be declared here, with the type the handler
// returns.
constexpr const char* item_interface_xml = R"xml(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// An empty array has no element to take a type from, so the element type is given.
GVariant* empty_pixmaps() {
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

}  // namespace

// --- The menu -------------------------------------------------------------------------------------

struct TrayMenu::Impl {
    GtkWidget* menu = nullptr;
    std::function<void(std::string_view)> on_item;
    // Each menu item holds a pointer to its string in here, so the vector must not reallocate or
    // change once create has filled it.
    std::vector<std::string> ids;
};

namespace {

void menu_item_activated(GtkMenuItem* item, gpointer data) {
    auto* impl = static_cast<TrayMenu::Impl*>(data);
    const auto* id = static_cast<const std::string*>(g_object_get_data(G_OBJECT(item), "vellum-quills-id"));
    if (id != nullptr && impl->on_item) {
        impl->on_item(*id);
    }
}

}  // namespace

Result<std::unique_ptr<TrayMenu>> TrayMenu::create(const std::vector<TrayMenuItem>& items,
                                                   std::function<void(std::string_view)> on_item) {
    auto impl = std::make_unique<Impl>();
    impl->on_item = std::move(on_item);
    // Reserving keeps the strings in place: with three items and no reserve, a later push_back
    // could move the first string and leave its menu item with a dangling pointer.
    impl->ids.reserve(items.size());
    impl->menu = gtk_menu_new();
    if (impl->menu == nullptr) {
        return fail("the menu could not be created");
    }
    // A new widget has a floating reference; sinking it gives this object one of its own, which
    // the destructor drops after destroying the menu.
    g_object_ref_sink(impl->menu);
    for (const TrayMenuItem& entry : items) {
        impl->ids.push_back(entry.id);
        GtkWidget* item = gtk_menu_item_new_with_label(entry.label.c_str());
        g_object_set_data(G_OBJECT(item), "vellum-quills-id", &impl->ids.back());
        g_signal_connect(item, "activate", G_CALLBACK(menu_item_activated), impl.get());
        gtk_menu_shell_append(GTK_MENU_SHELL(impl->menu), item);
        gtk_widget_show(item);
    }
    return std::unique_ptr<TrayMenu>(new TrayMenu(std::move(impl)));
}

TrayMenu::TrayMenu(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

TrayMenu::~TrayMenu() {
    gtk_widget_destroy(impl_->menu);
    g_object_unref(impl_->menu);
}

void TrayMenu::pop_up() {
    GtkMenu* menu = GTK_MENU(impl_->menu);
    // Inside a GTK input handler, such as a click on the legacy icon, the real event places the
    // menu. The call returns a copy, so it is freed here.
    GdkEvent* current = gtk_get_current_event();
    if (current != nullptr) {
        gtk_menu_popup_at_pointer(menu, current);
        gdk_event_free(current);
        return;
    }
    // A StatusNotifierItem's ContextMenu arrives over D-Bus, not as an input event: place the menu
    // by a stand-in press at the pointer on the root window.
    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
    // gdk_event_free drops the event's reference to its window, so one is taken here; without it
    // the root window would lose a reference at each call.
    event->button.window = GDK_WINDOW(g_object_ref(gdk_get_default_root_window()));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = x;
    event->button.y = y;
    event->button.x_root = x;
    event->button.y_root = y;
    event->button.button = GDK_BUTTON_SECONDARY;
    // GTK finds the pointer position through the event's window and device, so the event needs
    // both.
    gdk_event_set_device(event, pointer);
    gtk_menu_popup_at_pointer(menu, event);
    gdk_event_free(event);
}

// --- The icon -------------------------------------------------------------------------------------

struct Tray::Impl {
    TrayIcon icon;
    std::function<void(TrayEvent)> on_event;
    // These stay null or zero until create sets them up, and the destructor skips whatever still
    // is.
    GDBusConnection* bus = nullptr;
    GDBusNodeInfo* node = nullptr;
    guint object_id = 0;
    guint watch_id = 0;
    std::string bus_name;
    // Made at the first show_fallback(true) and then kept, hidden or shown, until the destructor.
    GtkStatusIcon* fallback = nullptr;

    void show_fallback(bool shown);
};

namespace {

void item_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                 GDBusMethodInvocation* invocation, gpointer data) {
    auto* impl = static_cast<Tray::Impl*>(data);
    // The declared methods return nothing, so a null value is the whole answer. It is sent first
    // so that the desktop does not wait for on_event.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    const std::string_view name(method);
    if (name == "Activate") {
        // The bus reports a finished click rather than a press and a release, so each becomes an
        // `up` event; a click on the legacy icon gives `down` and then `up`.
        impl->on_event(TrayClick{TrayButton::left, TrayButtonState::up});
    } else if (name == "ContextMenu") {
        impl->on_event(TrayClick{TrayButton::right, TrayButtonState::up});
    } else if (name == "SecondaryActivate") {
        impl->on_event(TrayClick{TrayButton::middle, TrayButtonState::up});
    } else {
        impl->on_event(TrayPointer{});
    }
}

GVariant* item_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
                        gpointer data) {
    const auto* impl = static_cast<Tray::Impl*>(data);
    const std::string_view name(property);
    const TrayIcon& icon = impl->icon;
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(icon.id.c_str());
    if (name == "Title") return g_variant_new_string(icon.tooltip.c_str());
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (name == "IconPixmap") {
        const std::vector<std::uint8_t> argb = argb_from_rgba(icon.rgba);
        // The new array copies the bytes, so argb may go out of scope. The containers built around
        // it take over the floating references, so nothing is released here. The outer array has
        // one element because the icon is offered in a single size.
        GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
        GVariant* pixmap = g_variant_new("(ii@ay)", icon.width, icon.height, bytes);
        return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &pixmap, 1);
    }
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return empty_pixmaps();
    if (name == "ToolTip") {
        return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), icon.tooltip.c_str(), "");
    }
    return g_variant_new_string("");  // IconName, OverlayIconName, AttentionIconName, AttentionMovieName
}

const GDBusInterfaceVTable item_vtable{item_method, item_property, nullptr, {}};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

gboolean status_icon_button(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    auto* impl = static_cast<Tray::Impl*>(data);
    // GDK sends these in addition to the ordinary presses, so for a double click on_event sees
    // down, up, down, double click, up. The button is not looked at.
    if (event->type == GDK_2BUTTON_PRESS || event->type == GDK_3BUTTON_PRESS) {
        impl->on_event(TrayDoubleClick{});
        return FALSE;
    }
    const TrayButtonState state = event->type == GDK_BUTTON_RELEASE ? TrayButtonState::up : TrayButtonState::down;
    switch (event->button) {
        case GDK_BUTTON_PRIMARY:
            impl->on_event(TrayClick{TrayButton::left, state});
            break;
        case GDK_BUTTON_MIDDLE:
            impl->on_event(TrayClick{TrayButton::middle, state});
            break;
        case GDK_BUTTON_SECONDARY:
            impl->on_event(TrayClick{TrayButton::right, state});
            break;
        default:
            break;
    }
    return FALSE;
}

GtkStatusIcon* make_status_icon(Tray::Impl* impl) {
    const TrayIcon& icon = impl->icon;
    // g_bytes_new copies the pixels, and each unref below drops only the local reference, since
    // the pixbuf and the status icon hold their own.
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                                  icon.width * 4);
    g_bytes_unref(bytes);
    GtkStatusIcon* status = gtk_status_icon_new_from_pixbuf(pixbuf);
    g_object_unref(pixbuf);
    gtk_status_icon_set_name(status, icon.id.c_str());
    gtk_status_icon_set_title(status, icon.tooltip.c_str());
    gtk_status_icon_set_tooltip_text(status, icon.tooltip.c_str());
    g_signal_connect(status, "button-press-event", G_CALLBACK(status_icon_button), impl);
    g_signal_connect(status, "button-release-event", G_CALLBACK(status_icon_button), impl);
    return status;
}

#pragma GCC diagnostic pop

void registered_with_watcher(GObject* source, GAsyncResult* result, gpointer data) {
    auto* impl = static_cast<Tray::Impl*>(data);
    GError* error = nullptr;
    GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    // A refusal, a timeout and a watcher that left in the meantime all arrive here as an error.
    if (answer == nullptr) {
        g_printerr("The tray did not take the icon (%s); using the legacy tray.\n", error->message);
        g_error_free(error);
        impl->show_fallback(true);
        return;
    }
    g_variant_unref(answer);
    // The legacy icon is hidden only once the watcher has accepted the item, so it stays up during
    // registration.
    impl->show_fallback(false);
}

// Runs whenever the watcher's name gets an owner, so a restarted watcher has the item registered
// again. The call does not block; its answer, or an error after 2000 ms, goes to
// registered_with_watcher.
void watcher_appeared(GDBusConnection* bus, const gchar*, const gchar*, gpointer data) {
    auto* impl = static_cast<Tray::Impl*>(data);
    g_dbus_connection_call(bus, watcher_name, watcher_path, watcher_name, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", impl->bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000,
                           nullptr, registered_with_watcher, impl);
}

// GDBus also calls this at the start of the watch if nobody owns the name, which is how a desktop
// without a watcher gets the legacy icon.
void watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
    static_cast<Tray::Impl*>(data)->show_fallback(true);
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void Tray::Impl::show_fallback(bool shown) {
    // Hiding before any fallback exists does nothing; no icon is made just to be hidden.
    if (shown && fallback == nullptr) {
        fallback = make_status_icon(this);
    }
    if (fallback != nullptr) {
        gtk_status_icon_set_visible(fallback, shown ? TRUE : FALSE);
    }
}
#pragma GCC diagnostic pop

Result<std::unique_ptr<Tray>> Tray::create(const TrayIcon& icon,
                                           std::function<void(TrayEvent)> on_event) {
    // make_status_icon reads height rows of width * 4 bytes without padding, so the buffer must
    // match exactly: 22 by 22 pixels need 1936 bytes.
    if (icon.width <= 0 || icon.height <= 0 || icon.rgba.size() != static_cast<std::size_t>(icon.width * icon.height * 4)) {
        return fail("the tray icon's pixels do not match its size");
    }
    auto impl = std::make_unique<Impl>();
    impl->icon = icon;
    impl->on_event = std::move(on_event);
    GError* error = nullptr;
    impl->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (impl->bus == nullptr) {
        // No session bus: only the legacy tray can carry the icon.
        g_error_free(error);
        impl->show_fallback(true);
        return std::unique_ptr<Tray>(new Tray(std::move(impl)));
    }
    impl->node = g_dbus_node_info_new_for_xml(item_interface_xml, nullptr);
    // The object is registered before the name is requested and the watcher is told, so whoever
    // learns the name finds the object already there.
    impl->object_id = g_dbus_connection_register_object(impl->bus, item_path, impl->node->interfaces[0], &item_vtable,
                                                        impl.get(), nullptr, &error);
    if (impl->object_id == 0) {
        std::string text = error->message;
        g_error_free(error);
        return fail(text);
    }
    // The process id keeps two running copies apart: process 4321 asks for
    // org.kde.StatusNotifierItem-4321-1.
    impl->bus_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
    GVariant* owned = g_dbus_connection_call_sync(impl->bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", impl->bus_name.c_str(), 4u), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (owned == nullptr) {
        std::string text = error->message;
        g_error_free(error);
        return fail(text);
    }
    g_variant_unref(owned);
    // Both callbacks come from the main loop, not from this call, so create returns before the
    // item is registered or the fallback is shown.
    impl->watch_id = g_bus_watch_name_on_connection(impl->bus, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                    watcher_appeared, watcher_vanished, impl.get(), nullptr);
    return std::unique_ptr<Tray>(new Tray(std::move(impl)));
}

Tray::Tray(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Tray::~Tray() {
    // The watch and the object go first because they use the connection, whose reference is
    // dropped last.
    if (impl_->watch_id != 0) g_bus_unwatch_name(impl_->watch_id);
    if (impl_->object_id != 0) g_dbus_connection_unregister_object(impl_->bus, impl_->object_id);
    if (impl_->node != nullptr) g_dbus_node_info_unref(impl_->node);
    if (impl_->fallback != nullptr) g_object_unref(impl_->fallback);
    if (impl_->bus != nullptr) g_object_unref(impl_->bus);
}

}  // namespace vellum_quills::platform
