// `save`: one JSON object from an agent or a script becomes one savePrompt change; every member
// the caller leaves out keeps the stored prompt's value.

#include <algorithm>

#include <fmt/format.h>

#include "cli/cli.h"
#include "common/result.h"
#include "composition/block_json.h"
#include "composition/compose.h"
#include "composition/json_reader.h"
#include "composition/text.h"

namespace vellum_quills::cli {

namespace {

namespace json_reader = composition::json_reader;
using json_reader::ReadError;
using json_reader::Value;

// Declaration order: the order of the array form and of the key list in error texts.
constexpr std::string_view save_fields[] = {"id", "bank", "name", "text", "flagged", "type", "tags", "blocks"};
constexpr std::size_t save_field_count = std::size(save_fields);

template <class T, class Read>
Result<void, ReadError> read_into(std::optional<T>& member, const Value& value, Read read) {
    // Null stands for an absent member, so `"type": null` keeps the stored type.
    if (json_reader::is_null(value)) return {};
    VQ_TRY_ASSIGN(auto read_value, read(value));
    member = std::move(read_value);
    return {};
}

Result<void, ReadError> read_field(SaveArgs& args, std::size_t index, const Value& value) {
    switch (index) {
        case 0: return read_into(args.id, value, json_reader::read_i64);
        case 1: return read_into(args.bank, value, json_reader::read_string);
        case 2: return read_into(args.name, value, json_reader::read_string);
        case 3: return read_into(args.text, value, json_reader::read_string);
        case 4: return read_into(args.flagged, value, json_reader::read_bool);
        case 5: return read_into(args.type, value, json_reader::read_string);
        case 6:
            return read_into(args.tags, value, [](const Value& tags) {
                return json_reader::read_list(tags, json_reader::read_string);
            });
        default: return read_into(args.blocks, value, composition::read_blocks);
    }
}

Result<SaveArgs, ReadError> read_tree(const Value& value) {
    SaveArgs args;
    if (json_reader::as_object(value)) {
        VQ_TRY(json_reader::for_each_field(value, save_fields, json_reader::UnknownFields::refuse,
                                           [&](std::size_t index, const json_reader::Member& member) {
                                               return read_field(args, index, member.value);
                                           }));
        return args;
    }
    if (const json_reader::Array* array = json_reader::as_array(value)) {
        // Elements are read in order before the length is judged, so a bad early element is
        // reported even in an array that is too short.
        std::size_t count = std::min(array->size(), save_field_count);
        for (std::size_t index = 0; index < count; ++index) {
            VQ_TRY(read_field(args, index, (*array)[index]));
        }
        if (array->size() < save_field_count)
            return std::unexpected(
                json_reader::invalid_length(value, array->size(), "struct SaveArgs with 8 elements"));
        if (array->size() > save_field_count)
            return std::unexpected(json_reader::too_many_elements(value, save_field_count));
        return args;
    }
    return std::unexpected(json_reader::invalid_type(value, "struct SaveArgs"));
}

// A block sent without an id addresses the stored block of the same key, so resending a prompt's
// blocks as shown updates them instead of replacing them with new ones. A stored block that another
// block of the request already addresses is not matched again: two blocks would then write one row.
void match_block_ids(std::vector<library::Block>& blocks, const library::Snapshot& snapshot,
                     const library::Prompt* stored) {
    std::vector<std::int64_t> taken;
    for (const library::Block& block : blocks)
        if (block.id) taken.push_back(*block.id);
    const auto free_with_key = [&](const library::Block& candidate, const library::Block& block) {
        return candidate.id && std::find(taken.begin(), taken.end(), *candidate.id) == taken.end() &&
               composition::same_key(candidate.key, block.key);
    };
    for (library::Block& block : blocks) {
        if (block.id) continue;
        if (block.shared) {
            for (const library::LibraryBlock& shared : snapshot.shared_blocks) {
                if (free_with_key(shared.block, block)) {
                    block.id = shared.block.id;
                    break;
                }
            }
        } else if (stored) {
            for (const library::Block& own : stored->blocks) {
                if (free_with_key(own, block)) {
                    block.id = own.id;
                    break;
                }
            }
        }
        if (block.id) taken.push_back(*block.id);
    }
}

}  // namespace

Result<SaveArgs> read_save_args(std::string_view text) { return json_reader::read_text(text, read_tree); }

Result<library::changes::SavePrompt> save_change(library::Library& library, std::string_view text) {
    auto read = read_save_args(text);
    if (!read) return fail(fmt::format("Invalid prompt JSON: {}", read.error().to_string()));
    SaveArgs& args = *read;

    // Read inside the caller's write transaction, so the omitted members are what is stored when the
    // change is written: a save racing another save or a tag deletion cannot undo it.
    VQ_TRY_ASSIGN(auto current, snapshot_in_transaction(library));

    const library::Prompt* stored = nullptr;
    if (args.id) {
        auto found = std::find_if(current.prompts.begin(), current.prompts.end(),
                                  [&](const library::Prompt& prompt) { return prompt.id == *args.id; });
        if (found == current.prompts.end()) return fail(fmt::format("There is no prompt {}.", *args.id));
        stored = &*found;
    }

    library::changes::SavePrompt change_to_apply;
    change_to_apply.id = args.id;

    if (args.bank) {
        VQ_TRY_ASSIGN(auto bank, find_by_id_or_name(current.banks, *args.bank, "bank"));
        change_to_apply.bank_id = bank;
    } else if (stored) {
        change_to_apply.bank_id = stored->bank_id;
    } else {
        return fail("A new prompt needs \"bank\" (a bank name or id).");
    }

    if (args.text) {
        change_to_apply.text = std::move(*args.text);
    } else if (stored) {
        change_to_apply.text = stored->text;
    } else {
        return fail("A new prompt needs \"text\".");
    }

    if (!args.type) {
        if (stored) change_to_apply.prompt_type_id = stored->prompt_type_id;
    } else if (!composition::is_blank(*args.type)) {
        VQ_TRY_ASSIGN(auto type, find_by_id_or_name(current.prompt_types, *args.type, "prompt type"));
        change_to_apply.prompt_type_id = type;
    }

    if (args.blocks) {
        change_to_apply.blocks = std::move(*args.blocks);
        match_block_ids(change_to_apply.blocks, current, stored);
    } else if (stored) {
        change_to_apply.blocks = stored->blocks;
    }

    change_to_apply.flagged = args.flagged.value_or(stored && stored->flagged);

    if (args.name) {
        change_to_apply.name = std::move(*args.name);
    } else if (stored) {
        change_to_apply.name = stored->name;
    }

    if (args.tags) {
        change_to_apply.tag_names = std::move(*args.tags);
    } else if (stored) {
        change_to_apply.tag_names = Names::of(current).tag_names(stored->tag_ids);
    }

    return change_to_apply;
}

Result<std::int64_t> save(library::Library& library, const library::changes::SavePrompt& change_to_apply) {
    VQ_TRY_ASSIGN(auto saved, change(library, change_to_apply));
    if (!saved) return fail("The library did not return the saved prompt.");
    return *saved;
}

}  // namespace vellum_quills::cli
