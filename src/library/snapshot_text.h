#pragma once

// Text rules of the snapshot reader that are not composition's own: SQLite's key folding, the label
// of a prompt that uses a shared block, and composition with markers whose blocks are already known.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "composition/block.h"
#include "composition/compose.h"

namespace vellum_quills::library {

// lower(trim(key)) as SQLite computes it: trim() strips only U+0020 at both ends and lower() folds
// only the ASCII letters A to Z. The SQL that keeps a prompt's own block from sharing a key with a
// shared block compares keys this way, so in-memory tests that stand in for it must too.
[[nodiscard]] std::string sqlite_folded_key(std::string_view key);

// The text that names a prompt: its trimmed name, else its first non-blank line trimmed, else
// "Untitled prompt".
[[nodiscard]] std::string prompt_label(std::string_view name, std::string_view text);

// composition::compose of `template_text`, given its markers (composition::markers of that text) and
// for each marker the block that fills it, or null when no block has its key. Lets a caller that has
// already resolved every key compose without comparing each marker with every block again.
[[nodiscard]] std::string compose_resolved(std::string_view template_text,
                                           std::span<const composition::Marker> markers,
                                           std::span<const composition::Block* const> blocks,
                                           std::span<const std::int64_t> chosen);

}  // namespace vellum_quills::library
