/*
 * Words the failures a call can be answered with; the functions only build strings and keep no
 * state.
 */
#include "panel_core/command_texts.h"

#include <fmt/format.h>

namespace vellum_quills::command_texts {

std::string not_found(std::string_view command) { return fmt::format("command {} not found", command); }

std::string not_allowed(std::string_view command) { return fmt::format("command {} not allowed", command); }

std::string missing_argument(std::string_view command, std::string_view key) {
    // The missing-key sentence becomes the reason inside the general one: "invalid args `event`
    // for command `updater_trace`: command updater_trace missing required key event".
    return invalid_argument(command, key, fmt::format("command {} missing required key {}", command, key));
}

std::string invalid_argument(std::string_view command, std::string_view key, std::string_view reason) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::string malformed_call() { return "a call must be an object with a text cmd and an object args"; }

std::string task_failed(std::string_view command) {
    return fmt::format("command {} ended without an answer", command);
}

}  // namespace vellum_quills::command_texts
