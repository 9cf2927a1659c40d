#pragma once

// Text rules of the snapshot reader that are not composition's own: SQLite's key folding, the label
// of a prompt that uses a shared block, and composition with markers whose blocks are already known.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// A marker of composition::markers whose key is a view into the scanned text.
struct MarkerView {
    std::string_view key;  // trimmed
    std::size_t start = 0;
    std::size_t end = 0;
};

// The markers composition::markers finds in `text`, written into `found` (cleared first). The
// snapshot scans every prompt of the library; this keeps that scan free of allocations once `found`
// has grown to the longest template.
void find_markers(std::string_view text, std::vector<MarkerView>& found);

// What fills one marker: the text of `block` for the prompt's choices, or, without a block, `text`
// (a value known in advance, or nothing for a key without a block).
struct MarkerFill {
    const composition::Block* block = nullptr;
    std::string_view text;
};

// composition::compose of `template_text`, given its markers (as find_markers gives them) and what
// fills each of them. Lets a caller that has already resolved every key compose without comparing
// each marker with every block again.
[[nodiscard]] std::string compose_resolved(std::string_view template_text, std::span<const MarkerView> markers,
                                           std::span<const MarkerFill> fills, std::span<const std::int64_t> chosen);

}  // namespace vellum_quills::library
