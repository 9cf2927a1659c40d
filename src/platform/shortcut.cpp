/*
 * Grabs system-wide keys through keybinder and hands each press to a heap-allocated callback that
 * keybinder owns once the grab succeeds.
 */
#include "platform/shortcut.h"

#include <keybinder.h>

#include "common/result.h"

namespace vellum_quills::platform {

Result<void> bind_shortcut(const char* accelerator, std::function<void()> on_press) {
    static bool initialised = false;
    if (!initialised) {
        keybinder_init();
        initialised = true;
    }
    // The callback must outlive this call, so keybinder gets a heap copy and frees it through the
    // last argument when the binding is removed.
    auto* handler = new std::function<void()>(std::move(on_press));
    const gboolean bound = keybinder_bind_full(
        accelerator, [](const char*, void* data) { (*static_cast<std::function<void()>*>(data))(); }, handler,
        [](void* data) { delete static_cast<std::function<void()>*>(data); });
    if (!bound) {
        delete handler;  // keybinder keeps nothing of a failed binding
        return fail("another program holds the key combination, or the keyboard has no such keys");
    }
    return {};
}

void unbind_shortcuts() {
    keybinder_unbind_all(panel_shortcut);
}

}  // namespace vellum_quills::platform
