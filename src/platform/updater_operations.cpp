#include "platform/updater_operations.h"

#include <cstdint>
#include <limits>
#include <optional>

#include <fmt/format.h>

namespace vellum_quills {
namespace {

std::optional<std::int64_t> integer_argument(const nlohmann::json& args, const char* name, std::int64_t minimum,
                                             std::int64_t maximum) {
    if (!args.is_object()) return std::nullopt;
    auto found = args.find(name);
    if (found == args.end()) return std::nullopt;
    std::int64_t value = 0;
    if (found->is_number_integer()) {
        if (found->is_number_unsigned() && found->get<std::uint64_t>() > static_cast<std::uint64_t>(maximum)) {
            return std::nullopt;
        }
        value = found->get<std::int64_t>();
    } else if (found->is_number_float()) {
        // Script numbers arrive as doubles; only whole ones name a handle or a time limit.
        double number = found->get<double>();
        if (!(number >= static_cast<double>(minimum) && number <= static_cast<double>(maximum)) ||
            number != static_cast<double>(static_cast<std::int64_t>(number))) {
            return std::nullopt;
        }
        value = static_cast<std::int64_t>(number);
    } else {
        return std::nullopt;
    }
    if (value < minimum || value > maximum) return std::nullopt;
    return value;
}

UpdaterAnswer::unexpected_type invalid(std::string_view command, std::string_view name, std::string_view wanted) {
    return std::unexpected(fmt::format("Invalid arguments for {}: \"{}\" must be {}.", command, name, wanted));
}

constexpr std::int64_t max_timeout = std::numeric_limits<std::uint32_t>::max();
constexpr std::int64_t max_rid = std::numeric_limits<std::int64_t>::max() / 2;

}  // namespace

bool dispatch_updater_operation(UpdaterService& service, std::string_view command, const nlohmann::json& args,
                                UpdaterProgress emit_progress, UpdaterReply reply) {
    auto timeout = [&] { return integer_argument(args, "timeout", 1, max_timeout); };
    auto rid = [&] { return integer_argument(args, "rid", 0, max_rid); };
    constexpr std::string_view timeout_wanted = "a time limit in milliseconds";
    constexpr std::string_view rid_wanted = "an update handle";

    if (command == "updater.check") {
        auto limit = timeout();
        if (!limit) return reply(invalid(command, "timeout", timeout_wanted)), true;
        service.check(static_cast<std::uint32_t>(*limit), std::move(reply));
    } else if (command == "updater.download") {
        auto handle = rid();
        auto limit = timeout();
        if (!handle) return reply(invalid(command, "rid", rid_wanted)), true;
        if (!limit) return reply(invalid(command, "timeout", timeout_wanted)), true;
        service.download(*handle, static_cast<std::uint32_t>(*limit), std::move(emit_progress), std::move(reply));
    } else if (command == "updater.install") {
        auto handle = rid();
        if (!handle) return reply(invalid(command, "rid", rid_wanted)), true;
        service.install(*handle, std::move(reply));
    } else if (command == "resources.close") {
        auto handle = rid();
        if (!handle) return reply(invalid(command, "rid", rid_wanted)), true;
        service.close(*handle);
        reply("null");
    } else {
        return false;
    }
    return true;
}

}  // namespace vellum_quills
