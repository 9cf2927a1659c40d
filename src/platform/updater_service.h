#pragma once
// The page's four updater operations go to one service: in the desktop program, NativeUpdaterService
// over the native updater.

#include <nlohmann/json.hpp>

#include "panel_core/dispatcher.h"

namespace vellum_quills::platform {

class UpdaterService {
public:
    virtual ~UpdaterService() = default;
    // Each answers through `reply` exactly once, on the main thread; `args` are the page's arguments
    // as docs/bridge.md gives them.
    virtual void check(const nlohmann::json& args, Reply reply) = 0;
    virtual void download(const nlohmann::json& args, Reply reply) = 0;
    virtual void install(const nlohmann::json& args, Reply reply) = 0;
    virtual void close(const nlohmann::json& args, Reply reply) = 0;
};

}  // namespace vellum_quills::platform
