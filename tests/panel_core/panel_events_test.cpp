/*
 * Runs the tray, menu, shortcut, second-launch and close handlers against a fake panel and
 * compares the exact list of calls they make. The fake also keeps its shown state up to date,
 * because the toggling handlers decide by what the previous call left behind. Each table row gets
 * a fresh panel; the toggle test deliberately keeps one panel across four calls.
 */
#include "panel_core/panel_events.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vellum_quills {
namespace {

// Records what the handlers asked of the window, as one line per call.
class RecordingPanel final : public Panel {
public:
    explicit RecordingPanel(bool shown) : shown_(shown) {}
    // The state changes along with the record, so a handler that asks visible afterwards gets the
    // answer a real window would give.
    void show() override { shown_ = true; calls.push_back("show"); }
    void hide() override { shown_ = false; calls.push_back("hide"); }
    // Asking is not recorded, so a handler may query the state without changing the expected
    // lists.
    bool visible() const override { return shown_; }
    void pop_up_menu() override { calls.push_back("menu"); }
    void emit(std::string_view event, const nlohmann::json& payload) override {
        // The payload is written as JSON text, so a null payload ends the line as in "emit
        // quit-requested null".
        calls.push_back("emit " + std::string(event) + " " + payload.dump());
    }
    std::vector<std::string> calls;

private:
    bool shown_;
};

using Calls = std::vector<std::string>;

TEST(TrayClick, OnlyAReleasedLeftOrRightButtonDoesSomething) {
    struct Row {
        const char* name;
        TrayEvent event;
        bool visible;
        Calls expected;
    };
    const std::vector<Row> rows = {
        {"left up on a hidden panel shows it", TrayClick{TrayButton::left, TrayButtonState::up}, false, {"show"}},
        {"left up on a visible panel shows it again", TrayClick{TrayButton::left, TrayButtonState::up}, true, {"show"}},
        {"right up pops the menu, hidden", TrayClick{TrayButton::right, TrayButtonState::up}, false, {"menu"}},
        {"right up pops the menu, visible", TrayClick{TrayButton::right, TrayButtonState::up}, true, {"menu"}},
        {"left down", TrayClick{TrayButton::left, TrayButtonState::down}, false, {}},
        {"right down", TrayClick{TrayButton::right, TrayButtonState::down}, true, {}},
        {"middle up", TrayClick{TrayButton::middle, TrayButtonState::up}, false, {}},
        {"double click", TrayDoubleClick{}, false, {}},
        {"pointer over the icon", TrayPointer{}, true, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingPanel panel(row.visible);
        handle_tray_click(panel, row.event);
        EXPECT_EQ(panel.calls, row.expected);
        // A panel ends up visible if it started so or was shown. This formula holds because no row
        // here expects a hide; a row that does would need another one.
        EXPECT_EQ(panel.visible(), row.visible || row.expected == Calls{"show"});
    }
}

TEST(TrayMenu, ItemsShowHideOrAskThePageToQuit) {
    struct Row {
        const char* id;
        bool visible;
        Calls expected;
    };
    // For quit the order matters: the panel is shown before the page is asked. Hide is passed on
    // even when the panel is already hidden, and identifiers are matched with their case, so
    // "Quit" does nothing.
    const std::vector<Row> rows = {
        {"show", false, {"show"}},
        {"hide", true, {"hide"}},
        {"hide", false, {"hide"}},
        {"quit", false, {"show", "emit quit-requested null"}},
        {"quit", true, {"show", "emit quit-requested null"}},
        {"Quit", true, {}},
        {"", true, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.id) + (row.visible ? " on a visible panel" : " on a hidden panel"));
        RecordingPanel panel(row.visible);
        handle_tray_menu(panel, row.id);
        EXPECT_EQ(panel.calls, row.expected);
    }
}

// The shortcut and the second launch share one panel and so one state: starting hidden, the four
// calls give show, hide, show, hide. A close request on a visible panel hides it.
TEST(PanelToggle, ShortcutAndSecondLaunchAlternateCloseOnlyHides) {
    RecordingPanel panel(false);
    handle_shortcut_press(panel);
    handle_shortcut_press(panel);
    handle_second_launch(panel);
    handle_second_launch(panel);
    EXPECT_EQ(panel.calls, (Calls{"show", "hide", "show", "hide"}));

    RecordingPanel shown(true);
    handle_close_request(shown);
    EXPECT_EQ(shown.calls, Calls{"hide"});
    EXPECT_FALSE(shown.visible());
}

}  // namespace
}  // namespace vellum_quills
