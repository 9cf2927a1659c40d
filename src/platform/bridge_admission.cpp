/*
 * Decides what a message from the page may do and returns either a call to carry out or a refusal
 * with its text; no command is run here. `admit` checks the page's address first, then the shape
 * of the JSON, then the command's name, so a message from a foreign page is not even parsed.
 */
#include "platform/bridge_admission.h"

#include <array>
#include <utility>

#include "main/command_texts.h"

namespace vellum_quills::platform {

namespace {

constexpr std::array<std::pair<std::string_view, PageOperation>, 16> page_operations{{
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

}  // namespace

bool on_page_origin(std::string_view uri) {
    return uri.starts_with(page_origin);
}

Admission admit(std::string_view page_uri, std::string_view message, bool (*is_program_command)(std::string_view)) {
    if (!on_page_origin(page_uri)) {
        return Refusal{std::string(texts::foreign_page)};
    }
    // The last argument turns exceptions off: broken JSON comes back as a discarded value, which
    // is tested first below. Each `contains` stands before the `[]` on the same key, because `[]`
    // on a non-const object inserts a missing key.
    nlohmann::json parsed = nlohmann::json::parse(message, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string() ||
        !parsed.contains("args") || !parsed["args"].is_object()) {
        return Refusal{std::string(texts::malformed_message)};
    }
    std::string command = parsed["cmd"].get<std::string>();
    if (is_program_command(command)) {
        return ProgramCall{std::move(command), std::move(parsed["args"])};
    }
    // A name that `is_program_command` accepts does not get this far, so it would hide an equal
    // name in the table.
    for (const auto& [name, operation] : page_operations) {
        if (name == command) {
            return PageCall{operation, std::move(command), std::move(parsed["args"])};
        }
    }
    return Refusal{texts::unknown_command(command)};
}

}  // namespace vellum_quills::platform
