// A stand-in for the desktop's org.kde.StatusNotifierWatcher: it accepts item registrations and
// prints one line per item ("registered <service>"), so a test can find the program's tray item and
// call it as a panel would.

#include <cstdio>
#include <string>
#include <vector>

#include <gio/gio.h>

namespace {

// Answers as the tray watcher on the session bus while it owns the name. main publishes one object
// described by this XML, asks for the bus name and runs a GLib main loop, which delivers calls to
// method and property. The two share items: registrations append to it and reads of the item list
// are built from it. Progress goes to stdout, where ready comes once the name is owned.
constexpr const char* watcher_xml = R"xml(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>)xml";

std::vector<std::string> items;

void method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GVariant* parameters,
            GDBusMethodInvocation* invocation, gpointer) {
    const gchar* service = nullptr;
    // &s borrows the string from parameters instead of copying it, so items stores its own copy.
    g_variant_get(parameters, "(&s)", &service);
    if (std::string(name) == "RegisterStatusNotifierItem") {
        items.emplace_back(service);
        std::printf("registered %s\n", service);
        // Stdout is block-buffered when it is a pipe, so without the flush a waiting reader would
        // not see the line yet.
        std::fflush(stdout);
    }
    // Host registrations get this empty reply too, though nothing is recorded for them.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**, gpointer) {
    const std::string which(name);
    if (which == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
    if (which == "ProtocolVersion") return g_variant_new_int32(0);
    // What remains is the item list; naming the array type up front lets an empty list be built as
    // well.
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (const std::string& item : items) g_variant_builder_add(&builder, "s", item.c_str());
    return g_variant_builder_end(&builder);
}

const GDBusInterfaceVTable vtable{method, property, nullptr, {}};

void acquired(GDBusConnection*, const gchar*, gpointer) {
    std::printf("ready\n");
    std::fflush(stdout);
}

void lost(GDBusConnection*, const gchar*, gpointer loop) {
    std::fprintf(stderr, "could not own org.kde.StatusNotifierWatcher\n");
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
}

}  // namespace

int main() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        std::fprintf(stderr, "no session bus: %s\n", error->message);
        return 1;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(watcher_xml, nullptr);
    // Registered before the name is requested, so a client that sees the name appear finds the
    // object in place.
    g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable, nullptr, nullptr,
                                      nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE, acquired, lost,
                                 loop, nullptr);
    // The loop ends only when lost quits it, hence the failure code.
    g_main_loop_run(loop);
    return 1;
}
