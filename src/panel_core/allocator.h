#pragma once

namespace vellum_quills {

// The desktop program's allocator settings; call before any thread starts. Every answer of the page's
// library commands is built on a worker thread: the whole snapshot (about 48 MB of small blocks at
// 10,000 prompts) and its JSON text (about 25 MB). In a per-thread arena of its own, glibc hands
// those pages back to the kernel after each answer and the next answer faults them in again (a
// thousand faults and three times the processor time of the same call on the main thread, on a
// virtual machine); with one arena for every thread they stay in the process and are reused.
void tune_allocator();

}  // namespace vellum_quills
