#pragma once

namespace vellum_quills {

// The desktop program's allocator settings; call before any thread starts. Every answer of the page's
// library commands is built on a worker thread: the whole snapshot (tens of megabytes of small blocks
// for a large library) and its JSON text. In a per-thread arena of its own, glibc hands those pages
// back to the kernel after each answer and the next answer faults them in again, which costs more
// than the work done in them; with one arena for every thread they stay in the process and are
// reused. docs/performance.md has the figures.
void tune_allocator();

}  // namespace vellum_quills
