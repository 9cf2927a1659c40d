/*
 * Turns library records into JSON text, and enumeration values to and from their JSON names. The
 * write overloads call each other from Snapshot down to single fields, appending to one string. A
 * delivery carries either the whole library or a patch: for a patch, the lists of the held
 * snapshot are compared with the current ones by record id, and only the differences are written.
 * A patch needs distinct ids in both snapshots; otherwise the whole library goes out. The last two
 * functions build nlohmann values in place of text.
 */
#include "library/records_json.h"

#include <sys/mman.h>

#include <array>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "common/result.h"
#include "common/enum_text.h"
#include "composition/block_json.h"
#include "composition/json_writer.h"

namespace vellum_quills::library {

namespace jr = composition::json_reader;

namespace {

// These tables are indexed by the enumerator's value, so their order must match the enums in
// records.h: SortOrder::usage is 2, and sort_order_names[2] is "usage".
constexpr std::array<std::string_view, 2> theme_names = {"light", "dark"};
constexpr std::array<std::string_view, 2> view_mode_names = {"use", "manage"};
constexpr std::array<std::string_view, 4> sort_order_names = {"date", "recent", "usage", "name"};
constexpr std::array<std::string_view, 1> group_field_names = {"type"};

// Casts the position of the matched name straight to the enumerator, which holds only while table
// and enum have the same order. A read error is passed on before the cast.
template <class Enum, std::size_t Count>
Result<Enum, jr::ReadError> read_name(const std::array<std::string_view, Count>& names, const jr::Value& value) {
    VQ_TRY_ASSIGN(const std::size_t index,
                  jr::read_unit_variant(value, names, "string or map", jr::UnitValue::null_or_empty_object));
    return static_cast<Enum>(index);
}

using composition::json_writer::append_bool;
using composition::json_writer::append_integer;
using composition::json_writer::append_integer_list;
using composition::json_writer::append_optional_integer;
using composition::json_writer::append_string;

// Each record is written with its keys in field order, straight into the output text.

void write(std::string& out, const Prompt& prompt);
// Declared ahead of write_list because its calls would not find a later overload:
// argument-dependent lookup searches the record's namespace but skips the unnamed namespace inside
// it, where these functions live.
void write(std::string& out, const LibraryBlock& shared);

void write(std::string& out, const PromptType& type) {
    out += "{\"id\":";
    append_integer(out, type.id);
    out += ",\"name\":";
    append_string(out, type.name);
    out += ",\"icon\":";
    append_string(out, type.icon);
    out += '}';
}

// Tag is an alias of Bank, so this overload also writes the tags.
void write(std::string& out, const Bank& bank) {
    out += "{\"id\":";
    append_integer(out, bank.id);
    out += ",\"name\":";
    append_string(out, bank.name);
    out += ",\"promptCount\":";
    append_integer(out, bank.prompt_count);
    out += '}';
}

void write(std::string& out, const Block& block) { composition::write_json(out, block); }

void write(std::string& out, const BlockUser& user) {
    out += "{\"promptId\":";
    append_integer(out, user.prompt_id);
    out += ",\"label\":";
    append_string(out, user.label);
    out += '}';
}

// Lets write_list serve collapsed_groups. It has to stand before the template to be found for
// std::string.
void write(std::string& out, const std::string& text) { append_string(out, text); }

// The overload of write follows from the record type. A comma precedes each record but the first,
// so an empty list gives [].
template <class Record>
void write_list(std::string& out, const std::vector<Record>& records) {
    out += '[';
    for (std::size_t index = 0; index < records.size(); ++index) {
        if (index > 0) out += ',';
        write(out, records[index]);
    }
    out += ']';
}

void write(std::string& out, const Prompt& prompt) {
    out += "{\"id\":";
    append_integer(out, prompt.id);
    out += ",\"bankId\":";
    append_integer(out, prompt.bank_id);
    out += ",\"name\":";
    append_string(out, prompt.name);
    out += ",\"text\":";
    append_string(out, prompt.text);
    out += ",\"blocks\":";
    write_list(out, prompt.blocks);
    out += ",\"usedBlockIds\":";
    append_integer_list(out, prompt.used_block_ids);
    out += ",\"chosenOptionIds\":";
    append_integer_list(out, prompt.chosen_option_ids);
    out += ",\"composed\":";
    append_string(out, prompt.composed);
    out += ",\"tagIds\":";
    append_integer_list(out, prompt.tag_ids);
    out += ",\"promptTypeId\":";
    append_optional_integer(out, prompt.prompt_type_id);
    out += ",\"flagged\":";
    append_bool(out, prompt.flagged);
    out += ",\"copyCount\":";
    append_integer(out, prompt.copy_count);
    out += ",\"createdAt\":";
    append_string(out, prompt.created_at);
    out += ",\"updatedAt\":";
    append_string(out, prompt.updated_at);
    out += '}';
}

// The block's own object with one more key at its end.
void write(std::string& out, const LibraryBlock& shared) {
    composition::write_json(out, shared.block);
    out.pop_back();  // the block's closing brace
    // The comma presumes that the block's object has at least one key before it.
    out += ",\"usedBy\":";
    write_list(out, shared.used_by);
    out += '}';
}

// Meant for names from the tables above; text that a user can enter belongs in append_string.
void write_name(std::string& out, std::string_view name) {
    out += '"';
    out += name;  // enumeration names need no escape
    out += '"';
}

void write(std::string& out, const Preferences& preferences) {
    out += "{\"bankId\":";
    append_optional_integer(out, preferences.bank_id);
    out += ",\"promptTypeIds\":";
    append_integer_list(out, preferences.prompt_type_ids);
    out += ",\"theme\":";
    write_name(out, to_string(preferences.theme));
    out += ",\"interfaceScale\":";
    append_integer(out, preferences.interface_scale);
    out += ",\"viewMode\":";
    write_name(out, to_string(preferences.view_mode));
    out += ",\"groupBy\":";
    // The key is written either way, with null for no grouping.
    if (preferences.group_by) write_name(out, to_string(*preferences.group_by));
    else out += "null";
    out += ",\"orderBy\":";
    write_name(out, to_string(preferences.order_by));
    out += ",\"showVariations\":";
    append_bool(out, preferences.show_variations);
    out += ",\"collapsedGroups\":";
    write_list(out, preferences.collapsed_groups);
    out += ",\"expandedPromptIds\":";
    append_integer_list(out, preferences.expanded_prompt_ids);
    out += '}';
}

void write(std::string& out, const Snapshot& snapshot) {
    out += "{\"promptTypes\":";
    write_list(out, snapshot.prompt_types);
    out += ",\"banks\":";
    write_list(out, snapshot.banks);
    out += ",\"tags\":";
    write_list(out, snapshot.tags);
    out += ",\"prompts\":";
    write_list(out, snapshot.prompts);
    out += ",\"sharedBlocks\":";
    write_list(out, snapshot.shared_blocks);
    out += ",\"preferences\":";
    write(out, snapshot.preferences);
    out += '}';
}

// The size of the text without escapes, counted from the records, so that the output is allocated
// once: a large library's answer runs to tens of megabytes, and growing it by doubling copied it
// several times over.
constexpr std::size_t integer_size = 21;  // the longest 64-bit integer and its comma

// The constants allow for keys and punctuation. A block with a 5-byte key and one option with a
// 4-byte name and a 10-byte text counts as 96 + 5 + 64 + 4 + 10 = 179.
std::size_t block_size(const Block& block) {
    std::size_t size = 96 + block.key.size();
    for (const auto& option : block.options) size += 64 + option.name.size() + option.text.size();
    return size;
}

// An estimate, not a limit: if the text turns out longer, the string grows on its own at the price
// of a copy.
std::size_t estimated_size(const Snapshot& snapshot) {
    std::size_t size = 1024;
    for (const Prompt& prompt : snapshot.prompts) {
        size += 256 + prompt.name.size() + prompt.text.size() + prompt.composed.size() + prompt.created_at.size() +
                prompt.updated_at.size();
        // An id takes up to 20 characters, as in -9223372036854775808, plus a comma; 10 ids across
        // the three lists add 210.
        size += integer_size * (prompt.used_block_ids.size() + prompt.chosen_option_ids.size() + prompt.tag_ids.size());
        for (const Block& block : prompt.blocks) size += block_size(block);
    }
    for (const LibraryBlock& shared : snapshot.shared_blocks) {
        size += block_size(shared.block) + 16;
        for (const BlockUser& user : shared.used_by) size += 32 + user.label.size();
    }
    for (const auto& type : snapshot.prompt_types) size += 48 + type.name.size() + type.icon.size();
    for (const auto& bank : snapshot.banks) size += 64 + bank.name.size();
    for (const auto& tag : snapshot.tags) size += 64 + tag.name.size();
    for (const auto& key : snapshot.preferences.collapsed_groups) size += 4 + key.size();
    // About three percent more: 3200 becomes 3300.
    return size + size / 32;  // room for a few escapes
}

// Reserves the output. A large library's answer runs past the size at which the allocator maps
// fresh memory for every call, and touching it one small page at a time then costs more than
// writing it; asking for huge pages lets the kernel fill it in a few steps. Where the system has no
// such advice, the output is only reserved.
void reserve_output(std::string& out, std::size_t size) {
    // Comes before data() is read, since reserving may move the buffer.
    out.reserve(size);
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;
    if (size < 4 * huge_page) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(out.data());
    // Rounds the start up and the end down, so that the advice covers only whole huge pages inside
    // the buffer. A buffer at 5 MiB with a size of 10 MiB gives first = 6 MiB and last = 14 MiB.
    const std::uintptr_t first = (begin + huge_page - 1) & ~(huge_page - 1);
    const std::uintptr_t last = (begin + size) & ~(huge_page - 1);
    // Only advice: where huge pages are unavailable the text is written all the same.
    if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

// ---- What differs between two snapshots ----

std::int64_t record_id(const PromptType& type) { return type.id; }
std::int64_t record_id(const Bank& bank) { return bank.id; }
std::int64_t record_id(const Prompt& prompt) { return prompt.id; }
// A block without an id counts as 0, so two of them collide in ids_distinct.
std::int64_t record_id(const LibraryBlock& shared) { return shared.block.id.value_or(0); }

// Compares ids by position, so an insertion, a removal or a move makes it false, while an edit
// inside a record does not. The size check keeps the loop within both lists.
template <class Record>
bool same_ids(const std::vector<Record>& held, const std::vector<Record>& now) {
    if (held.size() != now.size()) return false;
    for (std::size_t index = 0; index < now.size(); ++index) {
        if (record_id(held[index]) != record_id(now[index])) return false;
    }
    return true;
}

// One list of the patch: "ids" (the whole order, only when it differs from the held list's) and
// "records" (every record the held list lacks or holds otherwise). Nothing when the lists are equal.
template <class Record>
void write_list_patch(std::string& out, std::string_view key, const std::vector<Record>& held,
                      const std::vector<Record>& now) {
    // Example: held ids 1, 2, 3 against 1, 3, 4, with record 3 unedited. The order differs, so ids
    // becomes [1,3,4] and records holds only record 4. A removal, here of 2, shows solely as an id
    // missing from ids.
    const bool same_order = same_ids(held, now);
    std::vector<const Record*> changed;
    // With equal orders the same index means the same record, so no lookup table is needed.
    if (same_order) {
        for (std::size_t index = 0; index < now.size(); ++index) {
            if (!(held[index] == now[index])) changed.push_back(&now[index]);
        }
        if (changed.empty()) return;
    } else {
        // Points into held without copying its records. emplace keeps the first record of a
        // repeated id, so ids have to be distinct, which write_delivery checks beforehand.
        std::unordered_map<std::int64_t, const Record*> by_id;
        by_id.reserve(held.size());
        for (const Record& record : held) by_id.emplace(record_id(record), &record);
        for (const Record& record : now) {
            auto found = by_id.find(record_id(record));
            if (found == by_id.end() || !(*found->second == record)) changed.push_back(&record);
        }
    }
    // A trailing opening brace means that this is the patch's first entry. The caller must have
    // written that brace, as back() on an empty string is undefined.
    if (out.back() != '{') out += ',';
    out += '"';
    out += key;
    out += "\":{";
    if (!same_order) {
        out += "\"ids\":[";
        for (std::size_t index = 0; index < now.size(); ++index) {
            if (index > 0) out += ',';
            append_integer(out, record_id(now[index]));
        }
        out += "],";
    }
    // Present even when empty: going from ids 1, 2 to 1 alone gives "ids":[1] and "records":[].
    out += "\"records\":[";
    for (std::size_t index = 0; index < changed.size(); ++index) {
        if (index > 0) out += ',';
        write(out, *changed[index]);
    }
    out += "]}";
}

// Two equal snapshots give {}. Preferences have no id to be matched by, so any difference in them
// sends them whole.
void write_patch(std::string& out, const Snapshot& held, const Snapshot& now) {
    out += '{';
    write_list_patch(out, "promptTypes", held.prompt_types, now.prompt_types);
    write_list_patch(out, "banks", held.banks, now.banks);
    write_list_patch(out, "tags", held.tags, now.tags);
    write_list_patch(out, "prompts", held.prompts, now.prompts);
    write_list_patch(out, "sharedBlocks", held.shared_blocks, now.shared_blocks);
    if (!(held.preferences == now.preferences)) {
        if (out.back() != '{') out += ',';
        out += "\"preferences\":";
        write(out, now.preferences);
    }
    out += '}';
}

// Every record of a list carries an id of its own, so a patch can name it: a list where two records
// share an id (a shared block not yet stored has none) goes whole.
template <class Record>
bool ids_distinct(const std::vector<Record>& records) {
    std::unordered_set<std::int64_t> seen;
    seen.reserve(records.size());
    for (const Record& record : records) {
        if (!seen.insert(record_id(record)).second) return false;
    }
    return true;
}

// One list with repeated ids rules out the patch for the whole snapshot, not just for that list.
bool patchable(const Snapshot& snapshot) {
    return ids_distinct(snapshot.prompt_types) && ids_distinct(snapshot.banks) && ids_distinct(snapshot.tags) &&
           ids_distinct(snapshot.prompts) && ids_distinct(snapshot.shared_blocks);
}

// Leaves the object open so that callers can append keys of their own; each caller must add the
// closing brace.
void write_delivery(std::string& out, const Snapshot& now, const Delivery& delivery) {
    out += "{\"version\":";
    append_integer(out, static_cast<std::int64_t>(delivery.version));
    // Both snapshots are checked: a repeat in held would hide a record from the lookup by id, and
    // one in now would make the id list ambiguous. "base" is written only along with a patch.
    if (delivery.held != nullptr && patchable(*delivery.held) && patchable(now)) {
        out += ",\"base\":";
        append_integer(out, static_cast<std::int64_t>(delivery.base));
        out += ",\"patch\":";
        write_patch(out, *delivery.held, now);
    } else {
        out += ",\"library\":";
        write(out, now);
    }
}

}  // namespace

std::string_view to_string(Theme theme) { return enum_text(theme, theme_names); }
std::string_view to_string(ViewMode view_mode) { return enum_text(view_mode, view_mode_names); }
std::string_view to_string(SortOrder order) { return enum_text(order, sort_order_names); }
std::string_view to_string(GroupField field) { return enum_text(field, group_field_names); }

// The parse functions take a bare name and answer with an optional, while the read functions below
// take a JSON value and report failure as a ReadError.
std::optional<Theme> parse_theme(std::string_view name) { return enum_named<Theme>(name, theme_names); }
std::optional<ViewMode> parse_view_mode(std::string_view name) { return enum_named<ViewMode>(name, view_mode_names); }
std::optional<SortOrder> parse_sort_order(std::string_view name) {
    return enum_named<SortOrder>(name, sort_order_names);
}
std::optional<GroupField> parse_group_field(std::string_view name) {
    return enum_named<GroupField>(name, group_field_names);
}

Result<Theme, jr::ReadError> read_theme(const jr::Value& value) { return read_name<Theme>(theme_names, value); }
Result<ViewMode, jr::ReadError> read_view_mode(const jr::Value& value) { return read_name<ViewMode>(view_mode_names, value); }
Result<SortOrder, jr::ReadError> read_sort_order(const jr::Value& value) {
    return read_name<SortOrder>(sort_order_names, value);
}
Result<GroupField, jr::ReadError> read_group_field(const jr::Value& value) {
    return read_name<GroupField>(group_field_names, value);
}

std::string write_snapshot(const Snapshot& snapshot) {
    std::string out;
    reserve_output(out, estimated_size(snapshot));
    write(out, snapshot);
    return out;
}

std::string write_changed(const Changed& changed) {
    std::string out;
    reserve_output(out, estimated_size(changed.library) + 32);
    out += "{\"library\":";
    write(out, changed.library);
    out += ",\"promptId\":";
    append_optional_integer(out, changed.prompt_id);
    out += '}';
    return out;
}

std::string write_snapshot_delivery(const Snapshot& snapshot, const Delivery& delivery) {
    std::string out;
    // Room for the whole library is reserved only when no snapshot is held. Otherwise the output
    // may be a small patch, so the string grows as needed, also when the delivery falls back to
    // the whole library.
    if (delivery.held == nullptr) reserve_output(out, estimated_size(snapshot) + 64);
    write_delivery(out, snapshot, delivery);
    out += '}';
    return out;
}

// The watched prompt is written whole, or as null, beside the library or patch, even if the patch
// already carries the same record.
std::string write_snapshot_delivery(const Snapshot& snapshot, const Delivery& delivery,
                                    const std::optional<Prompt>& watched) {
    std::string out;
    if (delivery.held == nullptr) reserve_output(out, estimated_size(snapshot) + 64);
    write_delivery(out, snapshot, delivery);
    out += ",\"watched\":";
    if (watched)
        write(out, *watched);
    else
        out += "null";
    out += '}';
    return out;
}

std::string write_changed_delivery(const Changed& changed, const Delivery& delivery) {
    std::string out;
    if (delivery.held == nullptr) reserve_output(out, estimated_size(changed.library) + 96);
    write_delivery(out, changed.library, delivery);
    out += ",\"promptId\":";
    append_optional_integer(out, changed.prompt_id);
    out += '}';
    return out;
}

// Value counterpart of the write overload for LibraryBlock. nlohmann::json sorts object keys by
// name, so once dumped "label" comes before "promptId", unlike in the written text.
nlohmann::json library_block_value(const LibraryBlock& shared) {
    nlohmann::json object = composition::block_value(shared.block);
    // Starting from array() makes a block without users give [] and not null.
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
