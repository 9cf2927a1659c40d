#include "library/snapshot.h"

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>
#include <limits>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "common/ascii.h"
#include "composition/block_json.h"
#include "composition/compose.h"
#include "composition/text.h"
#include "library/records_json.h"
#include "library/snapshot_assembly.h"
#include "library/snapshot_text.h"

// The snapshot answers every click of the page and every read of the command line, so its cost is
// kept linear in the size of the library: each table is read by one statement, children are attached
// to their parents by merging id-ordered streams, every key is folded once, and the users of all
// shared blocks are found in one pass over the prompts instead of one statement per shared block.
// This file reads the tables; snapshot_assembly.cpp puts what they hold together.

namespace vellum_quills::library {

namespace {

using namespace snapshot_parts;
using Reading = Statement::Reading;

// Tests the columns of the current row, from the first, against how each is about to be read.
Result<void> expect_columns(const Statement& row, std::initializer_list<Reading> readings) {
    int column = 0;
    for (const Reading reading : readings) VQ_TRY(row.expect(column++, reading));
    return {};
}

// ---------------------------------------------------------------------------------------------------
// Values as SQLite orders them

// A column value as ORDER BY compares it: NULL first, then numbers by value, then text by its bytes
// (the BINARY collation), then blobs by their bytes.
struct SqlValue {
    enum Storage { null, number, text, blob };
    Storage storage = null;
    bool integral = true;
    std::int64_t integer = 0;
    double real = 0;
    std::string_view bytes;
};

SqlValue read_value(const Statement& row, int column, std::string_view type) {
    SqlValue value;
    if (type == "integer") {
        value.storage = SqlValue::number;
        value.integer = row.integer(column);
    } else if (type == "real") {
        value.storage = SqlValue::number;
        value.integral = false;
        value.real = row.real(column);
    } else if (type == "text" || type == "blob") {
        value.storage = type == "text" ? SqlValue::text : SqlValue::blob;
        value.bytes = row.text(column);
    }
    return value;
}

// A text or blob value; the storage is kept in case a column holds something else.
SqlValue stored_bytes(SqlValue::Storage storage, std::string_view bytes) {
    SqlValue value;
    value.storage = storage;
    value.bytes = bytes;
    return value;
}

int compare_values(const SqlValue& left, const SqlValue& right) {
    if (left.storage != right.storage) return left.storage < right.storage ? -1 : 1;
    switch (left.storage) {
        case SqlValue::null: return 0;
        case SqlValue::number:
            if (left.integral && right.integral)
                return left.integer < right.integer ? -1 : left.integer > right.integer ? 1 : 0;
            {
                // As SQLite compares an integer with a real: exactly, which long double allows.
                const long double first = left.integral ? static_cast<long double>(left.integer) : left.real;
                const long double second = right.integral ? static_cast<long double>(right.integer) : right.real;
                return first < second ? -1 : first > second ? 1 : 0;
            }
        case SqlValue::text:
        case SqlValue::blob: {
            const int compared = left.bytes.compare(right.bytes);
            return compared < 0 ? -1 : compared > 0 ? 1 : 0;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------
// Blocks

// Stored modes other than "many" and "fixed" read as "one".
BlockMode block_mode(std::string_view text) { return composition::parse_block_mode(text).value_or(BlockMode::one); }

// Reads every block with its owner in id order, and the options of each block for which
// `wants_options(owner)` holds, in position order. Both tables are read in their own row order and
// ordered here: in SQL, SQLite would sort every block and look every option up through its index,
// which costs more than the reading itself. Options of a block that the first statement did not
// return are skipped: compose_draft reads without a transaction, and another connection may add a
// block between the two statements.
template <class WantsOptions>
Result<std::vector<OwnedBlock>> read_owned_blocks(Connection& connection, WantsOptions wants_options) {
    std::vector<OwnedBlock> blocks;
    {
        VQ_TRY_ASSIGN(Statement statement, prepare(connection, "SELECT id,prompt_id,key,mode FROM blocks"));
        for (;;) {
            VQ_TRY_ASSIGN(const bool has_row, statement.step());
            if (!has_row) break;
            VQ_TRY(expect_columns(statement, {Reading::integer, Reading::optional_integer, Reading::text, Reading::text}));
            OwnedBlock& entry = blocks.emplace_back();
            entry.owner = statement.optional_integer(1);
            entry.block.id = statement.integer(0);
            entry.block.key = statement.text(2);
            entry.block.mode = block_mode(statement.text(3));
            entry.block.shared = !entry.owner;
        }
    }
    // A table scan returns rows by id already; the sort only guards that assumption.
    const auto by_block_id = [](const OwnedBlock& left, const OwnedBlock& right) { return *left.block.id < *right.block.id; };
    if (!std::is_sorted(blocks.begin(), blocks.end(), by_block_id)) std::sort(blocks.begin(), blocks.end(), by_block_id);

    std::vector<std::pair<std::int64_t, Block*>> by_id;
    by_id.reserve(blocks.size());
    for (OwnedBlock& entry : blocks)
        if (wants_options(entry.owner)) by_id.emplace_back(*entry.block.id, &entry.block);

    // Options go straight to their blocks, with their positions noted in arrival order, so that the
    // rare block whose options were not stored in position order can be put in order afterwards.
    // A position that is not an integer (the schema only asks it to be at least 0) is kept aside
    // with its value, and its block ordered as SQLite orders values.
    struct Placed {
        std::uint32_t block;  // place in by_id
        std::int64_t position;
        std::int32_t odd = -1;  // place in odd_positions
    };
    struct OddPosition {
        SqlValue value;
        std::string bytes;
    };
    std::vector<Placed> placed;
    std::vector<OddPosition> odd_positions;
    std::vector<std::int64_t> last_position(by_id.size(), std::numeric_limits<std::int64_t>::min());
    std::vector<std::uint32_t> disordered;
    {
        std::size_t hint = 0;
        VQ_TRY_ASSIGN(Statement statement,
                      prepare(connection, "SELECT block_id,position,id,name,text,flagged FROM block_options"));
        for (;;) {
            VQ_TRY_ASSIGN(const bool has_row, statement.step());
            if (!has_row) break;
            // Every option row is read, also those that no block here wants.
            VQ_TRY(statement.expect(0, Reading::integer));
            VQ_TRY(statement.expect(2, Reading::integer));
            VQ_TRY(statement.expect(3, Reading::text));
            VQ_TRY(statement.expect(4, Reading::text));
            VQ_TRY(statement.expect(5, Reading::integer));
            const std::int64_t block_id = statement.integer(0);
            // Options are mostly stored block after block, so the last block or the next one is
            // tried before a search.
            if (hint >= by_id.size() || by_id[hint].first != block_id) {
                if (hint + 1 < by_id.size() && by_id[hint + 1].first == block_id) {
                    ++hint;
                } else {
                    const auto found = std::lower_bound(by_id.begin(), by_id.end(), block_id,
                                                        [](const auto& entry, std::int64_t id) { return entry.first < id; });
                    if (found == by_id.end() || found->first != block_id) continue;
                    hint = static_cast<std::size_t>(found - by_id.begin());
                }
            }
            Placed& place = placed.emplace_back(Placed{static_cast<std::uint32_t>(hint), 0});
            if (statement.holds(1, Reading::integer)) {
                place.position = statement.integer(1);
                if (place.position < last_position[hint] && (disordered.empty() || disordered.back() != hint))
                    disordered.push_back(static_cast<std::uint32_t>(hint));
                last_position[hint] = std::max(last_position[hint], place.position);
            } else {
                place.odd = static_cast<std::int32_t>(odd_positions.size());
                OddPosition& odd = odd_positions.emplace_back();
                switch (statement.stored(1)) {
                    case Statement::Stored::real:
                        odd.value.storage = SqlValue::number;
                        odd.value.integral = false;
                        odd.value.real = statement.real(1);
                        break;
                    case Statement::Stored::text:
                    case Statement::Stored::blob:
                        odd.value.storage = statement.stored(1) == Statement::Stored::text ? SqlValue::text : SqlValue::blob;
                        odd.bytes = statement.text(1);
                        break;
                    default: break;
                }
                disordered.push_back(static_cast<std::uint32_t>(hint));
            }
            by_id[hint].second->options.push_back(BlockOption{statement.integer(2), std::string(statement.text(3)),
                                                              std::string(statement.text(4)), statement.integer(5) != 0});
        }
    }
    if (disordered.empty()) return blocks;

    std::sort(disordered.begin(), disordered.end());
    disordered.erase(std::unique(disordered.begin(), disordered.end()), disordered.end());
    for (OddPosition& odd : odd_positions) odd.value.bytes = odd.bytes;
    const auto position_value = [&](const Placed& place) {
        if (place.odd >= 0) return odd_positions[static_cast<std::size_t>(place.odd)].value;
        SqlValue value;
        value.storage = SqlValue::number;
        value.integer = place.position;
        return value;
    };
    std::vector<std::vector<SqlValue>> positions(disordered.size());
    for (const Placed& place : placed) {
        const auto found = std::lower_bound(disordered.begin(), disordered.end(), place.block);
        if (found != disordered.end() && *found == place.block)
            positions[static_cast<std::size_t>(found - disordered.begin())].push_back(position_value(place));
    }
    for (std::size_t index = 0; index < disordered.size(); ++index) {
        std::vector<BlockOption>& options = by_id[disordered[index]].second->options;
        std::vector<std::uint32_t> order(options.size());
        std::iota(order.begin(), order.end(), 0u);
        // Positions are unique within a block, so sorting by them gives the one stored order.
        std::sort(order.begin(), order.end(), [&](std::uint32_t left, std::uint32_t right) {
            return compare_values(positions[index][left], positions[index][right]) < 0;
        });
        std::vector<BlockOption> sorted;
        sorted.reserve(options.size());
        for (const std::uint32_t from : order) sorted.push_back(std::move(options[from]));
        options = std::move(sorted);
    }
    return blocks;
}

// ---------------------------------------------------------------------------------------------------
// Preferences

// An id as a join or a comparison with an integer id sees it: a value of any other kind matches no row.
std::optional<std::int64_t> joinable_id(const Statement& row, int column) {
    if (row.holds(column, Reading::integer)) return row.integer(column);
    return std::nullopt;
}

Result<Preferences> read_preferences(Connection& connection) {
    VQ_TRY_ASSIGN(Statement statement,
                  prepare(connection, "SELECT bank_id,theme,interface_scale,view_mode,group_by,order_by,show_variations "
                                      "FROM preferences WHERE id=1"));
    VQ_TRY_ASSIGN(const bool has_row, statement.step());
    if (!has_row) return std::unexpected(no_row_error());
    VQ_TRY(expect_columns(statement, {Reading::optional_integer, Reading::text, Reading::integer, Reading::text,
                                      Reading::optional_text, Reading::text, Reading::integer}));

    Preferences preferences;
    preferences.bank_id = statement.optional_integer(0);
    const std::string_view theme = statement.text(1);
    preferences.interface_scale = statement.integer(2);
    const std::string_view view_mode = statement.text(3);
    const std::optional<std::string_view> group_by = statement.optional_text(4);
    const std::string_view order_by = statement.text(5);
    preferences.show_variations = statement.integer(6) != 0;

    // Checked in a fixed order so that a row with several bad values always reports the same one.
    constexpr std::array<std::int64_t, 5> scales{80, 90, 100, 110, 120};
    if (std::find(scales.begin(), scales.end(), preferences.interface_scale) == scales.end())
        return fail("The stored interface scale preference is invalid.");
    const auto theme_value = parse_theme(theme);
    if (!theme_value) return fail("The stored theme preference is invalid.");
    preferences.theme = *theme_value;
    const auto view_mode_value = parse_view_mode(view_mode);
    if (!view_mode_value) return fail("The stored view mode preference is invalid.");
    preferences.view_mode = *view_mode_value;
    if (group_by) {
        preferences.group_by = parse_group_field(*group_by);
        if (!preferences.group_by) return fail("The stored grouping preference is invalid.");
    }
    const auto order_value = parse_sort_order(order_by);
    if (!order_value) return fail("The stored prompt order is invalid.");
    preferences.order_by = *order_value;
    return preferences;
}

// Runs a query without parameters and hands each row to `read_row`, once its columns hold what
// `readings` says they are read as.
template <class ReadRow>
Result<void> for_each_row(Connection& connection, std::string_view sql, std::initializer_list<Reading> readings,
                          ReadRow read_row) {
    VQ_TRY_ASSIGN(Statement statement, prepare(connection, sql));
    for (;;) {
        VQ_TRY_ASSIGN(const bool has_row, statement.step());
        if (!has_row) return {};
        VQ_TRY(expect_columns(statement, readings));
        if constexpr (std::is_void_v<decltype(read_row(statement))>)
            read_row(statement);
        else
            VQ_TRY(read_row(statement));
    }
}

Result<void> read_page_state(Connection& connection, Preferences& preferences) {
    VQ_TRY(for_each_row(connection, "SELECT group_key FROM collapsed_groups ORDER BY group_key", {Reading::text},
                        [&](const Statement& row) { preferences.collapsed_groups.emplace_back(row.text(0)); }));
    VQ_TRY(for_each_row(connection, "SELECT prompt_id FROM expanded_prompts ORDER BY prompt_id", {Reading::integer},
                        [&](const Statement& row) { preferences.expanded_prompt_ids.push_back(row.integer(0)); }));
    return for_each_row(connection,
                        "SELECT f.prompt_type_id FROM preference_prompt_types f "
                        "JOIN prompt_types t ON t.id=f.prompt_type_id ORDER BY t.position,t.id",
                        {Reading::integer}, [&](const Statement& row) { preferences.prompt_type_ids.push_back(row.integer(0)); });
}

// Finds the place of a record in its list by the record's id.
template <class Record>
IdLookup places_by_id(const std::vector<Record>& records) {
    std::vector<std::pair<std::int64_t, std::uint32_t>> entries;
    entries.reserve(records.size());
    for (std::size_t index = 0; index < records.size(); ++index)
        entries.emplace_back(records[index].id, static_cast<std::uint32_t>(index));
    return IdLookup(std::move(entries));
}

// Banks and tags without their counts, which come from the one read of prompts and of tag links.
Result<void> read_named(Connection& connection, std::string_view sql, std::vector<Bank>& into) {
    return for_each_row(connection, sql, {Reading::integer, Reading::text}, [&](const Statement& row) {
        into.push_back(Bank{row.integer(0), std::string(row.text(1)), 0});
    });
}

// The lists the page shows beside the prompts, and the preferences with the page's state.
Result<void> read_settings_and_lists(Connection& connection, Snapshot& result) {
    VQ_TRY_ASSIGN(result.preferences, read_preferences(connection));
    VQ_TRY(read_page_state(connection, result.preferences));
    // `name` has the NOCASE collation, so banks order by name without regard to ASCII case.
    VQ_TRY(read_named(connection, "SELECT id,name FROM banks ORDER BY name,id", result.banks));
    VQ_TRY(read_named(connection, "SELECT id,name FROM tags ORDER BY lower(name),id", result.tags));
    return for_each_row(connection, "SELECT id,name,icon FROM prompt_types ORDER BY position,id",
                        {Reading::integer, Reading::text, Reading::text}, [&](const Statement& row) {
                            result.prompt_types.push_back(
                                PromptType{row.integer(0), std::string(row.text(1)), std::string(row.text(2))});
                        });
}

// ---------------------------------------------------------------------------------------------------
// Prompts

// The value that orders prompts before their creation time: SQLite's expression for each order,
// "date" having none.
std::string_view order_key(SortOrder order) {
    switch (order) {
        case SortOrder::date: return "NULL";
        case SortOrder::recent: return "p.last_copied_at";
        case SortOrder::usage: return "p.copy_count";
        case SortOrder::name: return "lower(CASE WHEN length(trim(p.name))>0 THEN p.name ELSE p.text END)";
    }
    return "NULL";
}

// Every prompt of the library, those of the view in the stored order. The view's filter is applied
// here rather than in SQL: the users of shared blocks are counted over the whole library, so every
// text is read anyway. The view is also ordered here: an ORDER BY makes SQLite sort whole rows, texts
// and all, which costs about as much as reading them. The order is the one the ORDER BY
// "<key> DESC|ASC,p.created_at DESC,p.id DESC" gives, values compared as SQLite compares them.
// Counts each bank's prompts on the way.
Result<PromptRows> read_prompts(Connection& connection, const Preferences& preferences, bool filtered,
                                std::vector<Bank>& banks) {
    const IdLookup bank_index = places_by_id(banks);
    const bool by_bank = filtered && preferences.bank_id.has_value();
    const std::int64_t selected_bank = preferences.bank_id.value_or(0);
    std::span<const std::int64_t> types;
    if (filtered) types = preferences.prompt_type_ids;
    // Ids that are not integers match no bank and no type, as in SQL.
    const auto in_view = [&](std::optional<std::int64_t> bank_id, std::optional<std::int64_t> type_id) {
        if (by_bank && bank_id != selected_bank) return false;
        // A prompt without a type never matches a type filter.
        return types.empty() || (type_id && std::find(types.begin(), types.end(), *type_id) != types.end());
    };

    const SortOrder order = preferences.order_by;
    const std::string_view key = order_key(order);
    std::string sql =
        "SELECT p.id,p.bank_id,p.name,p.text,p.prompt_type_id,p.flagged,p.copy_count,p.created_at,p.updated_at,"
        "typeof(p.created_at),";
    sql += key;
    sql += ",typeof(";
    sql += key;
    sql += ") FROM prompts p";

    // Per prompt of the view: how its creation time is stored, and its key (with the key's text, which
    // the row's views do not outlive).
    struct OrderKey {
        SqlValue::Storage created = SqlValue::text;
        SqlValue value;
        std::string bytes;
    };
    std::vector<OrderKey> keys;

    PromptRows rows;
    {
        VQ_TRY_ASSIGN(Statement statement, prepare(connection, sql));
        for (;;) {
            VQ_TRY_ASSIGN(const bool has_row, statement.step());
            if (!has_row) break;
            const std::int64_t id = statement.integer(0);
            const std::optional<std::int64_t> bank_id = joinable_id(statement, 1);
            const std::optional<std::int64_t> type_id = joinable_id(statement, 4);
            if (const auto bank = bank_id ? bank_index.find(*bank_id) : std::nullopt) ++banks[*bank].prompt_count;
            if (!in_view(bank_id, type_id)) {
                const auto place = static_cast<std::uint32_t>(rows.outside.size());
                Result<void> readable = statement.expect(2, Reading::text);
                if (readable) readable = statement.expect(3, Reading::text);
                if (!readable) rows.unreadable.emplace_back(place, std::move(readable).error());
                rows.by_id.push_back(PromptSlot{id, false, place});
                rows.outside.push_back(OutsidePrompt{id, std::string(statement.text(2)), std::string(statement.text(3))});
                continue;
            }
            VQ_TRY(expect_columns(statement, {Reading::integer, Reading::integer, Reading::text, Reading::text,
                                              Reading::optional_integer, Reading::integer, Reading::integer,
                                              Reading::text, Reading::text}));
            rows.by_id.push_back(PromptSlot{id, true, static_cast<std::uint32_t>(rows.in_view.size())});
            Prompt& prompt = rows.in_view.emplace_back();
            prompt.id = id;
            prompt.bank_id = *bank_id;
            prompt.name = statement.text(2);
            prompt.text = statement.text(3);
            prompt.prompt_type_id = type_id;
            prompt.flagged = statement.integer(5) != 0;
            prompt.copy_count = statement.integer(6);
            prompt.created_at = statement.text(7);
            prompt.updated_at = statement.text(8);
            OrderKey& entry = keys.emplace_back();
            entry.created = read_value(statement, 7, statement.text(9)).storage;
            entry.value = read_value(statement, 10, statement.text(11));
            entry.bytes = entry.value.bytes;
        }
    }
    for (OrderKey& entry : keys) entry.value.bytes = entry.bytes;

    std::vector<std::uint32_t> listed(rows.in_view.size());
    std::iota(listed.begin(), listed.end(), 0u);
    std::sort(listed.begin(), listed.end(), [&](std::uint32_t left, std::uint32_t right) {
        if (order != SortOrder::date) {
            const int compared = compare_values(keys[left].value, keys[right].value);
            if (compared != 0) return order == SortOrder::name ? compared < 0 : compared > 0;
        }
        const int created = compare_values(stored_bytes(keys[left].created, rows.in_view[left].created_at),
                                           stored_bytes(keys[right].created, rows.in_view[right].created_at));
        if (created != 0) return created > 0;
        return rows.in_view[left].id > rows.in_view[right].id;
    });

    std::vector<Prompt> ordered;
    ordered.reserve(listed.size());
    std::vector<std::uint32_t> place(listed.size());
    for (std::uint32_t index = 0; index < listed.size(); ++index) {
        place[listed[index]] = index;
        ordered.push_back(std::move(rows.in_view[listed[index]]));
    }
    rows.in_view = std::move(ordered);
    for (PromptSlot& slot : rows.by_id)
        if (slot.in_view) slot.index = place[slot.index];
    // A table scan returns rows by id already; the sort only guards that assumption.
    if (!std::is_sorted(rows.by_id.begin(), rows.by_id.end())) std::sort(rows.by_id.begin(), rows.by_id.end());
    return rows;
}

// Runs a query of (prompt id, value) rows ordered by prompt id and appends each value to `list` of its
// prompt in the view; rows of prompts outside the view are dropped, as a join with the view's
// prompts would drop them, and only the values kept are read.
template <class List>
Result<void> attach_to_prompts(Connection& connection, std::string_view sql, const PromptRows& rows,
                               std::vector<Prompt>& prompts, List list) {
    auto next = rows.by_id.begin();
    return for_each_row(connection, sql, {}, [&](const Statement& row) -> Result<void> {
        const std::optional<std::int64_t> prompt_id = joinable_id(row, 0);
        if (!prompt_id) return {};
        while (next != rows.by_id.end() && next->id < *prompt_id) ++next;
        if (next == rows.by_id.end() || next->id != *prompt_id || !next->in_view) return {};
        VQ_TRY(row.expect(1, Reading::integer));
        (prompts[next->index].*list).push_back(row.integer(1));
        return {};
    });
}

// Counts the prompts of every tag and gives the prompts of the view their tag ids, in the order of
// the tag list (SQLite's lower(name), then id). Links to a tag that is not in the list are dropped,
// as a join with tags would drop them.
Result<void> read_tag_links(Connection& connection, const PromptRows& rows, std::vector<Prompt>& prompts,
                            std::vector<Tag>& tags) {
    const IdLookup tag_index = places_by_id(tags);
    std::vector<std::pair<std::uint32_t, std::int64_t>> ranked;  // (place in the tag list, tag id)
    std::size_t current = 0;
    bool current_in_view = false;
    const auto flush = [&] {
        if (current_in_view && !ranked.empty()) {
            std::sort(ranked.begin(), ranked.end());
            std::vector<std::int64_t>& tag_ids = prompts[current].tag_ids;
            tag_ids.reserve(ranked.size());
            for (const auto& [rank, id] : ranked) tag_ids.push_back(id);
        }
        ranked.clear();
    };
    auto next = rows.by_id.begin();
    VQ_TRY(for_each_row(connection, "SELECT prompt_id,tag_id FROM prompt_tags ORDER BY prompt_id", {},
                        [&](const Statement& row) {
                            const std::optional<std::int64_t> tag_id = joinable_id(row, 1);
                            const auto rank = tag_id ? tag_index.find(*tag_id) : std::nullopt;
                            if (!rank) return;
                            // A tag counts every link row, whatever its prompt id holds.
                            ++tags[*rank].prompt_count;
                            const std::optional<std::int64_t> prompt_id = joinable_id(row, 0);
                            if (!prompt_id) return;
                            while (next != rows.by_id.end() && next->id < *prompt_id) ++next;
                            if (next == rows.by_id.end() || next->id != *prompt_id || !next->in_view) return;
                            if (!current_in_view || current != next->index) {
                                flush();
                                current = next->index;
                                current_in_view = true;
                            }
                            ranked.emplace_back(*rank, *tag_id);
                        }));
    flush();
    return {};
}

}  // namespace

// -------------------------------------------------------------------------------------------------------
// Public operations

Result<std::vector<Block>> load_blocks(Connection& connection) {
    VQ_TRY_ASSIGN(std::vector<OwnedBlock> owned,
                  read_owned_blocks(connection, [](const std::optional<std::int64_t>&) { return true; }));
    std::sort(owned.begin(), owned.end(), stored_order_less);
    std::vector<Block> blocks;
    blocks.reserve(owned.size());
    for (OwnedBlock& entry : owned) blocks.push_back(std::move(entry.block));
    return blocks;
}

Result<std::vector<BlockUser>> shared_users(Connection& connection, std::string_view key) {
    // The prompts without an own block of the key, by SQLite's folding. Written as NOT IN over one
    // list rather than a correlated NOT EXISTS: blocks has no index on prompt_id alone, so the
    // correlated form scans every block once per prompt.
    VQ_TRY_ASSIGN(Statement statement,
                  prepare(connection, "SELECT p.id,p.name,p.text FROM prompts p WHERE p.id NOT IN (SELECT b.prompt_id "
                                      "FROM blocks b WHERE b.prompt_id IS NOT NULL AND lower(trim(b.key))=lower(trim(?1)))"));
    VQ_TRY(statement.bind(1, key));
    std::vector<LabelledUser> users;
    std::vector<composition::MarkerView> markers;
    for (;;) {
        VQ_TRY_ASSIGN(const bool has_row, statement.step());
        if (!has_row) break;
        VQ_TRY(expect_columns(statement, {Reading::integer, Reading::text, Reading::text}));
        // A template key is the same key as the given one exactly when one of the markers it stands
        // for is, so the markers are compared directly.
        composition::find_markers(statement.text(2), markers);
        if (std::none_of(markers.begin(), markers.end(),
                         [&](const composition::MarkerView& marker) { return composition::same_key(marker.key, key); }))
            continue;
        LabelledUser& user = users.emplace_back();
        user.prompt_id = statement.integer(0);
        user.label = prompt_label(statement.text(1), statement.text(2));
        user.lowered = composition::to_lower(user.label);
    }
    std::vector<BlockUser> result;
    result.reserve(users.size());
    for (const std::uint32_t index : user_order(users))
        result.push_back(BlockUser{users[index].prompt_id, std::move(users[index].label)});
    return result;
}

Result<Snapshot> snapshot(Connection& connection, bool filtered) {
    Snapshot result;
    VQ_TRY(read_settings_and_lists(connection, result));
    VQ_TRY_ASSIGN(PromptRows rows, read_prompts(connection, result.preferences, filtered, result.banks));

    // Options are read only for shared blocks and the blocks of prompts in the view.
    SlotFinder owners_with_options(rows.by_id);
    VQ_TRY_ASSIGN(std::vector<OwnedBlock> blocks,
                  read_owned_blocks(connection, [&](const std::optional<std::int64_t>& owner) {
                      if (!owner) return true;
                      const PromptSlot* slot = owners_with_options.find(*owner);
                      return slot && slot->in_view;
                  }));
    PlacedBlocks placed = place_blocks(std::move(blocks), rows);

    VQ_TRY(attach_to_prompts(connection, "SELECT prompt_id,option_id FROM block_choices ORDER BY prompt_id,option_id",
                             rows, rows.in_view, &Prompt::chosen_option_ids));
    VQ_TRY(read_tag_links(connection, rows, rows.in_view, result.tags));

    VQ_TRY_ASSIGN(result.shared_blocks, compose_prompts(rows, placed));
    result.prompts = std::move(rows.in_view);
    return result;
}

}  // namespace vellum_quills::library
