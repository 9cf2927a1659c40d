#pragma once

// Text rules of the snapshot reader that are not composition's own: SQLite's key folding and the
// label of a prompt that uses a shared block.

#include <string>
#include <string_view>

namespace vellum_quills::library {

// lower(trim(key)) as SQLite computes it: trim() strips only U+0020 at both ends and lower() folds
// only the ASCII letters A to Z. The SQL that keeps a prompt's own block from sharing a key with a
// shared block compares keys this way, so in-memory tests that stand in for it must too.
[[nodiscard]] std::string sqlite_folded_key(std::string_view key);

// The text that names a prompt: its trimmed name, else its first non-blank line trimmed, else
// "Untitled prompt".
[[nodiscard]] std::string prompt_label(std::string_view name, std::string_view text);

}  // namespace vellum_quills::library
