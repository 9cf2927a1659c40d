#pragma once
// The desktop clipboard. X11 keeps no copy of its own: the text lives in the program that set it, so at
// exit it is handed to a clipboard manager when one runs.

#include <string_view>

namespace vellum_quills::platform {

void write_clipboard_text(std::string_view text);

// Called once when the program ends; returns at once where no clipboard manager runs.
void keep_clipboard_after_exit();

}  // namespace vellum_quills::platform
