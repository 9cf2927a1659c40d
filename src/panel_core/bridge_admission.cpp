/*
 * Sorts a message posted by the page into a program command, a platform operation or a refusal,
 * and carries out none of them itself. admit parses the text, checks sender, window and origin,
 * then the message's shape, and only then looks the name up: first among COMMAND_NAMES, then in
 * the page permissions, last in the table that maps names to PageOperation values. Nothing is kept
 * between calls.
 */
#include "panel_core/bridge_admission.h"

#include <algorithm>
#include <array>
#include <utility>

#include "panel_core/app_config.h"
#include "panel_core/command_texts.h"
#include "panel_core/dispatcher.h"

namespace vellum_quills {

namespace {

// A name must stand both here and in PAGE_PERMISSIONS to become a PageCall; one found in the
// permissions alone is refused as not found.
constexpr std::array<std::pair<std::string_view, PageOperation>, 16> host_operations{{
    {"clipboard.write_text", PageOperation::clipboard_write_text},
    {"window.current_monitor", PageOperation::window_current_monitor},
    {"window.inner_size", PageOperation::window_inner_size},
    {"window.outer_size", PageOperation::window_outer_size},
    {"window.outer_position", PageOperation::window_outer_position},
    {"window.scale_factor", PageOperation::window_scale_factor},
    {"window.hide", PageOperation::window_hide},
    {"window.set_min_size", PageOperation::window_set_min_size},
    {"window.set_size", PageOperation::window_set_size},
    {"window.set_position", PageOperation::window_set_position},
    {"window.start_dragging", PageOperation::window_start_dragging},
    {"webview.set_zoom", PageOperation::webview_set_zoom},
    {"updater.check", PageOperation::updater_check},
    {"updater.download", PageOperation::updater_download},
    {"updater.install", PageOperation::updater_install},
    {"resources.close", PageOperation::resources_close},
}};

bool is_program_command(std::string_view name) {
    return std::ranges::find(COMMAND_NAMES, name) != COMMAND_NAMES.end();
}

}  // namespace

bool on_page_origin(std::string_view uri) {
    return uri.starts_with(page_origin);
}

Admission admit(std::string_view window_label, Sender sender, std::string_view page_uri, std::string_view message) {
    // The last argument turns exceptions off: broken JSON gives a discarded value, which the test
    // below treats as unnamed.
    nlohmann::json parsed = nlohmann::json::parse(message, nullptr, false);
    const bool named =
        !parsed.is_discarded() && parsed.is_object() && parsed.contains("cmd") && parsed["cmd"].is_string();
    const bool well_formed = named && parsed.contains("args") && parsed["args"].is_object();
    // Stays empty when there is no text cmd, so the refusal by origin can be worded before the
    // message's shape is judged.
    const std::string command = named ? parsed["cmd"].get<std::string>() : std::string();
    // The nine commands, like the operations, belong to the top document of the panel's own page and to
    // nobody else: no other frame, window or origin.
    if (sender != Sender::top_document || window_label != app_config::PERMITTED_WINDOW ||
        !on_page_origin(page_uri)) {
        return Refusal{command_texts::not_allowed(command)};
    }
    if (!well_formed) {
        return Refusal{command_texts::malformed_call()};
    }
    if (is_program_command(command)) {
        return ProgramCall{command, std::move(parsed["args"])};
    }
    if (!app_config::page_may_call(window_label, command)) {
        return Refusal{command_texts::not_found(command)};
    }
    for (const auto& [name, operation] : host_operations) {
        if (name == command) {
            return PageCall{operation, command, std::move(parsed["args"])};
        }
    }
    return Refusal{command_texts::not_found(command)};  // event.listen and event.unlisten stay in the page
}

}  // namespace vellum_quills
