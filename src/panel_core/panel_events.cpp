/*
 * Turns desktop events into calls on the `Panel` interface. The shortcut and a second launch both
 * go through `toggle_panel`, whose choice rests on what `visible` reports at that moment; no state
 * is kept here.
 */
#include "panel_core/panel_events.h"

#include <variant>

namespace vellum_quills {

void show_panel(Panel& panel) {
    panel.show();
}

void toggle_panel(Panel& panel) {
    if (panel.visible()) {
        panel.hide();
    } else {
        show_panel(panel);
    }
}

void handle_close_request(Panel& panel) {
    panel.hide();
}

void handle_shortcut_press(Panel& panel) {
    toggle_panel(panel);
}

void handle_second_launch(Panel& panel) {
    toggle_panel(panel);
}

void handle_tray_click(Panel& panel, const TrayEvent& event) {
    const auto* click = std::get_if<TrayClick>(&event);
    // A press and its release arrive as separate events; acting on the release alone keeps one
    // click from counting twice.
    if (click == nullptr || click->state != TrayButtonState::up) {
        return;
    }
    if (click->button == TrayButton::left) {
        show_panel(panel);
    } else if (click->button == TrayButton::right) {
        panel.pop_up_menu();
    }
}

void handle_tray_menu(Panel& panel, std::string_view id) {
    if (id == "show") {
        show_panel(panel);
    } else if (id == "hide") {
        panel.hide();
    } else if (id == "quit") {
        // The page decides: it may have unsaved work to ask about before it calls quit_app.
        show_panel(panel);
        // Sent after showing, so the window is up when the page asks.
        panel.emit(quit_requested_event, nullptr);
    }
}

}  // namespace vellum_quills
