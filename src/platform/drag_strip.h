#pragma once
// Lays the drag strip over the top of window "main": a primary press inside the region the page
// reported moves the window, every other press reaches the page.

#include <string>

#include "common/result.h"
#include "platform/main_window.h"

namespace vellum_quills::platform {

// Once, on the main thread, after the window exists.
[[nodiscard]] Result<void> install_drag_strip(MainWindow& window);

}  // namespace vellum_quills::platform
