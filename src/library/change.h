#pragma once

// The one write request. The alternatives stand in their fixed positions 0 to 25.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "library/records.h"

namespace vellum_quills::library {

// A stored prompt as the page's editor opened it: everything a save or a delete from that editor would
// overwrite. Tags go by name, since a tag renamed elsewhere keeps its id; blocks are the prompt's own,
// with their options.
struct ExpectedPrompt {
    std::int64_t id = 0;
    std::string created_at;
    std::string updated_at;
    std::int64_t bank_id = 0;
    std::optional<std::int64_t> prompt_type_id;
    bool flagged = false;
    std::string name;
    std::string text;
    std::vector<std::string> tag_names;
    std::vector<Block> blocks;

    bool operator==(const ExpectedPrompt&) const = default;
};

namespace changes {
struct CreateBank { std::string name; };
struct RenameBank { std::int64_t id = 0; std::string name; };
struct DeleteBank { std::int64_t id = 0; };
struct RenameTag { std::int64_t id = 0; std::string name; };
struct DeleteTag { std::int64_t id = 0; };
struct SelectBank { std::optional<std::int64_t> id; };
struct SelectPromptTypes { std::vector<std::int64_t> prompt_type_ids; };
struct CreatePromptType { std::string name; std::string icon; };
struct UpdatePromptType { std::int64_t id = 0; std::string name; std::string icon; };
struct SetTheme { Theme theme = Theme::light; };
struct SetInterfaceScale { std::int64_t scale = 100; };
struct SetViewMode { ViewMode view_mode = ViewMode::use; };
struct SetArrangement { std::optional<GroupField> group_by; SortOrder order_by = SortOrder::date; };
struct SetShowVariations { bool enabled = false; };
struct SetChoice { std::int64_t id = 0; std::int64_t option_id = 0; bool chosen = false; };
struct SaveSharedBlock {
    Block block;
    // The stored block as the page's editor opened it. When given with an id, the save is refused
    // unless the stored block is still exactly that: another writer's version is never overwritten.
    std::optional<Block> expected_block{};
};
struct DeleteSharedBlock { std::int64_t id = 0; };
struct SetGroupCollapsed { std::string key; bool collapsed = false; };
struct SetPromptExpanded { std::int64_t id = 0; bool expanded = false; };
struct RecordCopy { std::int64_t id = 0; };
struct SavePrompt {
    std::optional<std::int64_t> id;  // none: a new prompt
    std::int64_t bank_id = 0;
    std::optional<std::int64_t> prompt_type_id;
    bool flagged = false;
    std::string name;
    std::string text;
    std::vector<Block> blocks;
    std::vector<std::string> tag_names;
    // The stored prompt as the page's editor opened it (its id is `id`). When given, the save is
    // refused unless the stored prompt is still exactly that: a prompt another writer changed, or
    // deleted and replaced under the same id, is never overwritten.
    std::optional<ExpectedPrompt> expected_prompt{};
    // Each stored shared block that the save writes, as the editor took it into the draft. The save is
    // refused unless each is still stored exactly so.
    std::optional<std::vector<Block>> expected_shared_blocks{};
};
struct DeletePrompts {
    std::vector<std::int64_t> ids;
    // The prompts as the page showed them when the deletion was asked for. When given, the deletion is
    // refused unless each is still stored exactly so.
    std::optional<std::vector<ExpectedPrompt>> expected_prompts{};
};
struct MovePrompts { std::vector<std::int64_t> ids; std::int64_t bank_id = 0; };
struct SetPromptsType { std::vector<std::int64_t> ids; std::optional<std::int64_t> prompt_type_id; };
struct TagPrompts { std::vector<std::int64_t> ids; std::string tag_name; };
struct UntagPrompts { std::vector<std::int64_t> ids; std::int64_t tag_id = 0; };
}  // namespace changes

using Change = std::variant<
    changes::CreateBank, changes::RenameBank, changes::DeleteBank, changes::RenameTag, changes::DeleteTag,
    changes::SelectBank, changes::SelectPromptTypes, changes::CreatePromptType, changes::UpdatePromptType,
    changes::SetTheme, changes::SetInterfaceScale, changes::SetViewMode, changes::SetArrangement,
    changes::SetShowVariations, changes::SetChoice, changes::SaveSharedBlock, changes::DeleteSharedBlock,
    changes::SetGroupCollapsed, changes::SetPromptExpanded, changes::RecordCopy, changes::SavePrompt,
    changes::DeletePrompts, changes::MovePrompts, changes::SetPromptsType, changes::TagPrompts,
    changes::UntagPrompts>;

}  // namespace vellum_quills::library
