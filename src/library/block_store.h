#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "library/records.h"
#include "library/sqlite.h"

namespace vellum_quills::library {

// These write inside the caller's IMMEDIATE transaction; some write before their last check, so the
// caller rolls back whenever one fails.

// Stores a prompt's own blocks for the text exactly as stored for the prompt.
[[nodiscard]] Result<void> save_blocks(Connection& connection, std::int64_t prompt_id, std::string_view text,
                                       const std::vector<Block>& blocks);
[[nodiscard]] Result<void> save_options(Connection& connection, std::int64_t block_id, BlockMode mode,
                                        const std::vector<BlockOption>& options);
// A stored block's options in stored order.
[[nodiscard]] Result<std::vector<BlockOption>> stored_options(Connection& connection, std::int64_t block_id);
// Refuses, before anything is written, when the shared block `expected` names is gone or differs from
// it in key, mode or options (ids, names, texts, flags, in stored order).
[[nodiscard]] Result<void> check_shared_block_unchanged(Connection& connection, const Block& expected);
// Stores a shared block whatever its `shared` field says; answers its id.
[[nodiscard]] Result<std::int64_t> save_shared_block(Connection& connection, const Block& block);
[[nodiscard]] Result<void> set_choice(Connection& connection, std::int64_t prompt_id, std::int64_t option_id,
                                      bool chosen);

}  // namespace vellum_quills::library
