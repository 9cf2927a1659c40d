#pragma once
// Starts the desktop program, which the executable carries as a module of its own (see
// src/desktop/desktop_module.cpp): the module is handed to the dynamic loader from memory, then run.

namespace vellum_quills {

// `argv` holds the program's path first. Returns the exit status.
[[nodiscard]] int start_desktop(int argc, char** argv);

}  // namespace vellum_quills
