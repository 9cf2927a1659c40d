#include "platform/application.h"

#include <csignal>

#include <glib-unix.h>
#include <gtk/gtk.h>

#include "common/result.h"

namespace vellum_quills::platform {

struct Application::Impl {
    GtkApplication* application = nullptr;
    std::function<void()> first_launch;
    std::function<void()> second_launch;
    bool launched = false;
    bool held = false;
};

namespace {

gint command_line(GApplication*, GApplicationCommandLine*, gpointer data) {
    auto* impl = static_cast<Application::Impl*>(data);
    if (!impl->launched) {
        impl->launched = true;
        // The panel stays up while hidden: only a quit ends the loop.
        g_application_hold(G_APPLICATION(impl->application));
        impl->held = true;
        if (impl->first_launch) impl->first_launch();
    } else if (impl->second_launch) {
        impl->second_launch();
    }
    return 0;
}

gboolean run_posted(gpointer data) {
    auto* work = static_cast<std::function<void()>*>(data);
    (*work)();
    return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

}  // namespace

Result<void> open_display() {
    gdk_set_allowed_backends("x11");
    // The toolkit would load the system's OpenGL driver (LLVM included, in software rendering) just
    // to rank visuals for GL areas, which the panel has none of: a large part of the start-up time.
    // A GDK_GL setting of the user's own is kept.
    g_setenv("GDK_GL", "disable", FALSE);
    // The page is drawn without the GPU (hardware acceleration policy "never"), yet WebKit would still
    // probe GTK for GL to choose a DMA-BUF renderer, and with GL off warn at every start that hardware
    // acceleration is disabled. Its renderer without DMA-BUF draws the page the same, and its other
    // warnings still reach standard error. A setting of the user's own is kept here too.
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = g_getenv("DISPLAY");
        return fail(std::string("cannot open display: ") + (display != nullptr ? display : ""));
    }
    return {};
}

Result<std::unique_ptr<Application>> Application::create(const std::string& identifier) {
    auto impl = std::make_unique<Impl>();
    impl->application = gtk_application_new(identifier.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
    if (impl->application == nullptr) {
        return fail("the application identifier " + identifier + " is not valid");
    }
    g_signal_connect(impl->application, "command-line", G_CALLBACK(command_line), impl.get());
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(impl->application), nullptr, &error)) {
        std::string text = error->message;
        g_error_free(error);
        g_object_unref(impl->application);
        return fail(text);
    }
    return std::unique_ptr<Application>(new Application(std::move(impl)));
}

Application::Application(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Application::~Application() {
    g_object_unref(impl_->application);
}

bool Application::is_remote() const {
    return g_application_get_is_remote(G_APPLICATION(impl_->application)) != FALSE;
}

int Application::run(const std::vector<std::string>& arguments, std::function<void()> first_launch,
                     std::function<void()> second_launch) {
    impl_->first_launch = std::move(first_launch);
    impl_->second_launch = std::move(second_launch);
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    return g_application_run(G_APPLICATION(impl_->application), static_cast<int>(arguments.size()), argv.data());
}

void Application::quit() {
    if (impl_->held) {
        impl_->held = false;
        g_application_release(G_APPLICATION(impl_->application));
    }
    g_application_quit(G_APPLICATION(impl_->application));
}

void post_to_main(std::function<void()> work) {
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(work)),
                               free_posted);
}

void on_termination_signals(std::function<void()> handler) {
    auto* shared = new std::function<void()>(std::move(handler));  // lives as long as the process
    for (int signal_number : {SIGTERM, SIGINT}) {
        g_unix_signal_add(signal_number, [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_CONTINUE;
        }, shared);
    }
}

}  // namespace vellum_quills::platform
