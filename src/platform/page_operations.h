#pragma once
// The page's allowed platform operations: clipboard, window geometry, zoom, and the updater's four.

#include "panel_core/dispatcher.h"
#include "panel_core/bridge_admission.h"
#include "platform/main_window.h"
#include "platform/updater_service.h"

namespace vellum_quills::platform {

// Runs one admitted operation on the main thread and answers through `reply` once.
void run_page_operation(MainWindow& window, UpdaterService& updater, const PageCall& call, Reply reply);

}  // namespace vellum_quills::platform
