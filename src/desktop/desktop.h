#pragma once
// The desktop program: the panel window with the page, the tray icon and its menu, the global
// shortcut and the single-instance hand-over, assembled and set up in a fixed order.

#include <string>
#include <vector>

namespace vellum_quills {

// `arguments` are the process's arguments with the program's path first. Returns the exit status.
[[nodiscard]] int run_desktop(const std::vector<std::string>& arguments);

}  // namespace vellum_quills
