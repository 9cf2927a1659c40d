// The JSON answers of the command-line mode: overview, list rows and one prompt in full.

#include <algorithm>
#include <numeric>

#include <fmt/format.h>

#include "cli/cli.h"
#include "common/result.h"
#include "composition/block_json.h"
#include "composition/json_writer.h"
#include "composition/text.h"
#include "library/records_json.h"
#include "library/snapshot_text.h"

namespace vellum_quills::cli {

namespace {

using composition::json_writer::append_bool;
using composition::json_writer::append_integer;
using composition::json_writer::append_string;
using nlohmann::json;

// Resolves what a caller typed to the id of a record, in three passes from strict to loose: id,
// exact name, then name without regard to case. The value is trimmed first, and the answer is
// always the id of a record in the span, never an unchecked number.
template <class Record>
Result<std::int64_t> find_record(std::span<const Record> records, std::string_view value, std::string_view kind) {
    std::string_view wanted = composition::trim(value);
    // A number that matches no id falls through to the names. "2024" finds a bank of that name as
    // long as no bank has the id 2024; if one does, the id wins.
    if (auto id = parse_integer(wanted)) {
        for (const Record& record : records)
            if (record.id == *id) return record.id;
    }
    // The table refuses only names that differ in ASCII case, so "Ärger" and "ärger" can both exist:
    // the exact name wins before any other spelling of it.
    for (const Record& record : records)
        if (record.name == wanted) return record.id;
    // Several names may fold to the same text here; the first in the order of the span is taken.
    std::string wanted_lower = composition::to_lower(wanted);
    for (const Record& record : records)
        if (composition::to_lower(record.name) == wanted_lower) return record.id;
    return fail(
        fmt::format("There is no {} {}. Run `overview` to see what exists.", kind, debug_quoted(wanted)));
}

// Gives null both for a missing id and for an id that has no entry in the map. The name is copied
// into a string, so the JSON value does not depend on the text the map's view points at.
json name_or_null(const std::unordered_map<std::int64_t, std::string_view>& names, std::optional<std::int64_t> id) {
    if (!id) return nullptr;
    auto found = names.find(*id);
    if (found == names.end()) return nullptr;
    return std::string(found->second);
}

// The counterpart of name_or_null for text written directly; both must treat a missing or unknown
// id alike.
void append_name_or_null(std::string& out, const std::unordered_map<std::int64_t, std::string_view>& names,
                         std::optional<std::int64_t> id) {
    // A missing id becomes end(), the same result as a failed lookup, so one test covers both
    // cases.
    auto found = id ? names.find(*id) : names.end();
    if (found == names.end()) out += "null";
    else append_string(out, found->second);
}

// overview passes tags here as well as banks, so a tag has to remain usable as a library::Bank.
json count_row(const library::Bank& record) {
    return {{"id", record.id}, {"name", record.name}, {"promptCount", record.prompt_count}};
}

// Only the text is folded, so the needle must already be lower case: "Foo Bar" contains "o b" but
// would never match "O B". An empty needle matches every text. The caller's scratch buffer is
// cleared, not replaced, so its storage can serve the next call.
bool contains_lower(std::string& scratch, std::string_view text, std::string_view needle) {
    scratch.clear();
    composition::append_lower(scratch, text);
    return scratch.find(needle) != std::string::npos;
}

}  // namespace

// The bank and type maps hold views of names, not copies, so the snapshot must outlive the result
// and its names must not change meanwhile.
Names Names::of(const library::Snapshot& snapshot) {
    Names names;
    names.banks.reserve(snapshot.banks.size());
    for (const library::Bank& bank : snapshot.banks) names.banks.emplace(bank.id, bank.name);
    names.prompt_types.reserve(snapshot.prompt_types.size());
    for (const library::PromptType& type : snapshot.prompt_types) names.prompt_types.emplace(type.id, type.name);
    names.tags.reserve(snapshot.tags.size());
    for (const library::Tag& tag : snapshot.tags) names.tags.emplace(tag.id, tag.name);
    return names;
}

// Ids without a known tag are dropped, so the result can be shorter than the input. It holds its
// own strings, which lets save_change call this on a temporary Names.
std::vector<std::string> Names::tag_names(std::span<const std::int64_t> tag_ids) const {
    // Keeps the folded name beside the original, so that each name is folded once and not again in
    // every comparison of the sort.
    struct Entry {
        std::string lower;
        std::string_view name;
    };
    std::vector<Entry> entries;
    entries.reserve(tag_ids.size());
    for (std::int64_t id : tag_ids) {
        auto found = tags.find(id);
        if (found != tags.end()) entries.push_back({composition::to_lower(found->second), found->second});
    }
    // Sorting on the folded name puts "beta" before "Zulu", where plain byte order would do the
    // reverse. Names that fold alike keep the order of their ids in tag_ids.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& left, const Entry& right) { return left.lower < right.lower; });
    std::vector<std::string> sorted;
    sorted.reserve(entries.size());
    for (const Entry& entry : entries) sorted.emplace_back(entry.name);
    return sorted;
}

// Template deduction does not see through a conversion from a vector to a span, so this overload
// and the next fix the record type before find_record is called.
Result<std::int64_t> find_by_id_or_name(std::span<const library::Bank> banks, std::string_view value,
                                        std::string_view kind) {
    return find_record(banks, value, kind);
}

Result<std::int64_t> find_by_id_or_name(std::span<const library::PromptType> prompt_types, std::string_view value,
                                        std::string_view kind) {
    return find_record(prompt_types, value, kind);
}

std::string prompt_label(const library::Prompt& prompt) { return library::prompt_label(prompt.name, prompt.text); }

json overview(const library::Snapshot& snapshot) {
    // Starting from an explicit array makes a library without banks answer [] here; a default json
    // value would stay null. The tags and types below need the same.
    json banks = json::array();
    for (const library::Bank& bank : snapshot.banks) banks.push_back(count_row(bank));
    json tags = json::array();
    for (const library::Tag& tag : snapshot.tags) tags.push_back(count_row(tag));
    json types = json::array();
    for (const library::PromptType& type : snapshot.prompt_types)
        types.push_back({{"icon", type.icon}, {"id", type.id}, {"name", type.name}});
    return {{"banks", std::move(banks)},
            {"sharedBlocks", library::library_blocks_value(snapshot.shared_blocks)},
            {"tags", std::move(tags)},
            {"types", std::move(types)}};
}

// The list is the one answer that grows with the library, so its rows are written straight into
// the text instead of going through JSON values: the same bytes, with each row's keys already in
// byte order, at a fraction of the cost of building and printing thousands of small objects.
Result<std::string> list(const library::Snapshot& snapshot, const Args& args) {
    // The filters are resolved before the first row is written, so an unknown bank or type is an
    // error and not an empty list.
    std::optional<std::int64_t> bank_id;
    if (auto bank = args.options.find("--bank"); bank != args.options.end()) {
        VQ_TRY_ASSIGN(auto found, find_by_id_or_name(snapshot.banks, bank->second, "bank"));
        bank_id = found;
    }
    std::optional<std::int64_t> type_id;
    if (auto type = args.options.find("--type"); type != args.options.end()) {
        VQ_TRY_ASSIGN(auto found, find_by_id_or_name(snapshot.prompt_types, type->second, "prompt type"));
        type_id = found;
    }
    std::optional<std::string> search;
    if (auto option = args.options.find("--search"); option != args.options.end())
        search = composition::to_lower(option->second);

    Names names = Names::of(snapshot);
    std::string scratch;
    // Dereferences search, so it may be called only when that is set; the row loop tests this
    // first. Each field is searched on its own, so a phrase cannot match across the end of one and
    // the start of another.
    auto matches = [&](const library::Prompt& prompt) {
        for (std::int64_t tag_id : prompt.tag_ids) {
            auto tag = names.tags.find(tag_id);
            if (tag != names.tags.end() && contains_lower(scratch, tag->second, *search)) return true;
        }
        return contains_lower(scratch, prompt.name, *search) || contains_lower(scratch, prompt.text, *search) ||
               contains_lower(scratch, prompt.composed, *search);
    };

    std::string out = "{\"prompts\":[";
    bool first = true;
    for (const library::Prompt& prompt : snapshot.prompts) {
        if (bank_id && prompt.bank_id != *bank_id) continue;
        // Both sides are optionals: a prompt without a type compares unequal to the wanted id and
        // is left out.
        if (type_id && prompt.prompt_type_id != type_id) continue;
        if (args.flagged && !prompt.flagged) continue;
        if (search && !matches(prompt)) continue;
        // The comma depends on rows written, not prompts visited, so skipped prompts leave no
        // stray comma.
        if (!first) out += ',';
        first = false;
        out += "{\"bank\":";
        append_name_or_null(out, names.banks, prompt.bank_id);
        out += ",\"blocks\":";
        // A count of the used block ids, which can include shared blocks; prompt_detail puts the
        // prompt's own blocks themselves under the same key.
        append_integer(out, static_cast<std::int64_t>(prompt.used_block_ids.size()));
        out += ",\"copyCount\":";
        append_integer(out, prompt.copy_count);
        out += ",\"flagged\":";
        append_bool(out, prompt.flagged);
        out += ",\"id\":";
        append_integer(out, prompt.id);
        out += ",\"label\":";
        append_string(out, prompt_label(prompt));
        out += ",\"tags\":[";
        bool first_tag = true;
        for (const std::string& tag : names.tag_names(prompt.tag_ids)) {
            if (!first_tag) out += ',';
            first_tag = false;
            append_string(out, tag);
        }
        out += "],\"type\":";
        append_name_or_null(out, names.prompt_types, prompt.prompt_type_id);
        out += '}';
    }
    out += "]}";
    return out;
}

// Unlike a list row, this gives the stored name as it is, not a label made from name and text.
Result<json> prompt_detail(const library::Snapshot& snapshot, std::int64_t id) {
    auto prompt = std::find_if(snapshot.prompts.begin(), snapshot.prompts.end(),
                               [&](const library::Prompt& candidate) { return candidate.id == id; });
    if (prompt == snapshot.prompts.end()) return fail(fmt::format("There is no prompt {}.", id));

    Names names = Names::of(snapshot);
    json blocks = json::array();
    for (const library::Block& block : prompt->blocks) blocks.push_back(composition::block_value(block));
    json shared_used = json::array();
    // Walking the shared blocks, not the used ids, yields them in snapshot order, and used ids
    // that belong to no shared block drop out.
    for (const library::LibraryBlock& shared : snapshot.shared_blocks) {
        const auto& used = prompt->used_block_ids;
        if (std::find(used.begin(), used.end(), shared.block.id) != used.end())
            shared_used.push_back(composition::block_value(shared.block));
    }
    return json{{"bank", name_or_null(names.banks, prompt->bank_id)},
                {"blocks", std::move(blocks)},
                {"chosenOptionIds", prompt->chosen_option_ids},
                {"composed", prompt->composed},
                {"copyCount", prompt->copy_count},
                {"createdAt", prompt->created_at},
                {"flagged", prompt->flagged},
                {"id", prompt->id},
                {"name", prompt->name},
                {"sharedBlocksUsed", std::move(shared_used)},
                {"tags", names.tag_names(prompt->tag_ids)},
                {"text", prompt->text},
                {"type", name_or_null(names.prompt_types, prompt->prompt_type_id)},
                {"updatedAt", prompt->updated_at}};
}

}  // namespace vellum_quills::cli
