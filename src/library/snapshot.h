#pragma once

#include <string_view>
#include <vector>

#include "common/result.h"
#include "library/records.h"
#include "library/sqlite.h"

namespace vellum_quills::library {

// Reads the whole library. Call inside a transaction: related rows are read one table at a time.
// `filtered` keeps only the prompts of the selected bank and prompt types (the page's view).
[[nodiscard]] Result<Snapshot> snapshot(Connection& connection, bool filtered);

// Every block of the library with its options in stored order, shared blocks first.
[[nodiscard]] Result<std::vector<Block>> load_blocks(Connection& connection);

// The prompts that use the shared block stored under `key`, sorted.
[[nodiscard]] Result<std::vector<BlockUser>> shared_users(Connection& connection, std::string_view key);

}  // namespace vellum_quills::library
