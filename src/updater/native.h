#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "common/result.h"
#include "updater/settings.h"

namespace vellum_quills::updater {

// One answer to the page: compact JSON text, or the error text the page shows (the bridge's `Answer`).
using UpdaterAnswer = Result<std::string>;
using UpdaterReply = std::function<void(UpdaterAnswer)>;
// One "updater-progress" payload: {rid, event, data}.
using UpdaterProgress = std::function<void(const nlohmann::json& payload)>;

// The native updater behind the page's updater operations, with typed arguments. Work runs asynchronously on the GLib
// main context of the thread that calls it (network) or on a worker thread (verification, unpacking, installing); every
// reply and progress event arrives on that calling thread, each reply exactly once. Destroying the service cancels what
// is in flight; no callback runs after that.
class NativeUpdater {
public:
    explicit NativeUpdater(UpdaterSettings settings);
    ~NativeUpdater();
    NativeUpdater(const NativeUpdater&) = delete;
    NativeUpdater& operator=(const NativeUpdater&) = delete;

    // Answers null when the feed offers nothing strictly newer, else {rid, version, currentVersion, date, body}.
    void check(std::uint32_t timeout_ms, UpdaterReply reply);
    // Answers null once the release's bytes are in and their signature has been verified; the handle
    // keeps them for `install`.
    void download(std::int64_t rid, std::uint32_t timeout_ms, UpdaterProgress on_progress, UpdaterReply reply);
    // Answers null once the new executable has replaced the installed one; the handle then holds no bytes.
    void install(std::int64_t rid, UpdaterReply reply);
    // Forgets the handle, cancelling its download if one runs.
    void close(std::int64_t rid);

private:
    std::shared_ptr<struct UpdaterState> state_;
};

}  // namespace vellum_quills::updater
