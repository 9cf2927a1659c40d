#include "panel_core/change_watcher.h"

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>

namespace vellum_quills {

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
        auto version = database.access([](library::Library& library) { return library.data_version(); });
        if (!version) continue;
        if (last_version && *last_version != *version && library_changed) library_changed();
        last_version = *version;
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
