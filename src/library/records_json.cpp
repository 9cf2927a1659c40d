#include "library/records_json.h"

#include <array>
#include <utility>

#include "composition/block_json.h"

namespace vellum_quills::library {

namespace jr = composition::json_reader;
using Ordered = nlohmann::ordered_json;

namespace {

constexpr std::array<std::string_view, 2> theme_names = {"light", "dark"};
constexpr std::array<std::string_view, 2> view_mode_names = {"use", "manage"};
constexpr std::array<std::string_view, 4> sort_order_names = {"date", "recent", "usage", "name"};
constexpr std::array<std::string_view, 1> group_field_names = {"type"};

template <class Enum, std::size_t Count>
std::optional<Enum> parse_name(const std::array<std::string_view, Count>& names, std::string_view name) {
    for (std::size_t index = 0; index < Count; ++index)
        if (names[index] == name) return static_cast<Enum>(index);
    return std::nullopt;
}

template <class Enum, std::size_t Count>
jr::ReadResult<Enum> read_name(const std::array<std::string_view, Count>& names, const jr::Value& value) {
    jr::ReadResult<std::size_t> index =
        jr::read_unit_variant(value, names, "string or map", jr::UnitValue::null_or_empty_object);
    if (!index) return std::unexpected(std::move(index).error());
    return static_cast<Enum>(*index);
}

template <class Integer>
Ordered integer_list(const std::vector<Integer>& values) {
    Ordered list = Ordered::array();
    for (Integer value : values) list.push_back(value);
    return list;
}

Ordered optional_integer(const std::optional<std::int64_t>& value) { return value ? Ordered(*value) : Ordered(nullptr); }

Ordered ordered_value(const PromptType& type) {
    Ordered object = Ordered::object();
    object["id"] = type.id;
    object["name"] = type.name;
    object["icon"] = type.icon;
    return object;
}

Ordered ordered_value(const Bank& bank) {
    Ordered object = Ordered::object();
    object["id"] = bank.id;
    object["name"] = bank.name;
    object["promptCount"] = bank.prompt_count;
    return object;
}

Ordered ordered_value(const Prompt& prompt) {
    Ordered blocks = Ordered::array();
    for (const Block& block : prompt.blocks) blocks.push_back(composition::ordered_value(block));
    Ordered object = Ordered::object();
    object["id"] = prompt.id;
    object["bankId"] = prompt.bank_id;
    object["name"] = prompt.name;
    object["text"] = prompt.text;
    object["blocks"] = std::move(blocks);
    object["usedBlockIds"] = integer_list(prompt.used_block_ids);
    object["chosenOptionIds"] = integer_list(prompt.chosen_option_ids);
    object["composed"] = prompt.composed;
    object["tagIds"] = integer_list(prompt.tag_ids);
    object["promptTypeId"] = optional_integer(prompt.prompt_type_id);
    object["flagged"] = prompt.flagged;
    object["copyCount"] = prompt.copy_count;
    object["createdAt"] = prompt.created_at;
    object["updatedAt"] = prompt.updated_at;
    return object;
}

Ordered ordered_value(const LibraryBlock& shared) {
    Ordered object = composition::ordered_value(shared.block);
    Ordered users = Ordered::array();
    for (const BlockUser& user : shared.used_by) {
        Ordered entry = Ordered::object();
        entry["promptId"] = user.prompt_id;
        entry["label"] = user.label;
        users.push_back(std::move(entry));
    }
    object["usedBy"] = std::move(users);
    return object;
}

Ordered ordered_value(const Preferences& preferences) {
    Ordered collapsed = Ordered::array();
    for (const std::string& key : preferences.collapsed_groups) collapsed.push_back(key);
    Ordered object = Ordered::object();
    object["bankId"] = optional_integer(preferences.bank_id);
    object["promptTypeIds"] = integer_list(preferences.prompt_type_ids);
    object["theme"] = to_string(preferences.theme);
    object["interfaceScale"] = preferences.interface_scale;
    object["viewMode"] = to_string(preferences.view_mode);
    object["groupBy"] = preferences.group_by ? Ordered(to_string(*preferences.group_by)) : Ordered(nullptr);
    object["orderBy"] = to_string(preferences.order_by);
    object["showVariations"] = preferences.show_variations;
    object["collapsedGroups"] = std::move(collapsed);
    object["expandedPromptIds"] = integer_list(preferences.expanded_prompt_ids);
    return object;
}

template <class Record>
Ordered ordered_list(const std::vector<Record>& records) {
    Ordered list = Ordered::array();
    for (const Record& record : records) list.push_back(ordered_value(record));
    return list;
}

Ordered ordered_value(const Snapshot& snapshot) {
    Ordered object = Ordered::object();
    object["promptTypes"] = ordered_list(snapshot.prompt_types);
    object["banks"] = ordered_list(snapshot.banks);
    object["tags"] = ordered_list(snapshot.tags);
    object["prompts"] = ordered_list(snapshot.prompts);
    object["sharedBlocks"] = ordered_list(snapshot.shared_blocks);
    object["preferences"] = ordered_value(snapshot.preferences);
    return object;
}

// Stored texts may hold bytes that are not UTF-8 (another program can write the file); they are
// written as U+FFFD rather than making the whole answer fail.
std::string dump(const Ordered& value) { return value.dump(-1, ' ', false, Ordered::error_handler_t::replace); }

}  // namespace

std::string_view to_string(Theme theme) { return theme_names[static_cast<std::size_t>(theme)]; }
std::string_view to_string(ViewMode view_mode) { return view_mode_names[static_cast<std::size_t>(view_mode)]; }
std::string_view to_string(SortOrder order) { return sort_order_names[static_cast<std::size_t>(order)]; }
std::string_view to_string(GroupField field) { return group_field_names[static_cast<std::size_t>(field)]; }

std::optional<Theme> parse_theme(std::string_view name) { return parse_name<Theme>(theme_names, name); }
std::optional<ViewMode> parse_view_mode(std::string_view name) { return parse_name<ViewMode>(view_mode_names, name); }
std::optional<SortOrder> parse_sort_order(std::string_view name) {
    return parse_name<SortOrder>(sort_order_names, name);
}
std::optional<GroupField> parse_group_field(std::string_view name) {
    return parse_name<GroupField>(group_field_names, name);
}

jr::ReadResult<Theme> read_theme(const jr::Value& value) { return read_name<Theme>(theme_names, value); }
jr::ReadResult<ViewMode> read_view_mode(const jr::Value& value) { return read_name<ViewMode>(view_mode_names, value); }
jr::ReadResult<SortOrder> read_sort_order(const jr::Value& value) {
    return read_name<SortOrder>(sort_order_names, value);
}
jr::ReadResult<GroupField> read_group_field(const jr::Value& value) {
    return read_name<GroupField>(group_field_names, value);
}

std::string write_snapshot(const Snapshot& snapshot) { return dump(ordered_value(snapshot)); }

std::string write_changed(const Changed& changed) {
    Ordered object = Ordered::object();
    object["library"] = ordered_value(changed.library);
    object["promptId"] = optional_integer(changed.prompt_id);
    return dump(object);
}

nlohmann::json library_block_value(const LibraryBlock& shared) {
    nlohmann::json object = composition::block_value(shared.block);
    nlohmann::json users = nlohmann::json::array();
    for (const BlockUser& user : shared.used_by) users.push_back(nlohmann::json{{"promptId", user.prompt_id}, {"label", user.label}});
    object["usedBy"] = std::move(users);
    return object;
}

nlohmann::json library_blocks_value(const std::vector<LibraryBlock>& blocks) {
    nlohmann::json list = nlohmann::json::array();
    for (const LibraryBlock& block : blocks) list.push_back(library_block_value(block));
    return list;
}

}  // namespace vellum_quills::library
