#pragma once
// Which messages from the page the bridge host answers, decided without any GTK or WebKit type so the
// rule is tested without a display.

#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace vellum_quills {

// The origin the page is served from; the host answers no page anywhere else.
inline constexpr std::string_view page_origin = "app://localhost/";

// The platform operations the host carries out for the page (event.listen and event.unlisten are
// allowed too, but never leave the page: the injected event dispatcher answers them).
enum class PageOperation {
    clipboard_write_text,
    window_current_monitor,
    window_inner_size,
    window_outer_size,
    window_outer_position,
    window_scale_factor,
    window_hide,
    window_set_min_size,
    window_set_size,
    window_set_position,
    window_start_dragging,
    webview_set_zoom,
    updater_check,
    updater_download,
    updater_install,
    resources_close,
};

// One of the program's nine commands, for the dispatcher.
struct ProgramCall {
    std::string command;
    nlohmann::json args;
};

struct PageCall {
    PageOperation operation;
    std::string name;
    nlohmann::json args;
};

// A message refused before anything runs; `text` is what the page's promise rejects with.
struct Refusal {
    std::string text;
};

using Admission = std::variant<ProgramCall, PageCall, Refusal>;

// Where a message came from, as WebKit tells it by the handler it arrived through: the one that exists
// only in the bridge's own script world, whose sole script is injected into the top frame alone, or the
// one every frame's page world sees (docs/bridge.md).
enum class Sender { top_document, any_frame };

[[nodiscard]] bool on_page_origin(std::string_view uri);

// `page_uri` is the current URI of the top frame of window `window_label`; `message` the JSON text
// posted.
[[nodiscard]] Admission admit(std::string_view window_label, Sender sender, std::string_view page_uri,
                              std::string_view message);

}  // namespace vellum_quills
