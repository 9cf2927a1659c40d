#pragma once

// Small steps shared by the changes that save prompts or act on a selection of prompts. They run
// inside the caller's IMMEDIATE transaction and never begin or end one.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "library/sqlite.h"

namespace vellum_quills::library {

// The ids sorted ascending without repeats, once each is known to name a prompt. Reads only.
[[nodiscard]] Result<std::vector<std::int64_t>> existing_prompts(Connection& connection,
                                                                 std::vector<std::int64_t> ids);

// The tag of that name without regard to ASCII case; `name` is already trimmed.
[[nodiscard]] Result<std::optional<std::int64_t>> existing_tag(Connection& connection, std::string_view name);

// Marks prompts as changed now. Rows that no longer exist are passed over.
[[nodiscard]] Result<void> touch_prompt(Connection& connection, std::int64_t prompt_id);
[[nodiscard]] Result<void> touch_prompts(Connection& connection, const std::vector<std::int64_t>& prompt_ids);

// Moves a selected bank filter to `bank_id`; "all banks" stays as it is.
[[nodiscard]] Result<void> follow_bank(Connection& connection, std::int64_t bank_id);

// Empties the prompt-type filter when it would hide prompts of `prompt_type_id` (none: no type).
[[nodiscard]] Result<void> follow_prompt_type(Connection& connection, std::optional<std::int64_t> prompt_type_id);

}  // namespace vellum_quills::library
