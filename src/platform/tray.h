#pragma once
// The tray icon: our own StatusNotifierItem on the session bus, registered with the desktop's
// org.kde.StatusNotifierWatcher; where no watcher runs, a GtkStatusIcon in the XEmbed tray instead.
// The menu is ours and is never attached to the icon: a click decides whether it opens.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "panel_core/tray_events.h"

namespace vellum_quills::platform {

struct TrayMenuItem {
    std::string id;
    std::string label;
};

class TrayMenu {
public:
    static Result<std::unique_ptr<TrayMenu>> create(const std::vector<TrayMenuItem>& items,
                                                    std::function<void(std::string_view id)> on_item);
    ~TrayMenu();
    TrayMenu(const TrayMenu&) = delete;
    TrayMenu& operator=(const TrayMenu&) = delete;

    // Opens the menu at the pointer.
    void pop_up();

    struct Impl;

private:
    explicit TrayMenu(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

struct TrayIcon {
    std::string id;
    std::string tooltip;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // row by row, 8 bits per sample
};

class Tray {
public:
    static Result<std::unique_ptr<Tray>> create(const TrayIcon& icon,
                                                std::function<void(TrayEvent)> on_event);
    ~Tray();
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

    struct Impl;

private:
    explicit Tray(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vellum_quills::platform
