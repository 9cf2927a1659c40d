#pragma once

// The texts the page receives when a call fails before or outside a command's own work. The page
// shows them unchanged, so they are written here and nowhere else.

#include <string>
#include <string_view>

namespace vellum_quills::command_texts {

// A name that is none of the program's commands nor an operation the page may call.
[[nodiscard]] std::string not_found(std::string_view command);
// A call refused because of where it came from (another frame, window or origin).
[[nodiscard]] std::string not_allowed(std::string_view command);
// An argument that is missing.
[[nodiscard]] std::string missing_argument(std::string_view command, std::string_view key);
// An argument that does not decode into its type; `reason` is the decoder's message.
[[nodiscard]] std::string invalid_argument(std::string_view command, std::string_view key, std::string_view reason);
// A message from the page that is not an object with a text `cmd` and an object `args`.
[[nodiscard]] std::string malformed_call();
// A command whose work ended without an answer.
[[nodiscard]] std::string task_failed(std::string_view command);

}  // namespace vellum_quills::command_texts
