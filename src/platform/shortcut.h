#pragma once
// The system-wide shortcut, grabbed on the X server through keybinder.

#include <functional>
#include <string>

#include "common/result.h"

namespace vellum_quills::platform {

// "<Super><Shift>space" as keybinder names it.
inline constexpr const char* panel_shortcut = "<Super><Shift>space";

// `on_press` runs on the main thread at each press; releases are not reported.
[[nodiscard]] Result<void> bind_shortcut(const char* accelerator, std::function<void()> on_press);

// Gives every grab back, so a new process of the program can take the keys before this one ends.
void unbind_shortcuts();

}  // namespace vellum_quills::platform
