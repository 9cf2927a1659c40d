#include "panel_core/change_watcher.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>

namespace vellum_quills {

bool outside_change_unseen(std::optional<std::int64_t> last_version, const library::Library::DataVersions& versions) {
    // The page holds the latest snapshot it was given, or an earlier one when it dropped a late
    // answer; either was read at one of these versions or, when none was read since, before the last
    // poll. A spurious announcement costs one reload, a missed one leaves the page stale.
    if (last_version && *last_version != versions.current) return true;
    return std::ranges::any_of(versions.snapshots, [&](std::int64_t seen) { return seen != versions.current; });
}

namespace {

void watch(std::stop_token stop, Database& database, const ChangeWatcher::Announce& library_changed,
           std::chrono::milliseconds interval) {
    std::mutex sleeping;
    std::condition_variable_any wake;
    std::optional<std::int64_t> last_version;
    for (;;) {
        {
            std::unique_lock lock(sleeping);
            // Sleeps the whole interval unless a stop is requested.
            wake.wait_for(lock, stop, interval, [] { return false; });
        }
        if (stop.stop_requested()) return;
        auto versions = database.access([](library::Library& library) { return library.take_data_versions(); });
        if (!versions) continue;
        if (outside_change_unseen(last_version, *versions) && library_changed) library_changed();
        last_version = versions->current;
    }
}

}  // namespace

ChangeWatcher::ChangeWatcher(Database& database, Announce library_changed, std::chrono::milliseconds interval) {
    try {
        thread_ = std::jthread([&database, announce = std::move(library_changed), interval](std::stop_token stop) {
            watch(std::move(stop), database, announce, interval);
        });
    } catch (const std::system_error&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
}

ChangeWatcher::~ChangeWatcher() { stop(); }

void ChangeWatcher::stop() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    thread_.join();
}

}  // namespace vellum_quills
