// The changes that set preferences and page state, choose options, keep shared blocks and count
// copies. Each runs inside the IMMEDIATE transaction of Library::apply, which rolls back any failure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "library/apply_helpers.h"
#include "library/block_store.h"
#include "library/change_kinds.h"
#include "library/records_json.h"
#include "library/schema.h"
#include "library/snapshot.h"

namespace vellum_quills::library {

namespace {

// The page offers 80 to 120 percent in steps of ten. Taken as unsigned, a value below 80 wraps to a
// huge offset, so one comparison refuses both ends.
bool offered_interface_scale(std::int64_t scale) {
    const auto offset = static_cast<std::uint64_t>(scale) - 80U;
    constexpr std::uint64_t offered = (1ULL << 0) | (1ULL << 10) | (1ULL << 20) | (1ULL << 30) | (1ULL << 40);
    return offset <= 40 && ((offered >> offset) & 1U) != 0;
}

}  // namespace

Result<void> perform(Connection& connection, const changes::SetTheme& change, bool) {
    return run(connection, "UPDATE preferences SET theme=?1 WHERE id=1", to_string(change.theme));
}

Result<void> perform(Connection& connection, const changes::SetInterfaceScale& change, bool) {
    if (!offered_interface_scale(change.scale))
        return fail("Choose an interface size from 80% to 120% in 10% steps.");
    return run(connection, "UPDATE preferences SET interface_scale=?1 WHERE id=1", change.scale);
}

Result<void> perform(Connection& connection, const changes::SetViewMode& change, bool) {
    return run(connection, "UPDATE preferences SET view_mode=?1 WHERE id=1", to_string(change.view_mode));
}

Result<void> perform(Connection& connection, const changes::SetArrangement& change, bool) {
    std::optional<std::string_view> group_by;
    if (change.group_by) group_by = "type";
    return run(connection, "UPDATE preferences SET group_by=?1,order_by=?2 WHERE id=1", group_by,
               to_string(change.order_by));
}

Result<void> perform(Connection& connection, const changes::SetShowVariations& change, bool) {
    return run(connection, "UPDATE preferences SET show_variations=?1 WHERE id=1", change.enabled);
}

Result<void> perform(Connection& connection, const changes::SetChoice& change, bool) {
    return set_choice(connection, change.id, change.option_id, change.chosen);
}

Result<void> perform(Connection& connection, const changes::SaveSharedBlock& change, bool) {
    // Inside the write transaction, so no other writer can slip in between the check and the save.
    if (change.block.id && change.expected_block) VQ_TRY(check_shared_block_unchanged(connection, *change.expected_block));
    VQ_TRY(save_shared_block(connection, change.block));
    return {};
}

Result<void> perform(Connection& connection, const changes::DeleteSharedBlock& change, bool) {
    std::string key;
    {
        VQ_TRY_ASSIGN(Statement lookup, prepare(connection, "SELECT key FROM blocks WHERE id=?1 AND prompt_id IS NULL"));
        VQ_TRY(lookup.bind(1, change.id));
        VQ_TRY_ASSIGN(bool found, lookup.step());
        if (!found) return missing_row();
        key = lookup.text(0);
    }
    VQ_TRY_ASSIGN(auto users, shared_users(connection, key));
    if (!users.empty()) return fail("Prompts still use this shared block. Remove its marker from them first.");
    return run(connection, "DELETE FROM blocks WHERE id=?1", change.id);
}

Result<void> perform(Connection& connection, const changes::SetGroupCollapsed& change, bool) {
    // Group keys are the page's own names: stored exactly, blank ones included.
    if (change.key.empty()) return fail("A group needs a key.");
    if (change.collapsed)
        return run(connection, "INSERT OR IGNORE INTO collapsed_groups(group_key) VALUES (?1)", change.key);
    return run(connection, "DELETE FROM collapsed_groups WHERE group_key=?1", change.key);
}

Result<void> perform(Connection& connection, const changes::SetPromptExpanded& change, bool) {
    // No existence test: the foreign key refuses expanding a deleted prompt, and collapsing one is harmless.
    if (change.expanded)
        return run(connection, "INSERT OR IGNORE INTO expanded_prompts(prompt_id) VALUES (?1)", change.id);
    return run(connection, "DELETE FROM expanded_prompts WHERE prompt_id=?1", change.id);
}

Result<void> perform(Connection& connection, const changes::RecordCopy& change, bool) {
    // The clock has millisecond resolution and may go back; one above the library's latest keeps
    // the "recent" order strict.
    static const std::string sql = std::string("UPDATE prompts SET last_copied_at=MAX(") + now_microseconds_sql +
                                   ",COALESCE((SELECT MAX(last_copied_at) FROM prompts),0)+1),"
                                   "copy_count=copy_count+1 WHERE id=?1";
    return run_for_one_row(connection, sql, change.id);
}

}  // namespace vellum_quills::library
