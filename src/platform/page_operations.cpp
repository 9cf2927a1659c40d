#include "platform/page_operations.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "common/result.h"
#include "panel_core/command_texts.h"
#include "platform/clipboard.h"
#include "panel_core/window_size.h"

namespace vellum_quills::platform {

namespace {

using nlohmann::json;

// Reads the named argument or says which one is wrong, in the same words as the program's commands.
class Arguments {
public:
    explicit Arguments(const PageCall& call) : call_(call) {}

    Result<double> number(const char* key) const {
        auto found = call_.args.find(key);
        if (found == call_.args.end()) {
            return fail(command_texts::missing_argument(call_.name, key));
        }
        if (!found->is_number() || !std::isfinite(found->get<double>())) {
            return fail(command_texts::invalid_argument(call_.name, key, "expected a number"));
        }
        return found->get<double>();
    }

    Result<std::string> text(const char* key) const {
        auto found = call_.args.find(key);
        if (found == call_.args.end()) {
            return fail(command_texts::missing_argument(call_.name, key));
        }
        if (!found->is_string()) {
            return fail(command_texts::invalid_argument(call_.name, key, "expected a string"));
        }
        return found->get<std::string>();
    }

private:
    const PageCall& call_;
};

int scale_of(GtkWidget* window) {
    return gtk_widget_get_scale_factor(window);
}

json size_json(int width, int height, int scale) {
    return json{{"width", width * scale}, {"height", height * scale}};
}

json position_json(int x, int y, int scale) {
    return json{{"x", x * scale}, {"y", y * scale}};
}

json rectangle_json(const GdkRectangle& rectangle, int scale) {
    return json{{"position", position_json(rectangle.x, rectangle.y, scale)},
                {"size", size_json(rectangle.width, rectangle.height, scale)}};
}

// The window manager's frame, where there is one, counts in the outer size and position.
GdkRectangle outer_rectangle(GtkWindow* window) {
    GdkRectangle frame{};
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    if (native != nullptr && gtk_widget_get_mapped(GTK_WIDGET(window))) {
        gdk_window_get_frame_extents(native, &frame);
        return frame;
    }
    gtk_window_get_position(window, &frame.x, &frame.y);
    gtk_window_get_size(window, &frame.width, &frame.height);
    return frame;
}

json current_monitor(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    GdkMonitor* monitor = native != nullptr ? gdk_display_get_monitor_at_window(display, native) : nullptr;
    if (monitor == nullptr) {
        monitor = gdk_display_get_primary_monitor(display);
    }
    if (monitor == nullptr) {
        return nullptr;
    }
    const int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle geometry{};
    GdkRectangle work_area{};
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work_area);
    const char* model = gdk_monitor_get_model(monitor);
    json result = rectangle_json(geometry, scale);
    result["name"] = model != nullptr ? json(model) : json(nullptr);
    result["workArea"] = rectangle_json(work_area, scale);
    result["scaleFactor"] = scale;
    return json{{"name", result["name"]},
                {"position", result["position"]},
                {"size", result["size"]},
                {"workArea", result["workArea"]},
                {"scaleFactor", result["scaleFactor"]}};
}

void start_dragging(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
}

Answer answer_null() {
    return std::string("null");
}

// How long a resize may take before the page gets its answer anyway: a window manager may refuse or
// change the size, and the page must not wait for a size that never comes.
constexpr guint resize_timeout_ms = 500;

// A resize the page waits for. GTK sends the new size to the X server only at its next layout, so an
// answer given at once would let the page read the old size right after (and move the window by the
// wrong width); the answer waits for the configure event that reports the requested size.
struct PendingResize {
    GtkWindow* window = nullptr;
    int width = 0;
    int height = 0;
    Reply reply;
    gulong configure_handler = 0;
    guint timeout = 0;
};

void finish_resize(PendingResize* pending) {
    g_signal_handler_disconnect(pending->window, pending->configure_handler);
    if (pending->timeout != 0) g_source_remove(pending->timeout);
    Reply reply = std::move(pending->reply);
    delete pending;
    reply(answer_null());
}

gboolean resize_configured(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    auto* pending = static_cast<PendingResize*>(data);
    if (event->width == pending->width && event->height == pending->height) finish_resize(pending);
    return FALSE;
}

gboolean resize_timed_out(gpointer data) {
    auto* pending = static_cast<PendingResize*>(data);
    pending->timeout = 0;  // this source ends by returning G_SOURCE_REMOVE
    finish_resize(pending);
    return G_SOURCE_REMOVE;
}

void resize_then_answer(MainWindow& main_window, int width, int height, Reply reply) {
    GtkWindow* window = main_window.window();
    int current_width = 0;
    int current_height = 0;
    gtk_window_get_size(window, &current_width, &current_height);
    main_window.resize(WindowSize{width, height});
    // A hidden window takes the size when it is shown; a window of that size gets no configure event.
    if (!gtk_widget_get_mapped(GTK_WIDGET(window)) || (current_width == width && current_height == height)) {
        reply(answer_null());
        return;
    }
    auto* pending = new PendingResize{window, width, height, std::move(reply), 0, 0};
    pending->configure_handler = g_signal_connect(window, "configure-event", G_CALLBACK(resize_configured), pending);
    pending->timeout = g_timeout_add(resize_timeout_ms, resize_timed_out, pending);
}

// The width and height arguments of set_size and set_min_size, in whole logical pixels the window can
// take; nothing reaches the toolkit otherwise. The window keeps the larger of each side of its minimum
// size and what set_size asks, and grows to a minimum size larger than its size (or than the size on
// its way to it, which the page need not have waited for), so it is the window that results which
// must fit.
Result<WindowSize> size_arguments(const MainWindow& window, const PageCall& call) {
    const Arguments args(call);
    VQ_TRY_ASSIGN(const double width, args.number("width"));
    VQ_TRY_ASSIGN(const double height, args.number("height"));
    WindowSize kept = window.min_size();
    if (call.operation == PageOperation::window_set_min_size) {
        WindowSize current;
        gtk_window_get_size(window.window(), &current.width, &current.height);
        const WindowSize coming = window.size_on_its_way();
        kept.width = std::max({kept.width, current.width, coming.width});
        kept.height = std::max({kept.height, current.height, coming.height});
    }
    return checked_window_size(call.name, width, height, scale_of(GTK_WIDGET(window.window())), kept);
}

Answer run(MainWindow& window, const PageCall& call) {
    GtkWindow* gtk_window = window.window();
    GtkWidget* widget = GTK_WIDGET(gtk_window);
    const Arguments args(call);
    switch (call.operation) {
        case PageOperation::clipboard_write_text: {
            VQ_TRY_ASSIGN(auto text, args.text("text"));
            write_clipboard_text(text);
            return answer_null();
        }
        case PageOperation::window_current_monitor:
            return current_monitor(gtk_window).dump();
        case PageOperation::window_inner_size: {
            int width = 0;
            int height = 0;
            gtk_window_get_size(gtk_window, &width, &height);
            return size_json(width, height, scale_of(widget)).dump();
        }
        case PageOperation::window_outer_size: {
            const GdkRectangle outer = outer_rectangle(gtk_window);
            return size_json(outer.width, outer.height, scale_of(widget)).dump();
        }
        case PageOperation::window_outer_position: {
            const GdkRectangle outer = outer_rectangle(gtk_window);
            return position_json(outer.x, outer.y, scale_of(widget)).dump();
        }
        case PageOperation::window_scale_factor:
            return json(scale_of(widget)).dump();
        case PageOperation::window_hide:
            window.hide();
            return answer_null();
        case PageOperation::window_set_min_size: {
            VQ_TRY_ASSIGN(const auto size, size_arguments(window, call));
            window.set_min_size(size);
            return answer_null();
        }
        case PageOperation::window_set_position: {
            VQ_TRY_ASSIGN(auto x, args.number("x"));
            VQ_TRY_ASSIGN(auto y, args.number("y"));
            const double scale = scale_of(widget);
            gtk_window_move(gtk_window, static_cast<int>(std::lround(x / scale)),
                            static_cast<int>(std::lround(y / scale)));
            return answer_null();
        }
        case PageOperation::window_start_dragging:
            start_dragging(gtk_window);
            return answer_null();
        case PageOperation::webview_set_zoom: {
            VQ_TRY_ASSIGN(auto factor, args.number("factor"));
            if (factor <= 0.0) {
                return fail(command_texts::invalid_argument(call.name, "factor", "expected a positive number"));
            }
            webkit_web_view_set_zoom_level(window.web_view(), factor);
            return answer_null();
        }
        case PageOperation::window_set_size:
        case PageOperation::updater_check:
        case PageOperation::updater_download:
        case PageOperation::updater_install:
        case PageOperation::resources_close:
            break;
    }
    return fail(command_texts::not_found(call.name));
}

}  // namespace

void run_page_operation(MainWindow& window, UpdaterService& updater, const PageCall& call, Reply reply) {
    switch (call.operation) {
        case PageOperation::updater_check:
            updater.check(call.args, std::move(reply));
            return;
        case PageOperation::updater_download:
            updater.download(call.args, std::move(reply));
            return;
        case PageOperation::updater_install:
            updater.install(call.args, std::move(reply));
            return;
        case PageOperation::resources_close:
            updater.close(call.args, std::move(reply));
            return;
        case PageOperation::window_set_size: {
            auto size = size_arguments(window, call);
            if (!size) return reply(std::unexpected(size.error()));
            resize_then_answer(window, size->width, size->height, std::move(reply));
            return;
        }
        default:
            reply(run(window, call));
    }
}

}  // namespace vellum_quills::platform
