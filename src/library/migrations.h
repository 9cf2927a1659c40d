#pragma once

// Brings a library file written by an older version of the app up to the current layout.

#include <cstdint>

#include "common/result.h"
#include "library/sqlite.h"

namespace vellum_quills::library {

// Upgrades a file whose user_version is not 0. Runs inside the caller's IMMEDIATE transaction;
// on a refusal nothing has been changed.
[[nodiscard]] Result<void> run_migration_ladder(Connection& connection, std::int64_t user_version);

// The steps that every file passes through last, also run on a freshly created file.
[[nodiscard]] Result<void> run_closing_chain(Connection& connection);

}  // namespace vellum_quills::library
