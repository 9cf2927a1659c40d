#include "library/migrations.h"

namespace vellum_quills::library {

namespace {
constexpr std::string_view newer_app_sentence = "This library was created by a newer app. It has not been changed.";
}  // namespace

Result<void> run_migration_ladder(Connection& /*connection*/, std::int64_t user_version) {
    if (user_version == 28) return {};
    return fail(newer_app_sentence);
}

Result<void> run_closing_chain(Connection& /*connection*/) { return {}; }

}  // namespace vellum_quills::library
