/*
 * Builds the undecorated keep-above window with its web view, serves the page's files and carries
 * messages between page and program. `create` sets everything up and starts loading while the
 * window is still hidden; GTK and WebKit signals then reach the free functions, most of which get
 * the shared `Impl` as their data pointer. A page message goes through `message_received` to the
 * program's handler, whose answer settles the page's promise. In the other direction `emit` queues
 * scripts, which `load_changed` releases once the page has loaded.
 */
#include "platform/main_window.h"

#include <deque>
#include <utility>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "common/result.h"
#include "panel_core/command_texts.h"
#include "panel_core/bridge_admission.h"
#include "panel_core/page_scripts.h"

namespace vellum_quills::platform {

namespace {

// G_CALLBACK casts the function's type away, so the compiler does not check a handler against its
// signal: parameters and return type must be matched by hand.
template <class Function>
void connect(gpointer instance, const char* signal, Function callback, gpointer data) {
    g_signal_connect(instance, signal, G_CALLBACK(callback), data);
}

}  // namespace

// Its address is the data pointer of the signals and of the URI scheme, so it stays in one heap
// block: moving the unique_ptr from `create` into the window does not move the object.
struct MainWindow::Impl {
    MainWindowOptions settings;
    AssetServer assets;
    PageMessageHandler on_message;
    std::function<void()> close_request;
    std::function<void()> automation_closed;

    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    // True from the end of one load to the start of the next; while it is false, scripts wait in
    // `pending_events`.
    bool page_loaded = false;
    std::deque<std::string> pending_events;
    bool shown_once = false;
    WindowSize min_size;
    // The size last asked for through `resize`, until a configure event reports exactly that size;
    // 0 × 0 when no request is open.
    WindowSize size_on_its_way;

    // Sends the queued scripts in the order they were emitted. No callback is given, so a script's
    // result or error is not reported back here.
    void flush_events() {
        while (!pending_events.empty()) {
            std::string script = std::move(pending_events.front());
            pending_events.pop_front();
            webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                                nullptr, nullptr, nullptr, nullptr);
        }
    }
};

namespace {

using Impl = MainWindow::Impl;

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
    const auto* impl = static_cast<Impl*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    std::optional<std::string> path = asset_path(uri != nullptr ? uri : "");
    // An address of another origin and a path without a file end alike, in the not-found error
    // below.
    std::optional<ServedFile> file = path ? impl->assets(*path) : std::nullopt;
    if (!file) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No file of the page at %s", uri);
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The body moves to the heap because WebKit may read the stream after this function has
    // returned. The GBytes owns the string and deletes it with its last reference, so the bytes
    // are not copied.
    auto* body = new std::string(std::move(file->body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer owned) { delete static_cast<std::string*>(owned); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body->size()));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, file->content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", file->content_type.c_str());
    // The module script and the fonts are fetched in CORS mode, and WebKit gives a custom scheme's
    // page no origin it would count as the same: without this header it refuses the page's script.
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "app://localhost");
    if (file->content_security_policy) {
        soup_message_headers_append(headers, "Content-Security-Policy", file->content_security_policy->c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    // Each wrapper holds its own reference to what it wraps, so these calls drop only this
    // function's share, and the body lives until WebKit has finished with the response.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// Only our own pages are shown: every navigation elsewhere and every new window is refused.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    // A new window is refused whatever its address, even one of the page's own.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // FALSE leaves other decisions, such as those about a response, to WebKit's default; TRUE says
    // that the decision was made here.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri != nullptr && on_page_origin(uri)) {
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);
    }
    return TRUE;
}

// The common path of both message handlers: it turns the value into JSON text, wraps the reply so
// that it is settled once, and passes both to `on_message`. `sender` comes from the handler that
// was called, so nothing in the JSON can change it.
gboolean message_received(Impl* impl, Sender sender, JSCValue* value, WebKitScriptMessageReply* reply) {
    char* json = jsc_value_to_json(value, 0);
    // The conversion gives null for a value that JSON cannot express, such as undefined; the
    // handler then gets an empty message.
    std::string message = json != nullptr ? json : "";
    g_free(json);
    // This is the address of the view's top document, also when the message came from a frame
    // inside it.
    const char* uri = webkit_web_view_get_uri(impl->view);

    // The answer may come later from a worker; the reply and its script context are kept until then,
    // and a reply dropped without an answer still settles the page's promise.
    struct Pending {
        WebKitScriptMessageReply* reply;
        JSCContext* context;
        std::string command;
        bool answered = false;
        // Runs when the last copy of the reply function is gone, which may be long after
        // `message_received` has returned; the two references taken below are given back here.
        ~Pending() {
            if (!answered) {
                webkit_script_message_reply_return_error_message(reply, command_texts::task_failed(command).c_str());
            }
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        }
    };
    // Parsed here only to name the command in the error of a dropped reply. A broken message gives
    // an empty name and is still passed on, so that the handler can answer it.
    const nlohmann::json parsed = nlohmann::json::parse(message, nullptr, false);
    std::string command = parsed.is_object() && parsed.contains("cmd") && parsed["cmd"].is_string()
                              ? parsed["cmd"].get<std::string>()
                              : std::string();
    // The reply function can be copied, as the bridge host does, so its copies share one `Pending`
    // and with it one `answered` flag.
    auto pending = std::make_shared<Pending>(webkit_script_message_reply_ref(reply),
                                             JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))), std::move(command));
    impl->on_message(sender, uri != nullptr ? uri : "", message,
                     [pending](Result<std::string> answer) {
                         // A promise settles once, so a second call, on whichever copy, does
                         // nothing.
                         if (pending->answered) {
                             return;
                         }
                         pending->answered = true;
                         if (answer) {
                             // The page gets the JSON text and parses it itself (docs/bridge.md):
                             // WebKit's conversion of a whole library as a structured value holds
                             // this main loop and the page for far longer than the page's parse.
                             auto* text = new std::string(std::move(*answer));
                             GBytes* bytes = g_bytes_new_with_free_func(
                                 text->data(), text->size(),
                                 [](gpointer owned) { delete static_cast<std::string*>(owned); }, text);
                             JSCValue* result = jsc_value_new_string_from_bytes(pending->context, bytes);
                             g_bytes_unref(bytes);
                             webkit_script_message_reply_return_value(pending->reply, result);
                             g_object_unref(result);
                         } else {
                             webkit_script_message_reply_return_error_message(pending->reply, answer.error().to_string().c_str());
                         }
                     });
    // TRUE tells WebKit that the reply is dealt with here, be it now or later.
    return TRUE;
}

// `page_content` connects this to the bridge world's handler, and that connection alone makes a
// message count as the top document's.
gboolean top_document_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                              gpointer data) {
    return message_received(static_cast<Impl*>(data), Sender::top_document, value, reply);
}

// `page_content` connects this to the page world's handler. Frames can reach that one too, so even
// a message from the top document's own script is marked as coming from any frame.
gboolean any_frame_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
    return message_received(static_cast<Impl*>(data), Sender::any_frame, value, reply);
}

void load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    if (event == WEBKIT_LOAD_STARTED) {
        // A reload takes the same path: events emitted between its start and its finish are kept
        // and reach the new document in order.
        impl->page_loaded = false;
    } else if (event == WEBKIT_LOAD_FINISHED) {
        impl->page_loaded = true;
        impl->flush_events();
    }
}

// A crashed web process would leave an empty window that nothing on the page can hide or quit.
void web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    // An end by API was asked for by the program itself, so the page is not loaded again.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
        return;
    }
    g_printerr("The page's process ended; loading the page again.\n");
    // The new load passes through `load_changed`, which holds events back from its start until the
    // page is there.
    webkit_web_view_load_uri(view, impl->settings.start_uri.c_str());
}

// TRUE suppresses the menu. `create` connects this only without developer extras, whose inspector
// is opened from that menu.
gboolean context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
    return TRUE;
}

gboolean delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    if (impl->close_request) {
        impl->close_request();
    }
    // TRUE stops GTK's default, which would destroy the window. What closing means is up to the
    // handler; without one the request has no effect.
    return TRUE;
}

gboolean window_configured(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    // Both sides must match: after `resize` to 800 × 600, an event for 800 × 500 leaves the
    // request open and one for 800 × 600 clears it.
    if (event->width == impl->size_on_its_way.width && event->height == impl->size_on_its_way.height) {
        impl->size_on_its_way = {};
    }
    // FALSE lets GTK's own handling of the event go on, which the window's layout depends on.
    return FALSE;
}

void automation_view_closed(WebKitWebView*, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    if (impl->automation_closed) {
        impl->automation_closed();
    }
}

// The automation session gets the existing view instead of a new one. WebKit expects that view to
// have been made with `is-controlled-by-automation`, which `create` sets from the same option that
// allows automation.
WebKitWebView* automation_create_web_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<Impl*>(data)->view;
}

void automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    const MainWindowOptions& settings = static_cast<Impl*>(data)->settings;
    guint64 version[3] = {0, 0, 0};
    gchar** parts = g_strsplit(settings.version.c_str(), ".", 3);
    // Each part is read up to its first non-digit, and missing parts stay 0: `2.5` gives 2, 5, 0
    // and `2.5.1-rc` gives 2, 5, 1.
    for (int index = 0; index < 3 && parts[index] != nullptr; ++index) {
        version[index] = g_ascii_strtoull(parts[index], nullptr, 10);
    }
    g_strfreev(parts);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, settings.title.c_str());
    webkit_application_info_set_version(info, static_cast<guint64>(version[0]), static_cast<guint64>(version[1]),
                                        static_cast<guint64>(version[2]));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    connect(session, "create-web-view", automation_create_web_view, data);
}

// The maximise and minimise functions are left out of the window manager's menu and buttons.
void window_realized(GtkWidget* widget, gpointer) {
    // The GDK window exists only once the widget is realized, so `create` cannot do this directly.
    // Without GDK_FUNC_ALL in the set, the flags name what is allowed rather than what is taken
    // away.
    gdk_window_set_functions(gtk_widget_get_window(widget),
                             static_cast<GdkWMFunction>(GDK_FUNC_RESIZE | GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
}

// Must run before the view loads its first address, because an `app:` address can be served only
// once the scheme is registered.
WebKitWebContext* page_context(Impl* impl) {
    WebKitWebContext* context = webkit_web_context_get_default();
    // One local page: caching documents for back and forward or for other sites only costs memory.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(context, "app", serve_asset, impl, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Secure makes the page count as a secure context, local keeps non-local pages from reaching
    // the scheme, and CORS-enabled lets requests to it be made in CORS mode.
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_local(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
    if (impl->settings.automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        connect(context, "automation-started", automation_started, impl);
    }
    return context;
}

// Runs `source` at the start of each top-level document, in the page's world or in the named `world`.
void add_top_frame_script(WebKitUserContentManager* content, std::string_view source, const char* world) {
    // A string_view need not end in a null byte, which the C functions rely on, hence the copy.
    const std::string text(source);
    WebKitUserScript* script =
        world == nullptr
            ? webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
            : webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    // The content manager holds its own reference to the script, so this one can go.
    webkit_user_script_unref(script);
}

// A frame's own script can reach only the handlers of its page world; the bridge world exists in the
// top frame alone, because only there is a script injected into it, and no page script can run in it.
// So the handler of that world is the top document's, and the page world's handler refuses everything
// (docs/bridge.md).
WebKitUserContentManager* page_content(Impl* impl) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    add_top_frame_script(content, page_world_script(), nullptr);
    add_top_frame_script(content, bridge_world_script(), bridge_world);
    // The handler's name is the signal's detail, so this connection hears that one handler.
    // Connecting comes before registering, so that no message can arrive while nobody listens.
    connect(content, (std::string("script-message-with-reply-received::") + bridge_message_handler).c_str(),
            top_document_message, impl);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, bridge_message_handler,
                                                                         bridge_world);
    connect(content, (std::string("script-message-with-reply-received::") + page_message_handler).c_str(),
            any_frame_message, impl);
    // A null world stands for the page's own.
    webkit_user_content_manager_register_script_message_handler_with_reply(content, page_message_handler, nullptr);
    return content;
}

// The caller owns the returned settings and releases them once the view holds its own reference.
WebKitSettings* page_settings(const MainWindowOptions& settings) {
    WebKitSettings* web = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(web, settings.developer_extras);
    webkit_settings_set_enable_page_cache(web, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(web, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(web, FALSE);
    webkit_settings_set_hardware_acceleration_policy(web, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    return web;
}

// The size is stored as well as given to GTK, so that `min_size` can report it; a later call
// replaces the earlier floor.
void set_window_min_size(Impl& impl, WindowSize size) {
    impl.min_size = size;
    GdkGeometry geometry{};
    geometry.min_width = size.width;
    geometry.min_height = size.height;
    gtk_window_set_geometry_hints(GTK_WINDOW(impl.window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
}

// Must run before the window is realized, because its GDK window is created with the visual set at
// that time.
void use_transparent_visual(GtkWidget* window) {
    GdkScreen* screen = gtk_widget_get_screen(window);
    GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
    // Blending alpha is the compositor's work. Without one, or without a visual that has alpha,
    // the window keeps its default visual.
    if (visual != nullptr && gdk_screen_is_composited(screen)) {
        gtk_widget_set_visual(window, visual);
        // Stops GTK from painting the theme's background behind the page, which would hide the
        // transparency.
        gtk_widget_set_app_paintable(window, TRUE);
    }
}

}  // namespace

std::unique_ptr<MainWindow> MainWindow::create(const MainWindowOptions& settings, AssetServer assets,
                                               PageMessageHandler on_message) {
    auto impl = std::make_unique<Impl>();
    impl->settings = settings;
    impl->assets = std::move(assets);
    impl->on_message = std::move(on_message);
    Impl* raw = impl.get();

    // The page chooses its own colours; the toolkit's dark variant would only tint the menus.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    raw->window = window;
    gtk_window_set_title(GTK_WINDOW(window), settings.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), settings.width, settings.height);
    set_window_min_size(*raw, WindowSize{settings.min_width, settings.min_height});
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(window), TRUE);
    gtk_window_set_accept_focus(GTK_WINDOW(window), TRUE);
    use_transparent_visual(window);
    // Connected while the window is still unrealized, so that the first realize is caught.
    connect(window, "realize", window_realized, raw);
    connect(window, "delete-event", delete_event, raw);
    connect(window, "configure-event", window_configured, raw);

    WebKitWebContext* context = page_context(raw);
    raw->content = page_content(raw);
    WebKitSettings* web_settings = page_settings(settings);
    // The context, the content manager and the automation flag can be set only at construction, so
    // they are passed here and cannot be changed on the finished view.
    raw->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                             raw->content, "settings", web_settings, "is-controlled-by-automation",
                                             settings.automation ? TRUE : FALSE, nullptr));
    g_object_unref(web_settings);
    // Alpha 0 lets the desktop show through wherever the page paints nothing, provided the
    // transparent visual could be set.
    GdkRGBA clear{0.0, 0.0, 0.0, 0.0};
    webkit_web_view_set_background_color(raw->view, &clear);
    // The handlers are connected before the load at the end, so that its first policy decision and
    // load events are not missed.
    connect(raw->view, "decide-policy", decide_policy, raw);
    connect(raw->view, "load-changed", load_changed, raw);
    connect(raw->view, "web-process-terminated", web_process_terminated, raw);
    if (!settings.developer_extras) {
        connect(raw->view, "context-menu", context_menu, raw);
    }
    if (settings.automation) {
        connect(raw->view, "close", automation_view_closed, raw);
    }
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(raw->view));
    // Only the view is shown here: the page loads in a hidden window, and `show` later has just
    // the toplevel left to show.
    gtk_widget_show(GTK_WIDGET(raw->view));
    webkit_web_view_load_uri(raw->view, settings.start_uri.c_str());
    return std::unique_ptr<MainWindow>(new MainWindow(std::move(impl)));
}

MainWindow::MainWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Destroying the toplevel also takes down the view inside it. The content manager is released
// separately, because `Impl` still holds the reference that `page_content` created.
MainWindow::~MainWindow() {
    if (impl_->window != nullptr) {
        gtk_widget_destroy(impl_->window);
    }
    g_clear_object(&impl_->content);
}

void MainWindow::show() {
    GtkWindow* window = GTK_WINDOW(impl_->window);
    // Comes first because the server's time is asked for through the native window, which may not
    // exist before the first show.
    gtk_widget_show(impl_->window);
    // A window manager that prevents focus stealing ignores requests stamped "now"; the X server's own
    // time counts as a fresh user action.
    GdkWindow* native = gtk_widget_get_window(impl_->window);
    guint32 time = native != nullptr && GDK_IS_X11_WINDOW(native) ? gdk_x11_get_server_time(native) : GDK_CURRENT_TIME;
    gtk_window_present_with_time(window, time);
}

void MainWindow::hide() {
    gtk_widget_hide(impl_->window);
}

bool MainWindow::visible() const {
    return gtk_widget_get_visible(impl_->window) != FALSE;
}

void MainWindow::emit(std::string_view event, const nlohmann::json& payload) {
    // Every event goes through the queue, even with the page loaded, so a new one cannot overtake
    // those still waiting.
    impl_->pending_events.push_back(emit_script(event, payload));
    if (impl_->page_loaded) {
        impl_->flush_events();
    }
}

void MainWindow::on_close_request(std::function<void()> handler) {
    // Replaces the earlier handler; an empty one makes `delete_event` ignore the request.
    impl_->close_request = std::move(handler);
}

void MainWindow::on_automation_closed(std::function<void()> handler) {
    impl_->automation_closed = std::move(handler);
}

void MainWindow::set_min_size(WindowSize size) {
    set_window_min_size(*impl_, size);
}

WindowSize MainWindow::min_size() const {
    return impl_->min_size;
}

void MainWindow::resize(WindowSize size) {
    // Recorded before the call because the resize is asynchronous: GTK may report the old size for
    // a while, and `size_on_its_way` gives the target until `window_configured` sees it reached.
    impl_->size_on_its_way = size;
    gtk_window_resize(GTK_WINDOW(impl_->window), size.width, size.height);
}

WindowSize MainWindow::size_on_its_way() const {
    return impl_->size_on_its_way;
}

GtkWindow* MainWindow::window() const {
    return GTK_WINDOW(impl_->window);
}

WebKitWebView* MainWindow::web_view() const {
    return impl_->view;
}

}  // namespace vellum_quills::platform
