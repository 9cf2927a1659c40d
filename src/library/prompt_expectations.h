#pragma once

// What a save or a delete from the page's prompt editor checks before it writes: that the records it
// would overwrite are still stored exactly as the editor opened them. Both run inside the caller's
// IMMEDIATE transaction, so no other writer can slip in between the check and the write.

#include "common/result.h"
#include "library/change.h"
#include "library/sqlite.h"

namespace vellum_quills::library {

// Refuses unless the prompt `expected.id` is stored with exactly the fields, tag names and own blocks
// (with their options) of `expected`: "This item no longer exists. Reload the library." when no
// prompt has that id, else the prompt-changed sentence.
[[nodiscard]] Result<void> check_prompt_unchanged(Connection& connection, const ExpectedPrompt& expected);

}  // namespace vellum_quills::library
