#pragma once

// The nine commands the page calls. The host hands each admitted program command to `dispatch`;
// the dispatcher knows nothing of GTK or WebKit, so tests call it directly.
//
// Library commands (`load_library`, `change_library`, `compose_draft`) read their arguments and do
// their work on a worker through the Database; the other six run at once on the calling (main)
// thread. Every answer, whichever command and thread it comes from, goes back through
// `post_to_main`, exactly once; the host may run a posted function at once when it is already on
// the main thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "library/records.h"
#include "panel_core/database.h"
#include "panel_core/worker_pool.h"
#include "updater_diagnostics/updater_diagnostics.h"

namespace vellum_quills {

// One answer: compact JSON text, or the error text the page shows.
using Answer = Result<std::string>;
using Reply = std::function<void(Answer)>;  // called exactly once, on the main thread
using PostToMain = std::function<void(std::function<void()>)>;

// What only the host can do. Both are requests: the host ends its run after the current call.
class HostRequests {  // implemented by the GTK host; a recorder in tests
public:
    virtual ~HostRequests() = default;
    virtual void quit() = 0;     // end the run with status 0
    virtual void restart() = 0;  // end the run, then start the same executable with the same arguments
};

// What the commands report about the running program, asked for at the moment of the call.
struct RuntimeFacts {
    std::string app_version;
    std::function<Result<std::filesystem::path>()> home_folder;
    std::function<Result<std::filesystem::path>()> executable;

    // The configured version, the home folder by the XDG rules, /proc/self/exe.
    [[nodiscard]] static RuntimeFacts of_this_process();
};

// The nine names, in the order the bridge lists them.
inline constexpr std::array<std::string_view, 9> COMMAND_NAMES = {
    "load_library",  "change_library", "compose_draft",       "runtime_info",   "updater_trace",
    "restart_app",   "quit_app",       "install_agent_skill", "set_drag_region",
};

class Dispatcher {
public:
    // Everything given must outlive the dispatcher.
    Dispatcher(Database& database, updater_diagnostics::UpdaterDiagnostics& diagnostics, HostRequests& host,
               PostToMain post_to_main, RuntimeFacts facts, std::size_t workers = 2);
    // Waits for the library work already started, so a change in flight is still applied; its
    // reply is still posted.
    ~Dispatcher() = default;
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    // Call on the main thread. False when `command` is not one of the nine (compared exactly, with
    // case): `reply` is then dropped and the host answers command_texts::not_found.
    bool dispatch(std::string_view command, const nlohmann::json& args, Reply reply);

private:
    // A library command on a worker: its reply until the answer is posted, and the snapshot the
    // answer replaced, freed after that.
    struct Delivering {
        Reply reply;
        std::optional<library::Snapshot> release;
    };

    void answer(Reply reply, Answer answer);
    void run_library_command(std::string_view command, const nlohmann::json& args, Reply reply);
    Answer run_main_thread_command(std::string_view command, const nlohmann::json& args);
    // Both post their answer through `deliver`; an error they return is not answered yet.
    Result<void> load_library(std::string_view command, const nlohmann::json& args, Delivering& job);
    Result<void> change_library(std::string_view command, const nlohmann::json& args, Delivering& job);
    // Posts the answer for `now`: what differs from the snapshot last delivered when the page holds
    // that one (`held` is its version), else the whole. `now` becomes the one last delivered; the one
    // it replaces is handed to `job.release` to be freed after the answer is on its way.
    template <class Write>
    void deliver(library::Snapshot& now, std::optional<std::uint64_t> held, Delivering& job, Write&& write);

    Database& database_;
    updater_diagnostics::UpdaterDiagnostics& diagnostics_;
    HostRequests& host_;
    PostToMain post_to_main_;
    RuntimeFacts facts_;
    std::mutex delivered_mutex_;
    std::uint64_t delivered_version_ = 0;
    std::optional<library::Snapshot> delivered_;
    WorkerPool workers_;  // last: joined first, while everything its jobs use is still there
};

}  // namespace vellum_quills
