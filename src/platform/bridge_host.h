#pragma once
// The host side of the bridge: every message posted to the page's message handlers is admitted or
// refused here, then handed to the dispatcher (the nine program commands) or carried out on the
// platform. The top document's calls come through `vellumQuillsTop`, registered in the host's own
// script world; the page world's `vellumQuills`, which any frame can reach, is refused everything
// (docs/bridge.md, "Which frames are answered").

#include <string_view>

#include "panel_core/dispatcher.h"
#include "panel_core/bridge_admission.h"
#include "platform/main_window.h"
#include "platform/updater_service.h"

namespace vellum_quills::platform {

class BridgeHost {
public:
    // Everything given must outlive the host.
    BridgeHost(Dispatcher& dispatcher, MainWindow& window, UpdaterService& updater);

    // On the main thread, for one message of window "main"; answers through `reply` exactly once.
    void handle(Sender sender, std::string_view page_uri, std::string_view message, Reply reply);

private:
    Dispatcher& dispatcher_;
    MainWindow& window_;
    UpdaterService& updater_;
};

}  // namespace vellum_quills::platform
