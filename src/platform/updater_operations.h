#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/updater_service.h"

namespace vellum_quills {

// Hands one of the page's updater operations ("updater.check", "updater.download", "updater.install",
// "resources.close") with its JSON arguments to `service`. `emit_progress` receives the payloads of
// the "updater-progress" event. Returns false, without replying, when `command` is none of the four.
bool dispatch_updater_operation(UpdaterService& service, std::string_view command, const nlohmann::json& args,
                                UpdaterProgress emit_progress, UpdaterReply reply);

}  // namespace vellum_quills
