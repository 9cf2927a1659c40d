#pragma once
// A watch on the main thread's event loop, for the benchmarks of the testing build: how long the loop
// went without coming round, which is how long the tray, the shortcut and every answer waited.
//
// A sampler outside the process cannot see that: the kernel's processor-time counters of a running
// thread move only at the scheduler's ticks, and a thread that runs without a pause looks like one
// that pauses between them. A source of the loop itself can: it is due every millisecond at a
// priority above everything else, so it runs at the first turn of the loop after whatever held it,
// and the time between two of its runs is the longest the loop was held in between.

#include <filesystem>

#include "common/result.h"

namespace vellum_quills::platform {

// From now on, every stretch of at least 2 ms between two turns of the main loop is appended to `log`
// as one line: "START END PROCESSOR", the wall-clock time (ms since the epoch, as Date.now() gives it)
// at which the loop last came round, the time it came round again, and the main thread's processor
// time in between in ms (less than END - START when it waited for a processor meanwhile).
//
// It also makes the named pipe `log` + ".stall": each line written to it, a number of milliseconds,
// holds the main thread busy for that long in one turn of the loop, a known block to check the watch
// against.
[[nodiscard]] Result<void> watch_main_loop(const std::filesystem::path& log);

}  // namespace vellum_quills::platform
