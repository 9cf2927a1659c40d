#pragma once
// Window "main": one undecorated, always-on-top GtkWindow holding the one web view of the page.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "panel_core/asset_scheme.h"
#include "panel_core/bridge_admission.h"
#include "panel_core/window_size.h"
#include "platform/gtk_forward.h"

namespace vellum_quills::platform {

// What MainWindow::create builds the toolkit window and its web view from.
struct MainWindowOptions {
    std::string title;
    std::string version;       // told to an automation session with the title
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    std::string start_uri;     // the page loaded at start, on our own origin
    bool developer_extras = false;
    bool automation = false;   // driven by WebKitWebDriver; only the testing build passes true
};

// A message posted to the host, with what the host needs to answer it once.
using PageReply = std::function<void(Result<std::string>)>;
using PageMessageHandler =
    std::function<void(Sender sender, std::string_view page_uri, std::string_view message, PageReply reply)>;

class MainWindow {
public:
    // Builds the window and its view and starts loading the page; shows nothing yet.
    static std::unique_ptr<MainWindow> create(const MainWindowOptions& settings, AssetServer assets,
                                              PageMessageHandler on_message);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    void show();   // map, raise and give it the focus
    void hide();
    [[nodiscard]] bool visible() const;

    // Hands an event to the page's event dispatcher. Events sent while the page loads wait for it.
    void emit(std::string_view event, const nlohmann::json& payload);

    // Close requests (the window manager's close, the automation session's end) go here.
    void on_close_request(std::function<void()> handler);
    // Called when an automation session ends: the program then exits with status 0.
    void on_automation_closed(std::function<void()> handler);

    // The smallest size the window takes, in logical pixels. The toolkit keeps it as a hint it never
    // gives back, and a size asked of the window is checked against it.
    void set_min_size(WindowSize size);
    [[nodiscard]] WindowSize min_size() const;
    // Asks the window for a size, in logical pixels. The window takes it only at the toolkit's next
    // layout and the X server's answer, and a minimum size set meanwhile grows what it is heading for,
    // so the size stays on its way (zero when none is) until the window reports having it.
    void resize(WindowSize size);
    [[nodiscard]] WindowSize size_on_its_way() const;

    [[nodiscard]] GtkWindow* window() const;
    [[nodiscard]] WebKitWebView* web_view() const;

    struct Impl;

private:
    explicit MainWindow(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vellum_quills::platform
