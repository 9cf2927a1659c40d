#include "platform/page_operations.h"

#include <cmath>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "common/result.h"
#include "main/command_texts.h"
#include "platform/clipboard.h"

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
        case PageOperation::window_set_min_size:
        case PageOperation::window_set_size: {
            VQ_TRY_ASSIGN(auto width, args.number("width"));
            VQ_TRY_ASSIGN(auto height, args.number("height"));
            const int w = static_cast<int>(std::lround(std::max(width, 1.0)));
            const int h = static_cast<int>(std::lround(std::max(height, 1.0)));
            if (call.operation == PageOperation::window_set_size) {
                gtk_window_resize(gtk_window, w, h);
            } else {
                GdkGeometry geometry{};
                geometry.min_width = w;
                geometry.min_height = h;
                gtk_window_set_geometry_hints(gtk_window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
            }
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
        default:
            reply(run(window, call));
    }
}

}  // namespace vellum_quills::platform
