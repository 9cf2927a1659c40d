#include "composition/compose.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "common/ascii.h"
#include "composition/text.h"

namespace vellum_quills::composition {

namespace {

constexpr auto npos = std::string_view::npos;

// Membership in the chosen ids. Prompts choose a handful of options, so a short list is searched
// as it is; a long one is searched by halves, sorted once per call when the caller's is not.
class ChosenIds {
public:
    explicit ChosenIds(std::span<const std::int64_t> ids) : ids_(ids) {
        if (ids_.size() <= linear_limit || std::is_sorted(ids_.begin(), ids_.end())) return;
        sorted_copy_.assign(ids_.begin(), ids_.end());
        std::sort(sorted_copy_.begin(), sorted_copy_.end());
        ids_ = sorted_copy_;
    }

    [[nodiscard]] bool contains(const std::optional<std::int64_t>& id) const {
        if (!id) return false;
        if (ids_.size() <= linear_limit) return std::find(ids_.begin(), ids_.end(), *id) != ids_.end();
        return std::binary_search(ids_.begin(), ids_.end(), *id);
    }

private:
    static constexpr std::size_t linear_limit = 16;
    std::span<const std::int64_t> ids_;
    std::vector<std::int64_t> sorted_copy_;
};

// True when `inner` is a valid key as it stands: 1 to 40 ASCII bytes, no white space at either end
// and none of "{", "}", CR or LF. Such a key needs no trimming and has as many characters as bytes,
// which spares the full test for the keys that templates almost always hold.
bool plain_ascii_key(std::string_view inner) {
    if (inner.empty() || inner.size() > max_key_length) return false;
    const auto is_space = [](char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); };
    if (is_space(inner.front()) || is_space(inner.back())) return false;
    return std::none_of(inner.begin(), inner.end(), [](char byte) {
        return static_cast<unsigned char>(byte) >= 0x80 || byte == '{' || byte == '}' || byte == '\n' || byte == '\r';
    });
}

// The trimmed key of a marker's inner text, or nothing when the text is not a key.
std::optional<std::string_view> inner_key(std::string_view inner) {
    if (plain_ascii_key(inner)) return inner;
    // Braces rule a candidate out before anything else is read. This keeps the scan linear: a
    // failed candidate costs no more than the distance to the next "{", which is where the next
    // candidate can start at the earliest.
    if (inner.find_first_of("{}") == npos && valid_key(inner)) return trim(inner);
    return std::nullopt;
}

// Calls `on_marker(trimmed_key, start, end)` for each marker of `text`, in order.
template <class OnMarker>
void for_each_marker(std::string_view text, OnMarker&& on_marker) {
    std::size_t position = 0;
    // The first "}}" at or after the last searched opening: it also closes every later opening
    // that starts before it, so failed candidates never search again.
    std::size_t close = npos;
    while (true) {
        const std::size_t start = text.find("{{", position);
        if (start == npos) return;
        if (close == npos || start + 2 > close) {
            close = text.find("}}", start + 2);
            if (close == npos) return;
        }
        const std::string_view inner = text.substr(start + 2, close - start - 2);
        if (const std::optional<std::string_view> key = inner_key(inner)) {
            on_marker(*key, start, close + 2);
            position = close + 2;
        } else {
            position = start + 2;
        }
    }
}

void append_block_text(std::string& out, const Block& block, const ChosenIds& chosen, char separator) {
    switch (block.mode) {
        case BlockMode::fixed:
            if (!block.options.empty()) out.append(block.options.front().text);
            return;
        case BlockMode::one:
            for (const BlockOption& option : block.options) {
                if (chosen.contains(option.id)) {
                    out.append(option.text);
                    return;
                }
            }
            return;
        case BlockMode::many: {
            bool first = true;
            for (const BlockOption& option : block.options) {
                if (!chosen.contains(option.id)) continue;
                if (!first) out.push_back(separator);
                out.append(option.text);
                first = false;
            }
            return;
        }
    }
}

const Block* find_block(std::string_view key, std::span<const Block> own_blocks, std::span<const Block> shared_blocks) {
    for (const Block& block : own_blocks) {
        if (same_key(key, block.key)) return &block;
    }
    for (const Block& block : shared_blocks) {
        if (same_key(key, block.key)) return &block;
    }
    return nullptr;
}

// The line of a marker and where its surroundings stop being white space. Markers are visited in
// order, so every search resumes where the previous one stopped and each line is measured once.
class LineTracker {
public:
    explicit LineTracker(std::string_view text) : text_(text), next_line_feed_(text.find('\n')) {}

    // True when only white space shares the marker's line.
    bool stands_alone(std::size_t start, std::size_t end) {
        while (next_line_feed_ != npos && next_line_feed_ < start) {
            line_start_ = next_line_feed_ + 1;
            next_line_feed_ = text_.find('\n', line_start_);
        }
        // A key may hold line breaks among its trimmed white space; the line then runs on.
        std::size_t line_end = next_line_feed_;
        if (line_end != npos && line_end < end) line_end = text_.find('\n', end);
        if (line_end == npos) line_end = text_.size();

        if (line_start_ != measured_start_ || line_end != measured_end_) {
            const std::string_view line = text_.substr(line_start_, line_end - line_start_);
            first_content_ = line_start_ + (line.size() - trim_start(line).size());
            content_end_ = line_start_ + trim_end(line).size();
            measured_start_ = line_start_;
            measured_end_ = line_end;
        }
        return first_content_ == start && content_end_ == end;
    }

private:
    std::string_view text_;
    std::size_t line_start_ = 0;
    std::size_t next_line_feed_;
    std::size_t measured_start_ = npos;
    std::size_t measured_end_ = npos;
    std::size_t first_content_ = 0;
    std::size_t content_end_ = 0;
};

}  // namespace

bool valid_key(std::string_view key) {
    const std::string_view trimmed = trim(key);
    if (trimmed.empty() || trimmed.find_first_of("\n\r{}") != npos) return false;
    return trimmed.size() <= max_key_length || scalar_count(trimmed) <= max_key_length;
}

bool same_key(std::string_view left, std::string_view right) {
    left = trim(left);
    right = trim(right);
    if (left == right) return true;
    if (is_ascii(left) && is_ascii(right)) return ascii_equal_ignoring_case(left, right);
    // Keys are compared for every marker of every prompt a snapshot composes; reusing the buffers
    // keeps those comparisons from allocating.
    thread_local std::string lower_left;
    thread_local std::string lower_right;
    lower_left.clear();
    lower_right.clear();
    append_lower(lower_left, left);
    append_lower(lower_right, right);
    return lower_left == lower_right;
}

std::vector<Marker> markers(std::string_view text) {
    std::vector<Marker> found;
    for_each_marker(text, [&](std::string_view key, std::size_t start, std::size_t end) {
        found.push_back(Marker{std::string(key), start, end});
    });
    return found;
}

std::string folded_key(std::string_view key) { return to_lower(trim(key)); }

std::vector<std::string> template_keys(std::string_view text) {
    // Each key is folded once and looked up by hash, so the scan stays linear in the text however
    // many distinct keys it holds.
    std::vector<std::string> keys;
    std::unordered_set<std::string> seen;
    for_each_marker(text, [&](std::string_view key, std::size_t, std::size_t) {
        if (seen.insert(folded_key(key)).second) keys.emplace_back(key);
    });
    return keys;
}

namespace {

// The one composition engine. `for_each(on_marker)` calls `on_marker(index, key, start, end)` for each
// marker of the template in text order; `fill(index, key, alone, chosen, buffer)` answers what the
// marker inserts, either a view of text that outlives the call or text it appended to `buffer`.
template <class ForEachMarker, class Fill>
std::string compose_markers(std::string_view template_text, std::span<const std::int64_t> chosen,
                            ForEachMarker&& for_each, Fill&& fill) {
    const ChosenIds chosen_ids(chosen);
    LineTracker lines(template_text);
    std::string output;
    std::string buffer;
    std::vector<std::size_t> emptied;
    std::size_t copied = 0;
    bool any_marker = false;

    for_each([&](std::size_t index, std::string_view key, std::size_t start, std::size_t end) {
        if (!any_marker) {
            output.reserve(template_text.size());
            any_marker = true;
        }
        const bool alone = lines.stands_alone(start, end);
        buffer.clear();
        const std::string_view value = fill(index, key, alone, chosen_ids, buffer);
        const std::string_view piece = template_text.substr(copied, start - copied);
        if (!value.empty() || alone) {
            output.append(piece);
        } else if (!piece.empty() && piece.back() == ' ') {
            // An empty value inside a line takes one neighbouring space with it, so words around
            // it stay one space apart.
            output.append(piece.substr(0, piece.size() - 1));
        } else if (end < template_text.size() && template_text[end] == ' ') {
            output.append(piece);
            copied = end + 1;
            return;
        } else {
            output.append(piece);
        }
        if (value.empty() && alone) emptied.push_back(output.size());
        output.append(value);
        copied = end;
    });

    if (!any_marker) return std::string(template_text);
    output.append(template_text.substr(copied));
    if (emptied.empty()) return output;
    const bool ends_with_line_feed = !template_text.empty() && template_text.back() == '\n';
    return remove_emptied_lines(output, emptied, ends_with_line_feed);
}

}  // namespace

std::string compose(std::string_view template_text, std::span<const Block> own_blocks,
                    std::span<const Block> shared_blocks, std::span<const std::int64_t> chosen) {
    return compose_markers(
        template_text, chosen,
        [&](auto&& on_marker) {
            for_each_marker(template_text, [&](std::string_view key, std::size_t start, std::size_t end) {
                on_marker(0, key, start, end);
            });
        },
        [&](std::size_t, std::string_view key, bool alone, const ChosenIds& chosen_ids,
            std::string& buffer) -> std::string_view {
            if (const Block* block = find_block(key, own_blocks, shared_blocks))
                append_block_text(buffer, *block, chosen_ids, alone ? '\n' : ' ');
            return buffer;
        });
}

void find_markers(std::string_view text, std::vector<MarkerView>& found) {
    found.clear();
    for_each_marker(text, [&](std::string_view key, std::size_t start, std::size_t end) {
        found.push_back(MarkerView{key, start, end});
    });
}

std::string compose_resolved(std::string_view template_text, std::span<const MarkerView> markers,
                             std::span<const MarkerFill> fills, std::span<const std::int64_t> chosen) {
    if (markers.empty()) return std::string(template_text);
    return compose_markers(
        template_text, chosen,
        [&](auto&& on_marker) {
            for (std::size_t index = 0; index < markers.size(); ++index)
                on_marker(index, markers[index].key, markers[index].start, markers[index].end);
        },
        [&](std::size_t index, std::string_view, bool alone, const ChosenIds& chosen_ids,
            std::string& buffer) -> std::string_view {
            if (!fills[index].block) return fills[index].text;
            append_block_text(buffer, *fills[index].block, chosen_ids, alone ? '\n' : ' ');
            return buffer;
        });
}

std::string remove_emptied_lines(std::string_view composed, std::span<const std::size_t> emptied,
                                 bool template_ends_with_line_feed) {
    struct Line {
        std::size_t start = 0;
        std::size_t end = 0;  // past its line feed
        bool emptied = false;
        bool blank = false;
        bool kept = true;
    };
    std::vector<Line> lines;
    std::size_t next_offset = 0;
    for (std::size_t start = 0; start < composed.size();) {
        const std::size_t line_feed = composed.find('\n', start);
        const std::size_t end = line_feed == npos ? composed.size() : line_feed + 1;
        const std::string_view text = composed.substr(start, end - start);
        // An emptied offset may sit anywhere from the line's start to the end of its content, the
        // trailing carriage returns and line feeds left out.
        const std::size_t last_content = text.find_last_not_of("\r\n");
        const std::size_t content_end = last_content == npos ? start : start + last_content + 1;
        while (next_offset < emptied.size() && emptied[next_offset] < start) ++next_offset;
        const bool holds = next_offset < emptied.size() && emptied[next_offset] <= content_end;
        lines.push_back(Line{start, end, holds, is_blank(text)});
        start = end;
    }

    std::optional<std::size_t> last_kept;
    // The end of the last run of emptied blank lines measured, and where that measurement began:
    // every run starting inside it ends at the same line.
    std::size_t run_from = 0;
    std::size_t run_end = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Line& line = lines[i];
        if (line.emptied && line.blank) {
            line.kept = false;
            if (!last_kept || lines[*last_kept].blank) {
                // A blank paragraph gap would stay behind at the top or doubled: drop one blank line
                // after the emptied run as well.
                if (!(i + 1 >= run_from && i + 1 <= run_end)) {
                    run_from = i + 1;
                    run_end = i + 1;
                    while (run_end < lines.size() && lines[run_end].emptied && lines[run_end].blank) ++run_end;
                }
                if (run_end < lines.size() && lines[run_end].blank) lines[run_end].kept = false;
            }
        }
        if (line.kept) last_kept = i;
    }

    std::string result;
    result.reserve(composed.size());
    for (const Line& line : lines) {
        if (line.kept) result.append(composed.substr(line.start, line.end - line.start));
    }
    if (!template_ends_with_line_feed && !result.empty() && result.back() == '\n') {
        result.pop_back();
        if (!result.empty() && result.back() == '\r') result.pop_back();
    }
    return result;
}

std::string rename_markers(std::string_view text, std::string_view old_key, std::string_view new_key) {
    std::string result;
    std::size_t copied = 0;
    bool renamed = false;
    for_each_marker(text, [&](std::string_view key, std::size_t start, std::size_t end) {
        if (!same_key(key, old_key)) return;
        if (!renamed) result.reserve(text.size() + new_key.size());
        renamed = true;
        result.append(text.substr(copied, start - copied));
        result.append("{{").append(new_key).append("}}");
        copied = end;
    });
    if (!renamed) return std::string(text);
    result.append(text.substr(copied));
    return result;
}

}  // namespace vellum_quills::composition
