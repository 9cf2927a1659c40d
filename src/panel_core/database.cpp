#include "panel_core/database.h"

#include <fmt/format.h>

#include "composition/text.h"

namespace vellum_quills {

namespace {
// SQLITE_CONSTRAINT_UNIQUE. Of the file's UNIQUE constraints only the bank name can be violated by a
// change the store lets through: tags and prompt types are checked by name before they are written.
constexpr int unique_constraint_failed = 2067;
}  // namespace

std::string open_error_text(const std::filesystem::path& path, const Error& error) {
    return fmt::format("Could not open {}: {}", composition::to_valid_utf8(path.native()), error.to_string());
}

std::string error_text(const Error& error) {
    if (error.extended_code() == unique_constraint_failed) return "A bank with that name already exists.";
    return error.to_string();
}

}  // namespace vellum_quills
