#pragma once
// A watch on the main thread's event loop, for the benchmarks of the testing build: how long the loop
// went without coming round, which is how long the tray, the shortcut and every answer waited.
//
// A sampler outside the process cannot see that: the kernel brings a running thread's processor-time
// counters up to date only at its scheduler's ticks and switches, so, sample by sample, a thread that
// runs without a pause looks as if it paused between them. The loop itself can: every turn of it ends where it polls for events, so
// the watch wraps the main context's poll function and times the stretches between two polls.

#include <filesystem>

#include "common/result.h"

namespace vellum_quills::platform {

// From now on, every stretch of at least 2 ms in which the main loop did not come round is appended to
// `log` as one line: "START END PROCESSOR", the wall-clock times (ms since the epoch, as Date.now()
// gives them) at which a poll of the loop returned and the next began, and the main thread's processor
// time in between in ms (less than END - START when it waited for a processor meanwhile).
//
// It also makes the named pipe `log` + ".stall": each line written to it, a number of milliseconds,
// holds the main thread busy for that long in one turn of the loop, a known block to check the watch
// against.
[[nodiscard]] Result<void> watch_main_loop(const std::filesystem::path& log);

}  // namespace vellum_quills::platform
