#pragma once

// The library as the page and the command line see it. Field order is the order of the JSON keys.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "composition/block.h"

namespace vellum_quills::library {

using composition::Block;
using composition::BlockMode;
using composition::BlockOption;

// Enumerations in the order their JSON names are listed in error texts.
enum class Theme { light, dark };
enum class ViewMode { use, manage };
enum class SortOrder { date, recent, usage, name };
enum class GroupField { type };

struct PromptType {
    std::int64_t id = 0;
    std::string name;
    std::string icon;

    bool operator==(const PromptType&) const = default;
};

// Banks and tags have the same fields and are written the same way.
struct Bank {
    std::int64_t id = 0;
    std::string name;
    std::int64_t prompt_count = 0;

    bool operator==(const Bank&) const = default;
};
using Tag = Bank;

struct Prompt {
    std::int64_t id = 0;
    std::int64_t bank_id = 0;
    std::string name;
    std::string text;
    std::vector<Block> blocks;
    std::vector<std::int64_t> used_block_ids;
    std::vector<std::int64_t> chosen_option_ids;
    std::string composed;
    std::vector<std::int64_t> tag_ids;
    std::optional<std::int64_t> prompt_type_id;
    bool flagged = false;
    std::int64_t copy_count = 0;
    std::string created_at;
    std::string updated_at;

    bool operator==(const Prompt&) const = default;
};

struct BlockUser {
    std::int64_t prompt_id = 0;
    std::string label;

    bool operator==(const BlockUser&) const = default;
};

struct LibraryBlock {
    Block block;
    std::vector<BlockUser> used_by;

    bool operator==(const LibraryBlock&) const = default;
};

struct Preferences {
    std::optional<std::int64_t> bank_id;
    std::vector<std::int64_t> prompt_type_ids;
    Theme theme = Theme::light;
    std::int64_t interface_scale = 100;
    ViewMode view_mode = ViewMode::use;
    std::optional<GroupField> group_by;
    SortOrder order_by = SortOrder::date;
    bool show_variations = false;
    std::vector<std::string> collapsed_groups;
    std::vector<std::int64_t> expanded_prompt_ids;

    bool operator==(const Preferences&) const = default;
};

struct Snapshot {
    std::vector<PromptType> prompt_types;
    std::vector<Bank> banks;
    std::vector<Tag> tags;
    std::vector<Prompt> prompts;
    std::vector<LibraryBlock> shared_blocks;
    Preferences preferences;

    bool operator==(const Snapshot&) const = default;
};

struct Changed {
    Snapshot library;
    std::optional<std::int64_t> prompt_id;  // set only by savePrompt
};

}  // namespace vellum_quills::library
