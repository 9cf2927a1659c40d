#pragma once

#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "updater/native.h"
#include "platform/updater_service.h"

namespace vellum_quills::platform {

// Sends one event with its payload to the page.
using EmitEvent = std::function<void(std::string_view event, const nlohmann::json& payload)>;

// The page's four updater operations over the native updater: reads their arguments as
// docs/bridge.md gives them and sends the download's progress as the event "updater-progress".
class NativeUpdaterService final : public UpdaterService {
public:
    NativeUpdaterService(updater::UpdaterSettings settings, EmitEvent emit);

    void check(const nlohmann::json& args, Reply reply) override;     // {timeout}
    void download(const nlohmann::json& args, Reply reply) override;  // {rid, timeout}
    void install(const nlohmann::json& args, Reply reply) override;   // {rid}
    void close(const nlohmann::json& args, Reply reply) override;     // {rid}

private:
    updater::NativeUpdater updater_;
    EmitEvent emit_;
};

}  // namespace vellum_quills::platform
