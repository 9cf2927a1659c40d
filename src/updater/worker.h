#pragma once

#include <functional>

namespace vellum_quills::updater {

// Runs `work` on a GLib worker thread, then `done` on the calling thread's main context. Verifying,
// unpacking and syncing a release take long enough to stall the panel if they ran on the main thread.
void run_on_worker(std::function<void()> work, std::function<void()> done);

}  // namespace vellum_quills::updater
