#pragma once
// How the panel answers the desktop: the tray icon, its menu, the shortcut, a second launch and the
// window's close request. Nothing here includes the toolkit, so the rules are tested with a recorder.

#include <string_view>

#include <nlohmann/json.hpp>

#include "panel_core/tray_events.h"

namespace vellum_quills {

// Window "main" and the tray menu, as the handlers use them.
class Panel {
public:
    virtual ~Panel() = default;
    virtual void show() = 0;  // shows the window and gives it the focus
    virtual void hide() = 0;
    [[nodiscard]] virtual bool visible() const = 0;
    virtual void pop_up_menu() = 0;
    virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;
};

inline constexpr std::string_view quit_requested_event = "quit-requested";

void show_panel(Panel& panel);
void toggle_panel(Panel& panel);

// The window is never closed while the program runs: a close request only hides it.
void handle_close_request(Panel& panel);
void handle_shortcut_press(Panel& panel);
// The arguments and working folder of the second process are not looked at.
void handle_second_launch(Panel& panel);
void handle_tray_click(Panel& panel, const TrayEvent& event);
void handle_tray_menu(Panel& panel, std::string_view id);

}  // namespace vellum_quills
