#include "desktop/desktop.h"

#include <pthread.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "agent_skill/agent_skill.h"
#include "library/library.h"
#include "platform/drag_strip.h"
#include "panel_core/allocator.h"
#include "panel_core/app_config.h"
#include "panel_core/change_watcher.h"
#include "panel_core/command_texts.h"
#include "panel_core/database.h"
#include "panel_core/dispatcher.h"
#include "panel_core/embedded_assets.h"
#include "panel_core/folders.h"
#include "panel_core/panel_events.h"
#include "platform/application.h"
#include "panel_core/bridge_admission.h"
#include "platform/bridge_host.h"
#include "platform/clipboard.h"
#include "platform/main_loop_watch.h"
#include "platform/main_window.h"
#include "platform/shortcut.h"
#include "platform/tray.h"
#include "platform/updater_operations.h"
#include "updater_diagnostics/updater_diagnostics.h"

extern char** environ;

namespace vellum_quills {

namespace {

constexpr const char* library_changed_event = "library-changed";
constexpr const char* shortcut_error_event = "shortcut-error";
// The one file a release archive holds, whatever the installed executable is called.
constexpr std::string_view release_executable_name = "vellum-quills";

void print_error(const std::string& line) {
    std::fputs(line.c_str(), stderr);
}

// Everything the desktop program takes from the compiled-in configuration, gathered once.
struct DesktopContext {
    std::string identifier;
    std::string version;
    bool testing = false;
    bool automation = false;
    // The executable's path as the process started: an installed update replaces the file there,
    // and a restart must start that new file, not the replaced one that /proc/self/exe still names.
    std::filesystem::path executable;
    platform::MainWindowOptions window;
    platform::TrayIcon icon;
    std::vector<platform::TrayMenuItem> menu;
};

DesktopContext build_desktop_context(const std::vector<std::string>& arguments) {
    const app_config::ConfiguredWindow& main_window = app_config::MAIN_WINDOW;
    DesktopContext context;
    context.identifier = std::string(app_config::IDENTIFIER);
    context.version = std::string(app_config::VERSION);
    context.testing = app_config::is_testing_identifier(context.identifier);
    if (auto executable = folders::current_executable()) context.executable = std::move(*executable);
    // Only the testing build (and the test-only executables) can be driven by WebKitWebDriver, and only
    // when asked on the first argument.
    context.automation = app_config::AUTOMATION_ALLOWED && arguments.size() > 1 && arguments[1] == "--automation";
    context.window = platform::MainWindowOptions{
        .title = std::string(main_window.title),
        .version = context.version,
        .width = static_cast<int>(main_window.width),
        .height = static_cast<int>(main_window.height),
        .min_width = static_cast<int>(main_window.min_width),
        .min_height = static_cast<int>(main_window.min_height),
        .start_uri = std::string(page_origin) + std::string(main_window.page),
        .developer_extras = false,
        .automation = context.automation,
    };
    context.icon = platform::TrayIcon{
        .id = std::string(app_config::PRODUCT_NAME),
        .tooltip = std::string(app_config::PRODUCT_NAME) + (context.testing ? " Testing" : ""),
        .width = static_cast<int>(app_config::ICON_SIZE),
        .height = static_cast<int>(app_config::ICON_SIZE),
        .rgba = {app_config::DEFAULT_WINDOW_ICON.begin(), app_config::DEFAULT_WINDOW_ICON.end()},
    };
    context.menu = {{"show", "Show"}, {"hide", "Hide to menu bar"}, {"quit", "Quit"}};
    return context;
}

// The context is built on a thread of its own with an 8 MiB stack, whatever the main thread's stack.
struct ContextJob {
    const std::vector<std::string>* arguments;
    std::optional<DesktopContext> context;
};

void* build_context_on_thread(void* data) {
    auto* job = static_cast<ContextJob*>(data);
    try {
        job->context = build_desktop_context(*job->arguments);
    } catch (...) {
        job->context.reset();
    }
    return nullptr;
}

std::optional<DesktopContext> build_context(const std::vector<std::string>& arguments) {
    constexpr std::size_t stack_size = 8 * 1024 * 1024;
    ContextJob job{&arguments, std::nullopt};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stack_size);
    pthread_t thread;
    const int started = pthread_create(&thread, &attributes, build_context_on_thread, &job);
    pthread_attr_destroy(&attributes);
    if (started != 0) {
        print_error(fmt::format("unable to create thread with 8MiB stack: {}\n", std::strerror(started)));
        std::exit(1);
    }
    pthread_setname_np(thread, "app-context");
    pthread_join(thread, nullptr);
    return std::move(job.context);
}

// The updater hook: the page's four updater operations go to this service. `emit` sends an event
// (the download's "updater-progress") to the page. An update replaces the running executable, the
// file this process started from.
std::unique_ptr<platform::UpdaterService> make_updater_service(
    const std::filesystem::path& executable,
    std::function<void(std::string_view event, const nlohmann::json& payload)> emit) {
    updater::UpdaterSettings settings{
        .feed_url = std::string(app_config::UPDATER.endpoint),
        .public_key = std::string(app_config::UPDATER.public_key),
        .ca_file = std::string(app_config::UPDATER.ca_file),
        .current_version = std::string(app_config::VERSION),
        .executable = executable,
        .executable_name = std::string(release_executable_name),
    };
    return std::make_unique<platform::NativeUpdaterService>(std::move(settings), std::move(emit));
}

class Desktop;

// Window "main" and the tray menu, as the panel's handlers use them.
class DesktopPanel final : public Panel {
public:
    explicit DesktopPanel(Desktop& desktop) : desktop_(desktop) {}
    void show() override;
    void hide() override;
    bool visible() const override;
    void pop_up_menu() override;
    void emit(std::string_view event, const nlohmann::json& payload) override;

private:
    Desktop& desktop_;
};

class Desktop final : public HostRequests {
public:
    explicit Desktop(std::vector<std::string> arguments) : arguments_(std::move(arguments)), panel_(*this) {}

    int run();

    // HostRequests: quit_app and restart_app of the page.
    void quit() override { request_exit(false); }
    void restart() override { request_exit(true); }

    std::unique_ptr<platform::MainWindow> window;
    std::unique_ptr<platform::TrayMenu> menu;

private:
    void first_launch();
    void initialize_app();
    void setup_failed(const std::string& text);
    void request_exit(bool restart);
    void record(std::string_view event, std::optional<std::string_view> detail);
    int start_again();

    std::vector<std::string> arguments_;
    DesktopContext context_;
    DesktopPanel panel_;
    std::unique_ptr<platform::Application> application_;
    std::unique_ptr<updater_diagnostics::UpdaterDiagnostics> diagnostics_;
    std::unique_ptr<Database> database_;
    std::unique_ptr<ChangeWatcher> watcher_;
    std::unique_ptr<Dispatcher> dispatcher_;
    std::unique_ptr<platform::UpdaterService> updater_;
    std::unique_ptr<platform::BridgeHost> bridge_;
    std::unique_ptr<platform::Tray> tray_;
    bool exit_requested_ = false;
    bool restart_ = false;
};

void DesktopPanel::show() { desktop_.window->show(); }
void DesktopPanel::hide() { desktop_.window->hide(); }
bool DesktopPanel::visible() const { return desktop_.window->visible(); }
void DesktopPanel::pop_up_menu() {
    if (desktop_.menu) desktop_.menu->pop_up();
}
void DesktopPanel::emit(std::string_view event, const nlohmann::json& payload) { desktop_.window->emit(event, payload); }

void Desktop::record(std::string_view event, std::optional<std::string_view> detail) {
    if (!diagnostics_) return;
    if (auto recorded = diagnostics_->record(event, detail); !recorded) {
        print_error(fmt::format("Updater diagnostics: {}\n", recorded.error().to_string()));
    }
}

// Every exit passes here first: the page's quit, a restart, SIGTERM and SIGINT, the end of an
// automation session. The exit is never cancelled.
void Desktop::request_exit(bool restart) {
    if (exit_requested_) return;
    exit_requested_ = true;
    restart_ = restart;
    record("app.exitRequested", std::nullopt);
    application_->quit();
}

void Desktop::setup_failed(const std::string& text) {
    print_error(fmt::format("Failed to setup app: error encountered during setup hook: {}\n", text));
    std::exit(1);
}

int Desktop::run() {
    if (auto display = platform::open_display(); !display) {
        print_error(fmt::format("could not build {}: {}\n", app_config::PRODUCT_NAME, display.error().to_string()));
        return 1;
    }
    // The single-instance guard acts first: a second launch hands its command line to the running
    // panel and ends with its answer, 0.
    auto application = platform::Application::create(std::string(app_config::IDENTIFIER));
    if (!application) {
        print_error(fmt::format("could not build {}: {}\n", app_config::PRODUCT_NAME, application.error().to_string()));
        return 1;
    }
    application_ = std::move(*application);
    if (application_->is_remote()) {
        return application_->run(arguments_, {}, {});
    }
    std::optional<DesktopContext> context = build_context(arguments_);
    if (!context) {
        print_error("The generated application context panicked during creation.\n");
        return 101;
    }
    context_ = std::move(*context);
    platform::on_termination_signals([this] { request_exit(false); });
    // The benchmarks of the testing build log how long the main loop was held (docs/performance.md).
    if (const char* log = std::getenv("VQ_MAIN_LOOP_WATCH"); context_.testing && log != nullptr && *log != '\0') {
        if (auto watched = platform::watch_main_loop(log); !watched) {
            print_error(fmt::format("Main loop watch: {}\n", watched.error().to_string()));
        }
    }
    const int status = application_->run(
        arguments_, [this] { first_launch(); }, [this] { handle_second_launch(panel_); });
    record("app.exited", std::nullopt);
    platform::keep_clipboard_after_exit();
    if (restart_) {
        return start_again();
    }
    return status;
}

// The window exists, shown and focused, before set-up runs, as the page loads meanwhile.
void Desktop::first_launch() {
    window = platform::MainWindow::create(
        context_.window, [](std::string_view path) -> std::optional<ServedFile> {
            auto served = embedded_assets::serve(path);
            if (!served) return std::nullopt;
            return ServedFile{std::move(served->content_type), std::move(served->body),
                              std::move(served->content_security_policy)};
        },
        [this](Sender sender, std::string_view uri, std::string_view message, Reply reply) {
            if (!bridge_) {
                reply(fail(command_texts::not_allowed("")));
                return;
            }
            bridge_->handle(sender, uri, message, std::move(reply));
        });
    window->on_close_request([this] { handle_close_request(panel_); });
    window->on_automation_closed([this] { request_exit(false); });
    window->show();
    initialize_app();
}

void Desktop::initialize_app() {
    // The diagnostics log comes first, so that the start is in it and every exit can be recorded.
    auto folders = folders::from_environment();
    if (!folders) setup_failed(folders.error().to_string());
    diagnostics_ = std::make_unique<updater_diagnostics::UpdaterDiagnostics>(
        folders::log_path(*folders, context_.identifier));
    record("app.started", fmt::format("version={} platform=linux", context_.version));

    // The library path; the testing build starts from a copy of the normal build's library when it
    // has none of its own yet.
    const std::filesystem::path library_path = folders::library_path(*folders, context_.identifier);
    std::error_code ignored;
    if (context_.testing && !std::filesystem::exists(library_path, ignored)) {
        const std::filesystem::path normal = folders::normal_library_path(*folders);
        if (std::filesystem::exists(normal, ignored)) {
            if (auto copied = library::copy_for_testing(normal, library_path); !copied) {
                setup_failed(copied.error().to_string());
            }
        }
    }

    // Staying out of the task bar and the pager is the window's own request, made when it is built.
    // The global shortcut; without it the tray and a second launch still reach the panel.
    if (auto bound = platform::bind_shortcut(platform::panel_shortcut, [this] { handle_shortcut_press(panel_); });
        !bound) {
        print_error(fmt::format("Super-Shift-Space shortcut unavailable: {}\n", bound.error().to_string()));
        window->emit(shortcut_error_event, bound.error().to_string());
    }

    // The drag strip.
    if (auto installed = platform::install_drag_strip(*window); !installed) setup_failed(installed.error().to_string());

    // The library handle, the agent skill refresh and the change watcher; then the page's commands,
    // which the bridge refuses until they are in place.
    database_ = std::make_unique<Database>(library_path, context_.testing);
    auto home = folders::home_folder();
    auto executable = folders::current_executable();
    if (home && executable) {
        for (const Error& failure : agent_skill::refresh(*home, *executable, library_path, context_.testing))
            print_error(fmt::format("Agent skill refresh: {}\n", failure.to_string()));
    }
    watcher_ = std::make_unique<ChangeWatcher>(*database_, [this] {
        platform::post_to_main([this] { window->emit(library_changed_event, nullptr); });
    });
    dispatcher_ = std::make_unique<Dispatcher>(*database_, *diagnostics_, *this, platform::post_to_main,
                                               RuntimeFacts::of_this_process());
    updater_ = make_updater_service(context_.executable, [this](std::string_view event, const nlohmann::json& payload) {
        window->emit(event, payload);
    });
    bridge_ = std::make_unique<platform::BridgeHost>(*dispatcher_, *window, *updater_);

    // The tray menu and the icon last; the menu is never attached to the icon.
    auto created_menu = platform::TrayMenu::create(context_.menu, [this](std::string_view id) {
        handle_tray_menu(panel_, id);
    });
    if (!created_menu) setup_failed(created_menu.error().to_string());
    menu = std::move(*created_menu);
    auto created_tray = platform::Tray::create(context_.icon, [this](const TrayEvent& event) {
        handle_tray_click(panel_, event);
    });
    if (!created_tray) setup_failed(created_tray.error().to_string());
    tray_ = std::move(*created_tray);
}

// A new process with the same arguments, started once this one has given up its bus name and its
// key grab, so the new one becomes the primary instance instead of handing over to this one.
int Desktop::start_again() {
    platform::unbind_shortcuts();
    if (window) window->hide();
    application_.reset();
    std::vector<char*> argv;
    for (std::string& argument : arguments_) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const std::string program = context_.executable.empty() ? "/proc/self/exe" : context_.executable.string();
    const int spawned = posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (spawned != 0) {
        print_error(fmt::format("Could not start {} again: {}\n", app_config::PRODUCT_NAME, std::strerror(spawned)));
        return 1;
    }
    return 0;
}

}  // namespace

int run_desktop(const std::vector<std::string>& arguments) {
    tune_allocator();
    // Kept for the life of the process: the library connection and the watcher are never shut down,
    // and the toolkit's objects are not torn down at exit.
    static Desktop* desktop = nullptr;
    desktop = new Desktop(arguments);
    return desktop->run();
}

}  // namespace vellum_quills
