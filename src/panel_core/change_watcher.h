#pragma once

// Tells the page when another connection (the command line, or any other program) has committed to
// the library file. Once per interval it reads SQLite's data version through the Database, together
// with the data versions of the snapshots handed out since the previous read. It announces when the
// version differs from the previous read's, or from that of any snapshot handed out meanwhile: so a
// commit that lands after the page's snapshot is announced wherever it falls, at start, after a
// failed open or between two polls. The program's own commits do not move the data version of its
// own connection, so the page's changes never announce. A failed read (a lock held too long, a file
// that cannot be opened) is skipped silently and leaves the last value as it was.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

#include "panel_core/database.h"

namespace vellum_quills {

// Whether a poll that read `versions` must announce, given the version the previous successful poll
// read (none before the first).
[[nodiscard]] bool outside_change_unseen(std::optional<std::int64_t> last_version,
                                         const library::Library::DataVersions& versions);

class ChangeWatcher {
public:
    // Called on the watcher's own thread; the host posts "library-changed" to the main thread from it.
    using Announce = std::function<void()>;

    // Starts the thread; the first read comes one interval later. The database must outlive the
    // watcher. A thread that cannot be started stops the program: the panel is useless without it.
    ChangeWatcher(Database& database, Announce library_changed,
                  std::chrono::milliseconds interval = std::chrono::seconds(1));
    // Stops and joins, waiting at most for the read in progress.
    ~ChangeWatcher();
    ChangeWatcher(const ChangeWatcher&) = delete;
    ChangeWatcher& operator=(const ChangeWatcher&) = delete;

    // Stops the polling and waits for the thread; nothing is announced afterwards.
    void stop();

private:
    std::jthread thread_;
};

}  // namespace vellum_quills
