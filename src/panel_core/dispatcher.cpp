#include "panel_core/dispatcher.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "agent_skill/agent_skill.h"
#include "common/result.h"
#include "composition/block_json.h"
#include "composition/json_reader.h"
#include "composition/text.h"
#include "library/change_json.h"
#include "library/records_json.h"
#include "mac_drag/drag_region.h"
#include "panel_core/app_config.h"
#include "panel_core/command_texts.h"
#include "panel_core/folders.h"

namespace vellum_quills {

namespace jr = composition::json_reader;

namespace {

template <class T>
using Decoded = Result<T>;  // the value, or the decoder's message

std::string dump(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string path_text(const std::filesystem::path& path) { return composition::to_valid_utf8(path.native()); }

// Reads a value through the strict reader, so every command words its type errors alike.
template <class Read>
auto read_with(const nlohmann::json& value, Read&& read) -> Decoded<typename decltype(read(jr::Value{}))::value_type> {
    return jr::read_json(value, std::forward<Read>(read));
}

Decoded<std::string> decode_text(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    return read_with(value, jr::read_string);
}

Decoded<std::vector<std::int64_t>> decode_ids(const nlohmann::json& value) {
    return read_with(value, [](const jr::Value& tree) { return jr::read_list(tree, jr::read_i64); });
}

// JSON integers and numbers with a fraction alike.
Decoded<double> decode_number(const nlohmann::json& value) {
    if (value.is_number()) return value.get<double>();
    return read_with(value, [](const jr::Value& tree) -> Result<double, jr::ReadError> {
        return std::unexpected(jr::invalid_type(tree, "f64"));
    });
}

Decoded<library::Change> decode_change(const nlohmann::json& value) { return library::read_change(value); }

Decoded<std::vector<composition::Block>> decode_blocks(const nlohmann::json& value) {
    return composition::blocks_from_json(value);
}

const nlohmann::json* find_argument(const nlohmann::json& args, std::string_view key) {
    if (!args.is_object()) return nullptr;
    auto found = args.find(std::string(key));
    return found == args.end() ? nullptr : &*found;
}

// One argument by its key; the first missing or undecodable one ends the call with the text naming it.
template <class Decode>
auto argument(std::string_view command, const nlohmann::json& args, std::string_view key, Decode&& decode)
    -> Result<typename decltype(decode(args))::value_type> {
    const nlohmann::json* value = find_argument(args, key);
    if (value == nullptr) return fail(command_texts::missing_argument(command, key));
    auto decoded = decode(*value);
    if (!decoded) return fail(command_texts::invalid_argument(command, key, decoded.error().to_string()));
    return std::move(*decoded);
}

// An argument that may be missing or null.
Result<std::optional<std::string>> optional_text_argument(std::string_view command,
                                                          const nlohmann::json& args,
                                                          std::string_view key) {
    const nlohmann::json* value = find_argument(args, key);
    if (value == nullptr || value->is_null()) return std::nullopt;
    auto decoded = decode_text(*value);
    if (!decoded) return fail(command_texts::invalid_argument(command, key, decoded.error().to_string()));
    return std::move(*decoded);
}

// The version of the snapshot the page holds, when it names one: the answer then carries only what
// differs from it, if the host still has it.
Result<std::optional<std::uint64_t>> held_argument(std::string_view command, const nlohmann::json& args) {
    const nlohmann::json* value = find_argument(args, "held");
    if (value == nullptr || value->is_null()) return std::nullopt;
    if (!value->is_number_unsigned()) return fail(command_texts::invalid_argument(command, "held", "expected a version number"));
    return value->get<std::uint64_t>();
}

// The prompt the page's open editor shows, when it names one: the answer then says what became of it
// when the filters leave it out of the snapshot.
Result<std::optional<std::int64_t>> watch_argument(std::string_view command, const nlohmann::json& args) {
    const nlohmann::json* value = find_argument(args, "watch");
    if (value == nullptr || value->is_null()) return std::nullopt;
    if (!value->is_number_integer()) return fail(command_texts::invalid_argument(command, "watch", "expected a prompt id"));
    return value->get<std::int64_t>();
}

Answer compose_draft(Database& database, std::string_view command, const nlohmann::json& args) {
    VQ_TRY_ASSIGN(std::string text, argument(command, args, "text", decode_text));
    VQ_TRY_ASSIGN(std::vector<composition::Block> blocks, argument(command, args, "blocks", decode_blocks));
    VQ_TRY_ASSIGN(std::vector<std::int64_t> chosen, argument(command, args, "chosen", decode_ids));
    VQ_TRY_ASSIGN(std::string composed, database.access([&](library::Library& library) {
        return library.compose_draft(text, blocks, chosen);
    }));
    return dump(composed);
}

}  // namespace

RuntimeFacts RuntimeFacts::of_this_process() {
    return RuntimeFacts{std::string(app_config::VERSION), folders::home_folder, folders::current_executable};
}

Dispatcher::Dispatcher(Database& database, updater_diagnostics::UpdaterDiagnostics& diagnostics, HostRequests& host,
                       PostToMain post_to_main, RuntimeFacts facts, std::size_t workers)
    : database_(database),
      diagnostics_(diagnostics),
      host_(host),
      post_to_main_(std::move(post_to_main)),
      facts_(std::move(facts)),
      workers_(workers) {}

bool Dispatcher::dispatch(std::string_view command, const nlohmann::json& args, Reply reply) {
    if (command == "load_library" || command == "change_library" || command == "compose_draft") {
        run_library_command(command, args, std::move(reply));
        return true;
    }
    if (std::ranges::find(COMMAND_NAMES, command) == COMMAND_NAMES.end()) return false;
    Answer result;
    try {
        result = run_main_thread_command(command, args);
    } catch (...) {
        result = fail(command_texts::task_failed(command));
    }
    const bool answered = result.has_value();
    answer(std::move(reply), std::move(result));
    // After the answer, so the page's call settles before the run ends.
    if (answered && command == "quit_app") post_to_main_([&host = host_] { host.quit(); });
    if (answered && command == "restart_app") post_to_main_([&host = host_] { host.restart(); });
    return true;
}

void Dispatcher::answer(Reply reply, Answer result) {
    post_to_main_([reply = std::move(reply), result = std::move(result)]() mutable { reply(std::move(result)); });
}

template <class Write>
void Dispatcher::deliver(library::Snapshot& now, std::optional<std::uint64_t> held, Delivering& job, Write&& write) {
    std::lock_guard guard(delivered_mutex_);
    library::Delivery delivery{.version = ++delivered_version_};
    if (held && delivered_ && *held == delivery.version - 1) {
        delivery.held = &*delivered_;
        delivery.base = *held;
    }
    std::string text = write(delivery);
    // At 10,000 prompts the replaced snapshot is tens of megabytes of small blocks, whose release
    // the page need not wait for: the caller frees it after the answer is posted.
    job.release = std::move(delivered_);
    delivered_ = std::move(now);
    // Posted before the lock lets the next version be numbered, so the page receives the versions in
    // their order: a page that already holds a newer one refuses an older patch and loads again.
    answer(std::exchange(job.reply, nullptr), std::move(text));
}

void Dispatcher::run_library_command(std::string_view command, const nlohmann::json& args, Reply reply) {
    // The arguments are copied: the host's value does not outlive this call.
    workers_.post([this, name = std::string(command), args, reply = std::move(reply)]() mutable {
        Delivering job{.reply = std::move(reply), .release = std::nullopt};
        Answer result;
        try {
            if (name == "load_library") {
                if (auto done = load_library(name, args, job); !done) result = std::unexpected(std::move(done).error());
            } else if (name == "change_library") {
                if (auto done = change_library(name, args, job); !done) result = std::unexpected(std::move(done).error());
            } else {
                result = compose_draft(database_, name, args);
            }
        } catch (...) {
            result = fail(command_texts::task_failed(name));
        }
        // Not yet answered: a refusal, a failure, or a command that delivers no library.
        if (job.reply) answer(std::exchange(job.reply, nullptr), std::move(result));
        job.release.reset();
    });
}

Result<void> Dispatcher::load_library(std::string_view command, const nlohmann::json& args, Delivering& job) {
    VQ_TRY_ASSIGN(std::optional<std::uint64_t> held, held_argument(command, args));
    VQ_TRY_ASSIGN(std::optional<std::int64_t> watch, watch_argument(command, args));
    if (!watch) {
        VQ_TRY_ASSIGN(library::Snapshot snapshot,
                      database_.access([](library::Library& library) { return library.read(); }));
        deliver(snapshot, held, job, [&](const library::Delivery& delivery) {
            return library::write_snapshot_delivery(snapshot, delivery);
        });
        return {};
    }
    VQ_TRY_ASSIGN(library::Library::Watching read,
                  database_.access([&](library::Library& library) { return library.read_watching(*watch); }));
    deliver(read.library, held, job, [&](const library::Delivery& delivery) {
        if (!read.outside_view) return library::write_snapshot_delivery(read.library, delivery);
        return library::write_snapshot_delivery(read.library, delivery, *read.outside_view);
    });
    return {};
}

Result<void> Dispatcher::change_library(std::string_view command, const nlohmann::json& args, Delivering& job) {
    VQ_TRY_ASSIGN(library::Change change, argument(command, args, "change", decode_change));
    VQ_TRY_ASSIGN(std::optional<std::uint64_t> held, held_argument(command, args));
    VQ_TRY_ASSIGN(library::Changed changed, database_.access([&](library::Library& library) {
        return library.apply(std::move(change), true);
    }));
    deliver(changed.library, held, job, [&](const library::Delivery& delivery) {
        return library::write_changed_delivery(changed, delivery);
    });
    return {};
}

Answer Dispatcher::run_main_thread_command(std::string_view command, const nlohmann::json& args) {
    if (command == "runtime_info") {
        nlohmann::ordered_json info;
        info["testLibrary"] = database_.testing();
        // The page reads this as "the native drag strip and restart after install exist", which
        // holds for this build too.
        info["macOS"] = true;
        info["updaterLogPath"] = path_text(diagnostics_.log_path());
        info["appVersion"] = facts_.app_version;
        return dump(info);
    }
    if (command == "updater_trace") {
        VQ_TRY_ASSIGN(std::string event, argument(command, args, "event", decode_text));
        VQ_TRY_ASSIGN(std::optional<std::string> detail, optional_text_argument(command, args, "detail"));
        VQ_TRY(diagnostics_.record(event, detail ? std::optional<std::string_view>(*detail) : std::nullopt));
        return "null";
    }
    if (command == "restart_app") {
        // The restart goes on whatever the log says.
        auto recorded = diagnostics_.record("restart.requested", std::nullopt);
        if (!recorded) std::fputs(fmt::format("Updater diagnostics: {}\n", recorded.error().to_string()).c_str(), stderr);
        return "null";
    }
    if (command == "quit_app") return "null";
    if (command == "install_agent_skill") {
        VQ_TRY_ASSIGN(std::filesystem::path home, facts_.home_folder());
        VQ_TRY_ASSIGN(std::filesystem::path executable, facts_.executable());
        VQ_TRY_ASSIGN(std::vector<std::filesystem::path> written,
                             agent_skill::install(home, executable, database_.library_path(), database_.testing()));
        nlohmann::ordered_json paths = nlohmann::ordered_json::array();
        for (const std::filesystem::path& path : written) paths.push_back(path_text(path));
        return dump(paths);
    }
    // set_drag_region
    VQ_TRY_ASSIGN(double width, argument(command, args, "width", decode_number));
    VQ_TRY_ASSIGN(double height, argument(command, args, "height", decode_number));
    mac_drag::set_drag_region(width, height);
    return "null";
}

}  // namespace vellum_quills
