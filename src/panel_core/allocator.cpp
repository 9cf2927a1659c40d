#include "panel_core/allocator.h"

#include <malloc.h>

namespace vellum_quills {

void tune_allocator() {
    // Our threads are few (two workers, the change watcher, GLib's helpers) and WebKit keeps its own
    // allocator, so one arena costs no measurable waiting on its lock.
    mallopt(M_ARENA_MAX, 1);
}

}  // namespace vellum_quills
