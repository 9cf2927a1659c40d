#pragma once
// The page's four updater operations go to one service. Until the native updater is wired in, every
// operation answers that the updater is not available.

#include <string_view>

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

inline constexpr std::string_view updater_unavailable = "The updater is not available.";

class UnavailableUpdater final : public UpdaterService {
public:
    void check(const nlohmann::json&, Reply reply) override { refuse(reply); }
    void download(const nlohmann::json&, Reply reply) override { refuse(reply); }
    void install(const nlohmann::json&, Reply reply) override { refuse(reply); }
    void close(const nlohmann::json&, Reply reply) override { refuse(reply); }

private:
    static void refuse(const Reply& reply) { reply(fail(updater_unavailable)); }
};

}  // namespace vellum_quills::platform
