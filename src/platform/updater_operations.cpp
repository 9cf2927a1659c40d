/*
 * Each operation first reads its arguments from the page's JSON and answers a bad one at once, so
 * only checked values reach the updater. After that the reply is moved on to the updater, except
 * in close, which answers by itself. whole_number does the checking for both kinds of argument,
 * while timeout_of and rid_of set the ranges.
 */
#include "platform/updater_operations.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "common/result.h"
#include "panel_core/command_texts.h"

namespace vellum_quills::platform {
namespace {

constexpr std::string_view progress_event = "updater-progress";

// Reads a whole number from `minimum` to `maximum`, or says what is wrong in the same words as the
// program's commands. Script numbers may arrive as doubles; only whole ones name a handle or a limit.
Result<std::int64_t> whole_number(std::string_view command, const nlohmann::json& args,
                                  const char* key, std::int64_t minimum, std::int64_t maximum) {
    auto found = args.find(key);
    if (found == args.end()) return fail(command_texts::missing_argument(command, key));
    // A value that is not a number becomes NaN, so the finite check below turns it away with the
    // same message as an out-of-range one.
    double number = found->is_number() ? found->get<double>() : std::nan("");
    // 3 and 3.0 both pass as 3, while 2.5 fails because its floor is 2. The range is tested before
    // the cast, which would be undefined for a double that does not fit the integer.
    if (!std::isfinite(number) || number != std::floor(number) || number < static_cast<double>(minimum) ||
        number > static_cast<double>(maximum)) {
        return fail(command_texts::invalid_argument(
            command, key, fmt::format("expected a whole number from {} to {}", minimum, maximum)));
    }
    return static_cast<std::int64_t>(number);
}

// The upper bound, 4294967295, is the largest value the cast in timeout_of can keep.
constexpr std::int64_t max_timeout = std::numeric_limits<std::uint32_t>::max();
// Handles are counted up from 1; a double holds every one of them exactly.
constexpr std::int64_t max_rid = std::int64_t{1} << 53;

Result<std::uint32_t> timeout_of(std::string_view command, const nlohmann::json& args) {
    VQ_TRY_ASSIGN(auto timeout, whole_number(command, args, "timeout", 1, max_timeout));
    return static_cast<std::uint32_t>(timeout);
}

Result<std::int64_t> rid_of(std::string_view command, const nlohmann::json& args) {
    return whole_number(command, args, "rid", 0, max_rid);
}

}  // namespace

NativeUpdaterService::NativeUpdaterService(updater::UpdaterSettings settings, EmitEvent emit)
    : updater_(std::move(settings)), emit_(std::move(emit)) {}

void NativeUpdaterService::check(const nlohmann::json& args, Reply reply) {
    auto timeout = timeout_of("updater.check", args);
    if (!timeout) return reply(std::unexpected(timeout.error()));
    updater_.check(*timeout, std::move(reply));
}

void NativeUpdaterService::download(const nlohmann::json& args, Reply reply) {
    auto rid = rid_of("updater.download", args);
    if (!rid) return reply(std::unexpected(rid.error()));
    auto timeout = timeout_of("updater.download", args);
    if (!timeout) return reply(std::unexpected(timeout.error()));
    // The callback holds its own copy of emit_, so a progress report does not reach back into this
    // object.
    updater_.download(
        *rid, *timeout,
        [emit = emit_](const nlohmann::json& payload) {
            if (emit) emit(progress_event, payload);
        },
        std::move(reply));
}

void NativeUpdaterService::install(const nlohmann::json& args, Reply reply) {
    auto rid = rid_of("updater.install", args);
    if (!rid) return reply(std::unexpected(rid.error()));
    updater_.install(*rid, std::move(reply));
}

void NativeUpdaterService::close(const nlohmann::json& args, Reply reply) {
    auto rid = rid_of("resources.close", args);
    if (!rid) return reply(std::unexpected(rid.error()));
    updater_.close(*rid);
    reply("null");
}

}  // namespace vellum_quills::platform
