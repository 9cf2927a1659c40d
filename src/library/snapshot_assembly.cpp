#include "library/snapshot_assembly.h"

#include <algorithm>
#include <numeric>
#include <span>

#include "composition/compose.h"
#include "library/snapshot_text.h"

namespace vellum_quills::library::snapshot_parts {

std::vector<std::uint32_t> user_order(const std::vector<LabelledUser>& users) {
    std::vector<std::uint32_t> order(users.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](std::uint32_t left, std::uint32_t right) {
        if (const int compared = users[left].lowered.compare(users[right].lowered); compared != 0) return compared < 0;
        return users[left].prompt_id < users[right].prompt_id;
    });
    return order;
}

namespace {

// Puts the shared blocks in their stored order and numbers their keys both ways.
void list_shared_blocks(std::vector<OwnedBlock>& blocks, std::vector<std::uint32_t>& shared_order,
                        PlacedBlocks& placed) {
    std::sort(shared_order.begin(), shared_order.end(), [&](std::uint32_t left, std::uint32_t right) {
        return stored_order_less(blocks[left], blocks[right]);
    });
    SharedKeys& shared_keys = placed.shared_keys;
    for (const std::uint32_t index : shared_order) {
        Block& block = blocks[index].block;
        const auto [group, added] = shared_keys.sqlite_group_of_key.try_emplace(
            sqlite_folded_key(block.key), static_cast<int>(shared_keys.sqlite_group_of_key.size()));
        shared_keys.sqlite_group.push_back(group->second);
        const int number = placed.numbers.number(block.key);
        if (shared_keys.by_number.size() <= static_cast<std::size_t>(number))
            shared_keys.by_number.resize(static_cast<std::size_t>(number) + 1);
        shared_keys.by_number[static_cast<std::size_t>(number)].push_back(static_cast<std::uint32_t>(placed.shared.size()));
        placed.shared.push_back(std::move(block));
    }
}

// Groups the own blocks by their prompt, in stored order, notes each one's keys and hands the blocks
// of prompts in the view to them. `owner_position` holds each block's prompt place in `by_id`, and
// `own_start` the number of own blocks of each place, one place on.
void hand_own_blocks_to_prompts(std::vector<OwnedBlock>& blocks, const std::vector<std::uint32_t>& owner_position,
                                PromptRows& rows, PlacedBlocks& placed) {
    std::vector<std::uint32_t>& own_start = placed.own_start;
    const std::size_t prompt_count = rows.by_id.size();
    for (std::size_t index = 0; index < prompt_count; ++index) own_start[index + 1] += own_start[index];
    std::vector<std::uint32_t> own_order(own_start.back());
    {
        std::vector<std::uint32_t> fill(own_start.begin(), own_start.end() - 1);
        for (std::uint32_t index = 0; index < blocks.size(); ++index)
            if (blocks[index].owner && owner_position[index] != ~0u) own_order[fill[owner_position[index]]++] = index;
    }
    const auto in_stored_order = [&](std::uint32_t left, std::uint32_t right) {
        return stored_order_less(blocks[left], blocks[right]);
    };
    placed.own_keys.resize(own_order.size());
    for (std::size_t position = 0; position < prompt_count; ++position) {
        const auto first = own_order.begin() + own_start[position];
        const auto last = own_order.begin() + own_start[position + 1];
        if (first == last) continue;
        std::sort(first, last, in_stored_order);
        const PromptSlot& slot = rows.by_id[position];
        if (slot.in_view) rows.in_view[slot.index].blocks.reserve(static_cast<std::size_t>(last - first));
        for (auto entry = first; entry != last; ++entry) {
            Block& block = blocks[*entry].block;
            OwnKey& own = placed.own_keys[static_cast<std::size_t>(entry - own_order.begin())];
            own.number = placed.numbers.number(block.key);
            if (const auto group = placed.shared_keys.sqlite_group_of_key.find(sqlite_folded_key(block.key));
                group != placed.shared_keys.sqlite_group_of_key.end())
                own.shadowed_group = group->second;
            if (slot.in_view) rows.in_view[slot.index].blocks.push_back(std::move(block));
        }
    }
}

// What each shared block inserts when none of its options is chosen: the first option of a fixed
// block, else nothing; and which shared block each shared option belongs to.
struct SharedFills {
    std::vector<std::string_view> unchosen_text;
    IdLookup block_of_option;
};

SharedFills shared_fills(const std::vector<Block>& shared) {
    std::vector<std::string_view> unchosen_text(shared.size());
    std::vector<std::pair<std::int64_t, std::uint32_t>> shared_options;
    for (std::uint32_t index = 0; index < shared.size(); ++index) {
        const Block& block = shared[index];
        if (block.mode == BlockMode::fixed && !block.options.empty()) unchosen_text[index] = block.options.front().text;
        for (const BlockOption& option : block.options)
            if (option.id) shared_options.emplace_back(*option.id, index);
    }
    return SharedFills{std::move(unchosen_text), IdLookup(std::move(shared_options))};
}

// The shared blocks each prompt uses, grouped by the prompt's place in `PromptRows::by_id`:
// `blocks[start[i]..start[i+1])`, as indexes of the shared block list.
struct SharedUses {
    std::vector<std::uint32_t> start;
    std::vector<std::uint32_t> blocks;
};

// Whether looking for the users of the shared blocks reads a prompt whose own blocks are `own`: it
// reads every prompt without an own block of the shared key (by SQLite's folding), so a prompt is
// read unless its own blocks cover every shared key.
bool read_for_shared_users(std::span<const OwnKey> own, const SharedKeys& shared_keys, std::size_t shared_count) {
    for (std::size_t shared_index = 0; shared_index < shared_count; ++shared_index) {
        const int group = shared_keys.sqlite_group[shared_index];
        if (std::none_of(own.begin(), own.end(), [&](const OwnKey& key) { return key.shadowed_group == group; }))
            return true;
    }
    return false;
}

// One pass over every prompt: its markers give the used blocks and the composed text of a prompt in
// the view, and for every prompt the shared blocks it uses.
Result<SharedUses> compose_and_find_uses(PromptRows& rows, PlacedBlocks& placed, const SharedFills& shared_fills) {
    const std::size_t prompt_count = rows.by_id.size();
    std::vector<Prompt>& prompts = rows.in_view;
    const std::vector<Block>& shared = placed.shared;
    const SharedKeys& shared_keys = placed.shared_keys;
    SharedUses uses;
    uses.start.assign(prompt_count + 1, 0);
    std::vector<composition::MarkerView> markers;
    std::vector<int> seen_numbers;
    std::vector<composition::MarkerFill> fills;
    std::vector<std::uint32_t> chosen_shared;  // shared blocks that hold one of the prompt's choices
    for (std::size_t position = 0; position < prompt_count; ++position) {
        const PromptSlot& slot = rows.by_id[position];
        Prompt* prompt = slot.in_view ? &prompts[slot.index] : nullptr;
        const std::string_view text = prompt ? std::string_view(prompt->text) : rows.outside[slot.index].text;
        const std::span<const OwnKey> own(placed.own_keys.data() + placed.own_start[position],
                                          placed.own_keys.data() + placed.own_start[position + 1]);
        if (!prompt && !rows.unreadable.empty()) {
            const auto unreadable = std::lower_bound(
                rows.unreadable.begin(), rows.unreadable.end(), slot.index,
                [](const std::pair<std::uint32_t, Error>& entry, std::uint32_t place) { return entry.first < place; });
            if (unreadable != rows.unreadable.end() && unreadable->first == slot.index) {
                // A prompt that is never read uses nothing.
                if (read_for_shared_users(own, shared_keys, shared.size()))
                    return std::unexpected(std::move(unreadable->second));
                uses.start[position + 1] = static_cast<std::uint32_t>(uses.blocks.size());
                continue;
            }
        }

        composition::find_markers(text, markers);
        seen_numbers.clear();
        fills.clear();
        chosen_shared.clear();
        if (prompt) {
            for (const std::int64_t option_id : prompt->chosen_option_ids)
                if (const auto found = shared_fills.block_of_option.find(option_id)) chosen_shared.push_back(*found);
            prompt->used_block_ids.reserve(markers.size());
        }
        for (const composition::MarkerView& marker : markers) {
            const int number = placed.numbers.number(marker.key);
            const bool first_time = std::find(seen_numbers.begin(), seen_numbers.end(), number) == seen_numbers.end();
            if (first_time) seen_numbers.push_back(number);

            const std::vector<std::uint32_t>* shared_of_key =
                static_cast<std::size_t>(number) < shared_keys.by_number.size()
                    ? &shared_keys.by_number[static_cast<std::size_t>(number)]
                    : nullptr;
            if (first_time && shared_of_key) {
                // SQLite's test for an own block of the shared key, not same_key: the two differ for
                // keys outside ASCII and keys with surrounding white space other than spaces.
                for (const std::uint32_t shared_index : *shared_of_key) {
                    const int group = shared_keys.sqlite_group[shared_index];
                    const bool shadowed = std::any_of(own.begin(), own.end(),
                                                      [&](const OwnKey& key) { return key.shadowed_group == group; });
                    if (!shadowed) uses.blocks.push_back(shared_index);
                }
            }
            if (!prompt) continue;

            composition::MarkerFill& fill = fills.emplace_back();
            for (std::size_t index = 0; index < own.size(); ++index)
                if (own[index].number == number) {
                    fill.block = &prompt->blocks[index];
                    break;
                }
            if (!fill.block && shared_of_key && !shared_of_key->empty()) {
                const std::uint32_t shared_index = shared_of_key->front();
                fill.block = &shared[shared_index];
                // Without a choice among its options a shared block inserts the same text in every
                // prompt, worked out once.
                if (std::find(chosen_shared.begin(), chosen_shared.end(), shared_index) == chosen_shared.end()) {
                    fill.text = shared_fills.unchosen_text[shared_index];
                    fill.block = nullptr;
                    if (first_time) prompt->used_block_ids.push_back(*shared[shared_index].id);
                    continue;
                }
            }
            if (first_time && fill.block) prompt->used_block_ids.push_back(*fill.block->id);
        }
        uses.start[position + 1] = static_cast<std::uint32_t>(uses.blocks.size());
        if (prompt) prompt->composed = composition::compose_resolved(text, markers, fills, prompt->chosen_option_ids);
    }
    return uses;
}

// The shared blocks with their users: the using prompts sorted once by label, then dealt out to their
// blocks in that order.
std::vector<LibraryBlock> shared_blocks_with_users(std::vector<Block>& shared, const SharedUses& uses,
                                                   const PromptRows& rows) {
    std::vector<LabelledUser> users;
    std::vector<std::size_t> user_counts(shared.size(), 0);
    for (std::size_t position = 0; position < rows.by_id.size(); ++position) {
        if (uses.start[position] == uses.start[position + 1]) continue;
        for (std::uint32_t index = uses.start[position]; index < uses.start[position + 1]; ++index)
            ++user_counts[uses.blocks[index]];
        const PromptSlot& slot = rows.by_id[position];
        LabelledUser& user = users.emplace_back();
        user.prompt_id = slot.id;
        user.position = position;
        user.label = slot.in_view ? prompt_label(rows.in_view[slot.index].name, rows.in_view[slot.index].text)
                                  : prompt_label(rows.outside[slot.index].name, rows.outside[slot.index].text);
        user.lowered = composition::to_lower(user.label);
    }
    std::vector<LibraryBlock> listed;
    listed.reserve(shared.size());
    for (std::size_t index = 0; index < shared.size(); ++index) {
        LibraryBlock& library_block = listed.emplace_back();
        library_block.block = std::move(shared[index]);
        library_block.used_by.reserve(user_counts[index]);
    }
    for (const std::uint32_t user_index : user_order(users)) {
        const LabelledUser& user = users[user_index];
        for (std::uint32_t index = uses.start[user.position]; index < uses.start[user.position + 1]; ++index)
            listed[uses.blocks[index]].used_by.push_back(BlockUser{user.prompt_id, user.label});
    }
    return listed;
}

}  // namespace

PlacedBlocks place_blocks(std::vector<OwnedBlock> blocks, PromptRows& rows) {
    PlacedBlocks placed;
    std::vector<std::uint32_t> shared_order;
    placed.own_start.assign(rows.by_id.size() + 1, 0);
    std::vector<std::uint32_t> owner_position(blocks.size(), 0);
    SlotFinder owners(rows.by_id);
    for (std::uint32_t index = 0; index < blocks.size(); ++index) {
        const OwnedBlock& entry = blocks[index];
        if (!entry.owner) {
            shared_order.push_back(index);
            continue;
        }
        const PromptSlot* slot = owners.find(*entry.owner);
        // A block whose prompt is missing cannot occur inside the caller's transaction.
        owner_position[index] = slot ? static_cast<std::uint32_t>(slot - rows.by_id.data()) : ~0u;
        if (slot) ++placed.own_start[owner_position[index] + 1];
    }
    list_shared_blocks(blocks, shared_order, placed);
    hand_own_blocks_to_prompts(blocks, owner_position, rows, placed);
    return placed;
}

Result<std::vector<LibraryBlock>> compose_prompts(PromptRows& rows, PlacedBlocks& placed) {
    const SharedFills fills = shared_fills(placed.shared);
    VQ_TRY_ASSIGN(const SharedUses uses, compose_and_find_uses(rows, placed, fills));
    return shared_blocks_with_users(placed.shared, uses, rows);
}

}  // namespace vellum_quills::library::snapshot_parts
