#pragma once

// The part of the snapshot reader that puts the library together once snapshot.cpp has read its
// tables: the rows as read, the blocks placed with their prompts, every prompt composed, the users
// of every shared block. Only the snapshot reader includes this.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/ascii.h"
#include "common/result.h"
#include "composition/text.h"
#include "library/records.h"

namespace vellum_quills::library::snapshot_parts {

// A stored block with the prompt that owns it; no owner for a shared block.
struct OwnedBlock {
    std::optional<std::int64_t> owner;
    Block block;
};

// ORDER BY lower(key): SQLite's lower() folds only A to Z and text compares by its bytes.
// The stored order of blocks: shared blocks first, then by SQLite's lower(key), then id.
inline bool stored_order_less(const OwnedBlock& left, const OwnedBlock& right) {
    if (left.owner.has_value() != right.owner.has_value()) return !left.owner.has_value();
    if (const int order = ascii_compare_ignoring_case(left.block.key, right.block.key); order != 0) return order < 0;
    return *left.block.id < *right.block.id;
}

// Finds the value stored for an id.
class IdLookup {
public:
    explicit IdLookup(std::vector<std::pair<std::int64_t, std::uint32_t>> entries) : entries_(std::move(entries)) {
        std::sort(entries_.begin(), entries_.end());
    }

    [[nodiscard]] std::optional<std::uint32_t> find(std::int64_t id) const {
        const auto found = std::lower_bound(entries_.begin(), entries_.end(), std::pair<std::int64_t, std::uint32_t>{id, 0});
        if (found == entries_.end() || found->first != id) return std::nullopt;
        return found->second;
    }

private:
    std::vector<std::pair<std::int64_t, std::uint32_t>> entries_;
};

// A prompt outside the view: only what naming it as a shared block's user needs.
struct OutsidePrompt {
    std::int64_t id = 0;
    std::string name;
    std::string text;
};

// Where a prompt went: into the snapshot's list (`in_view`) or the list of the others.
struct PromptSlot {
    std::int64_t id = 0;
    bool in_view = false;
    std::uint32_t index = 0;

    bool operator<(const PromptSlot& other) const { return id < other.id; }
};

// The prompts as read, in the view's order, with every prompt's place by id.
struct PromptRows {
    std::vector<Prompt> in_view;
    std::vector<OutsidePrompt> outside;
    std::vector<PromptSlot> by_id;  // every prompt, ascending id
    // Prompts outside the view whose name or text is not stored as text, by their place in `outside`,
    // with the error that reading them gives. Such a prompt fails the snapshot only if it is read,
    // that is, if some shared block's users are looked for among its markers.
    std::vector<std::pair<std::uint32_t, Error>> unreadable;
};

// Finds prompts by id. Blocks and options are read in id order, and their owners mostly come in
// id order too, so the last prompt found and the one after it are tried before a search.
class SlotFinder {
public:
    explicit SlotFinder(const std::vector<PromptSlot>& by_id) : by_id_(by_id) {}

    const PromptSlot* find(std::int64_t id) {
        if (hint_ < by_id_.size() && by_id_[hint_].id == id) return &by_id_[hint_];
        if (hint_ + 1 < by_id_.size() && by_id_[hint_ + 1].id == id) return &by_id_[++hint_];
        const auto found = std::lower_bound(by_id_.begin(), by_id_.end(), PromptSlot{id, false, 0});
        if (found == by_id_.end() || found->id != id) return nullptr;
        hint_ = static_cast<std::size_t>(found - by_id_.begin());
        return &*found;
    }

private:
    const std::vector<PromptSlot>& by_id_;
    std::size_t hint_ = 0;
};

// Gives every key a small number, equal for two keys exactly when composition::same_key holds.
// Prompts and blocks spell the same few keys over and over, so each spelling is trimmed and
// lower-cased once and afterwards found by its bytes.
class KeyNumbers {
public:
    int number(std::string_view key) {
        if (const auto found = by_spelling_.find(key); found != by_spelling_.end()) return found->second;
        std::string folded = composition::to_lower(composition::trim(key));
        const auto [entry, added] = by_folded_.try_emplace(std::move(folded), static_cast<int>(by_folded_.size()));
        by_spelling_.emplace(std::string(key), entry->second);
        return entry->second;
    }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, int, Hash, std::equal_to<>> by_spelling_;
    std::unordered_map<std::string, int> by_folded_;
};

// The keys of the shared blocks, folded both ways.
struct SharedKeys {
    // For each key number, the shared blocks of that key in list order. Shared keys are unique under
    // SQLite's folding, but several can be the same key under the Unicode one ("Ä" and "ä").
    std::vector<std::vector<std::uint32_t>> by_number;
    // Shared keys as SQLite folds them, each numbered as a group, and each shared block's group.
    std::unordered_map<std::string, int> sqlite_group_of_key;
    std::vector<int> sqlite_group;
};

// What one prompt's own blocks say about its keys: for each own block, its key number and the
// SQLite-folded group of shared keys that it shadows (-1 for none).
struct OwnKey {
    int number = 0;
    int shadowed_group = -1;
};

// A prompt that uses a shared block, named as the block's list of users shows it.
struct LabelledUser {
    std::int64_t prompt_id = 0;
    std::size_t position = 0;  // in the snapshot's id-ordered prompt list
    std::string label;
    std::string lowered;
};

// The order of users by lower-cased label (UTF-8 bytes), ties in ascending prompt id: the order a
// stable sort gives rows read in id order, without depending on the order SQLite returns them in.
// Sorting places rather than the users keeps their strings where they are.
[[nodiscard]] std::vector<std::uint32_t> user_order(const std::vector<LabelledUser>& users);

// The blocks once they have left the table order: shared ones in list order, own ones with their
// prompts in the view. Own blocks of prompts outside the view are not kept, but their keys are, since
// they still decide whether those prompts use a shared block.
struct PlacedBlocks {
    KeyNumbers numbers;
    SharedKeys shared_keys;
    std::vector<Block> shared;
    // The keys of own blocks grouped by their prompt's place in `PromptRows::by_id`:
    // `own_keys[own_start[i]..own_start[i+1])`, in the stored order of the blocks.
    std::vector<std::uint32_t> own_start;
    std::vector<OwnKey> own_keys;
};

// Hands the own blocks of prompts in the view to them, in stored order, lists the shared blocks and
// numbers every key.
[[nodiscard]] PlacedBlocks place_blocks(std::vector<OwnedBlock> blocks, PromptRows& rows);

// Composes every prompt of the view, notes the blocks each one uses, and answers the shared blocks
// with the prompts that use them. Fails when a prompt that cannot be read would have to be read.
[[nodiscard]] Result<std::vector<LibraryBlock>> compose_prompts(PromptRows& rows, PlacedBlocks& placed);

}  // namespace vellum_quills::library::snapshot_parts
