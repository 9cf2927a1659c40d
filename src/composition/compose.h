#pragma once

// Template composition: "{{key}}" markers in a prompt's text are filled from blocks. Everything here
// is a pure function of its arguments: no state, no input or output, no failure.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "composition/block.h"

namespace vellum_quills::composition {

// Trimmed keys may hold at most this many Unicode scalar values.
inline constexpr std::size_t max_key_length = 40;

// One marker of a text. Offsets are byte offsets; `end` is just past the closing "}}".
struct Marker {
    std::string key;  // trimmed, with the case and inner spacing as written
    std::size_t start = 0;
    std::size_t end = 0;

    bool operator==(const Marker&) const = default;
};

// After trimming: 1 to 40 scalar values, and no line feed, carriage return, "{" or "}".
[[nodiscard]] bool valid_key(std::string_view key);

// Equal after trimming and the full Unicode lowercase mapping.
[[nodiscard]] bool same_key(std::string_view left, std::string_view right);

// The form of a key that two keys share exactly when `same_key` holds: trimmed, then lower-cased.
[[nodiscard]] std::string folded_key(std::string_view key);

// The markers of `text` in text order; marker-like text with an invalid key is plain text.
[[nodiscard]] std::vector<Marker> markers(std::string_view text);

// The distinct keys of the markers of `text`, first spelling of each, in order of first appearance.
[[nodiscard]] std::vector<std::string> template_keys(std::string_view text);

// A marker whose key is a view into the scanned text.
struct MarkerView {
    std::string_view key;  // trimmed
    std::size_t start = 0;
    std::size_t end = 0;
};

// The markers `markers` finds, written into `found` (cleared first). A caller that scans many
// templates keeps `found` and so allocates nothing once it has grown to the longest template.
void find_markers(std::string_view text, std::vector<MarkerView>& found);

// The template with every marker replaced by its block's text. Own blocks hide shared blocks of the
// same key; a marker without a block inserts nothing. Lines that only held a marker that inserted
// nothing are removed. Time is linear in the template's length plus, per marker, one pass over the
// blocks; besides the result it allocates only one reused buffer for block texts, and more only when
// a line has to be removed or a long list of chosen ids comes unsorted.
[[nodiscard]] std::string compose(std::string_view template_text, std::span<const Block> own_blocks,
                                  std::span<const Block> shared_blocks, std::span<const std::int64_t> chosen);

// What fills one marker: the text of `block` for the chosen options, or, without a block, `text`
// (a value known in advance, or nothing for a key without a block).
struct MarkerFill {
    const Block* block = nullptr;
    std::string_view text;
};

// `compose` of `template_text`, given its markers (as find_markers gives them) and what fills each of
// them. Lets a caller that has already resolved every key compose without comparing each marker with
// every block again.
[[nodiscard]] std::string compose_resolved(std::string_view template_text, std::span<const MarkerView> markers,
                                           std::span<const MarkerFill> fills, std::span<const std::int64_t> chosen);

// The last step of `compose`: removes the lines that hold an emptied offset (where a marker standing
// alone on its line inserted nothing), keeping paragraphs one blank line apart. `emptied` is
// increasing. Without `template_ends_with_line_feed`, a final line break is dropped.
[[nodiscard]] std::string remove_emptied_lines(std::string_view composed, std::span<const std::size_t> emptied,
                                               bool template_ends_with_line_feed);

// `text` with every marker of `old_key` (the same key) rewritten as "{{new_key}}", `new_key` exactly
// as given; all other bytes are copied unchanged.
[[nodiscard]] std::string rename_markers(std::string_view text, std::string_view old_key, std::string_view new_key);

}  // namespace vellum_quills::composition
