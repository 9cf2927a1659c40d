// Saving one prompt, and the changes that act on a selection of prompts at once. Each runs inside
// the IMMEDIATE transaction of Library::apply, which rolls back any failure; several steps write
// before a later check, and that rollback is what undoes them.

#include "library/kinds_prompts.h"

#include <algorithm>
#include <string>

#include "common/ascii.h"
#include "library/apply_helpers.h"
#include "library/block_store.h"
#include "library/change_kinds.h"
#include "library/prompt_expectations.h"
#include "library/schema.h"

namespace vellum_quills::library {

namespace {

// Counts the tags of the whole library, not those of one prompt; saving and bulk tagging both hold
// to it.
constexpr std::int64_t tag_limit = 20;
constexpr std::string_view tag_limit_sentence = "A library can have up to 20 tags.";

// Runs a prepared statement again with new values; selections run one statement per prompt, and
// preparing it once keeps a bulk change over thousands of prompts cheap.
template <class... Arguments>
Result<void> rerun(Statement& statement, const Arguments&... arguments) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so the reset
    // comes first, even before the first run.
    VQ_TRY(statement.reset());
    VQ_TRY(statement.bind_all(arguments...));
    return statement.run();
}


// Unlinks everything, then rebuilds the links from the names; an empty list leaves the prompt
// without tags. Names are sorted into known tags and new ones first, because the limit can be
// judged only once the number of new tags is known.
Result<void> replace_tags(Connection& connection, std::int64_t prompt_id, const std::vector<std::string>& tag_names) {
    VQ_TRY(run(connection, "DELETE FROM prompt_tags WHERE prompt_id=?1", prompt_id));

    std::vector<std::int64_t> linked;
    std::vector<std::string> new_names;
    for (const auto& entry : tag_names) {
        VQ_TRY_ASSIGN(std::string name, name_value(entry));
        // With "Red" and "red" both new, the first spelling is kept and the second skipped, so one
        // tag is created.
        if (std::ranges::any_of(new_names, [&](const auto& known) { return ascii_equal_ignoring_case(known, name); }))
            continue;
        // A known tag is linked by id and keeps its stored spelling, whatever case was typed.
        VQ_TRY_ASSIGN(auto found, existing_tag(connection, name));
        if (!found)
            new_names.push_back(std::move(name));
        else if (std::ranges::find(linked, *found) == linked.end())
            linked.push_back(*found);
    }

    // Known tags are linked again before the prune below. The delete above may have taken a tag's
    // last link, and pruning at that point would remove a tag this prompt is about to keep.
    VQ_TRY_ASSIGN(Statement link, prepare(connection, "INSERT INTO prompt_tags(prompt_id,tag_id) VALUES (?1,?2)"));
    for (auto tag_id : linked) VQ_TRY(rerun(link, prompt_id, tag_id));

    // Tags this prompt alone carried are gone now, so dropping one makes room for a new one.
    VQ_TRY(prune_unused_tags(connection));
    // Counted after the prune: in a library of 20 tags, swapping a tag only this prompt had for a
    // new one gives 19 + 1 = 20, which passes. Counting earlier would give 21 and refuse it.
    VQ_TRY_ASSIGN(auto tag_count, query_integer(connection, "SELECT COUNT(*) FROM tags"));
    if (tag_count + static_cast<std::int64_t>(new_names.size()) > tag_limit) return fail(tag_limit_sentence);

    VQ_TRY_ASSIGN(Statement insert_tag, prepare(connection, "INSERT INTO tags(name) VALUES (?1)"));
    for (const auto& name : new_names) {
        VQ_TRY(rerun(insert_tag, name));
        // The row id is read after each tag insert and before the link insert, which may set a row
        // id of its own.
        VQ_TRY(rerun(link, prompt_id, connection.last_insert_rowid()));
    }
    return {};
}

}  // namespace

// Sorting puts equal ids side by side, which std::unique needs: 7, 3, 7 becomes 3, 7. One missing
// prompt refuses the whole selection, and the bulk changes call this before their first write.
Result<std::vector<std::int64_t>> existing_prompts(Connection& connection, std::vector<std::int64_t> ids) {
    std::ranges::sort(ids);
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (ids.empty()) return fail("Select at least one prompt.");
    VQ_TRY_ASSIGN(Statement exists, prepare(connection, "SELECT EXISTS(SELECT 1 FROM prompts WHERE id=?1)"));
    for (auto id : ids) {
        VQ_TRY(exists.reset());
        VQ_TRY(exists.bind(1, id));
        VQ_TRY_ASSIGN(bool has_row, exists.step());
        // SELECT EXISTS yields a row either way, so the answer is the 0 or 1 in its column, not
        // the presence of a row.
        if (!has_row || exists.integer(0) == 0) return fail("A selected prompt no longer exists. Reload the library.");
    }
    return ids;
}

// Finding no tag is a success holding an empty optional; a failed Result means the query itself
// failed.
Result<std::optional<std::int64_t>> existing_tag(Connection& connection, std::string_view name) {
    VQ_TRY_ASSIGN(Statement lookup, prepare(connection, "SELECT id FROM tags WHERE name=?1 COLLATE NOCASE"));
    VQ_TRY(lookup.bind(1, name));
    VQ_TRY_ASSIGN(bool found, lookup.step());
    if (!found) return std::optional<std::int64_t>();
    return std::optional<std::int64_t>(lookup.integer(0));
}

Result<void> touch_prompt(Connection& connection, std::int64_t prompt_id) {
    return touch_prompts(connection, {prompt_id});
}

Result<void> touch_prompts(Connection& connection, const std::vector<std::int64_t>& prompt_ids) {
    if (prompt_ids.empty()) return {};
    VQ_TRY_ASSIGN(Statement touch,
                  prepare(connection, "UPDATE prompts SET updated_at=strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE id=?1"));
    for (auto id : prompt_ids) VQ_TRY(rerun(touch, id));
    return {};
}

Result<void> follow_bank(Connection& connection, std::int64_t bank_id) {
    // Leaves the row unwritten when the filter already names this bank, so matching no row is a
    // normal outcome here.
    return run(connection, "UPDATE preferences SET bank_id=?1 WHERE bank_id IS NOT NULL AND bank_id<>?1", bank_id);
}

// The condition does not depend on the row being deleted, so the filter is either kept whole or
// emptied. With types 2 and 5 selected, 5 keeps both, while 7 or no type removes both.
Result<void> follow_prompt_type(Connection& connection, std::optional<std::int64_t> prompt_type_id) {
    // A prompt without a type is hidden by any type filter; one with a type only by a filter without it.
    return run(connection,
               "DELETE FROM preference_prompt_types\n"
               "         WHERE ?1 IS NULL\n"
               "            OR NOT EXISTS (\n"
               "                SELECT 1 FROM preference_prompt_types\n"
               "                WHERE prompt_type_id=?1\n"
               "            )",
               prompt_type_id);
}

// Runs in a fixed order: checks, the prompt's row, its blocks, its tags, then the filters. The row
// comes before blocks and tags because both need the prompt's id, which a new prompt gets only
// from its insert.
Result<std::int64_t> perform(Connection& connection, const changes::SavePrompt& change, bool follow) {
    // The text is stored as typed; only its blankness is judged on the trimmed form.
    if (is_blank(change.text)) return fail("Enter some prompt text before saving.");
    const std::string name(trim_white_space(change.name));

    // Inside the write transaction, so no other writer can slip in between the checks and the save.
    if (change.expected_prompt) {
        // The expected state must belong to the prompt being saved; otherwise the comparison below
        // would pass on one prompt while another is overwritten.
        if (change.id != change.expected_prompt->id) return fail(prompt_changed_sentence);
        VQ_TRY(check_prompt_unchanged(connection, *change.expected_prompt));
    }
    // One shared block that differs from what the editor opened is enough to refuse the save.
    if (change.expected_shared_blocks)
        for (const Block& opened : *change.expected_shared_blocks) VQ_TRY(check_shared_block_unchanged(connection, opened));

    std::int64_t prompt_id = 0;
    if (change.id) {
        // Editing sets updated_at but leaves last_copied_at alone, so a saved edit does not move
        // the prompt in the "recent" order.
        VQ_TRY(run_for_one_row(connection,
                               "UPDATE prompts SET bank_id=?1,name=?2,text=?3,prompt_type_id=?4,flagged=?5,"
                               "updated_at=strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE id=?6",
                               change.bank_id, name, change.text, change.prompt_type_id, change.flagged,
                               *change.id));
        prompt_id = *change.id;
    } else {
        // A new prompt counts as the most recent copy, so it leads the "recent" order.
        static const std::string insert =
            std::string("INSERT INTO prompts(bank_id,name,text,prompt_type_id,flagged,last_copied_at) "
                        "VALUES (?1,?2,?3,?4,?5,MAX(") +
            now_microseconds_sql + ",COALESCE((SELECT MAX(last_copied_at) FROM prompts),0)+1))";
        VQ_TRY(run(connection, insert, change.bank_id, name, change.text, change.prompt_type_id, change.flagged));
        // Read before blocks and tags are saved, since their inserts would replace the
        // connection's last row id.
        prompt_id = connection.last_insert_rowid();
    }

    VQ_TRY(save_blocks(connection, prompt_id, change.text, change.blocks));
    VQ_TRY(replace_tags(connection, prompt_id, change.tag_names));

    if (follow) {
        // Both filters are adjusted, as either one could hide the prompt just saved.
        VQ_TRY(follow_prompt_type(connection, change.prompt_type_id));
        VQ_TRY(follow_bank(connection, change.bank_id));
    }
    return prompt_id;
}

// The expected prompts are all compared before the first delete. Pruning comes last, when tags
// carried only by the deleted prompts have become unused.
Result<void> perform(Connection& connection, const changes::DeletePrompts& change, bool) {
    VQ_TRY_ASSIGN(auto ids, existing_prompts(connection, change.ids));
    // The prompt the question named, not another writer's rewrite of it or a new prompt under its id.
    if (change.expected_prompts)
        for (const ExpectedPrompt& shown : *change.expected_prompts) VQ_TRY(check_prompt_unchanged(connection, shown));
    VQ_TRY_ASSIGN(Statement remove, prepare(connection, "DELETE FROM prompts WHERE id=?1"));
    for (auto id : ids) VQ_TRY(rerun(remove, id));
    return prune_unused_tags(connection);
}

Result<void> perform(Connection& connection, const changes::MovePrompts& change, bool follow) {
    VQ_TRY_ASSIGN(auto ids, existing_prompts(connection, change.ids));
    VQ_TRY_ASSIGN(Statement move, prepare(connection, "UPDATE prompts SET bank_id=?1,"
                                                      "updated_at=strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE id=?2"));
    // Prompts already in the target bank are written too and get a new updated_at, unlike bulk
    // tagging, which marks only prompts that gain the tag.
    for (auto id : ids) VQ_TRY(rerun(move, change.bank_id, id));
    if (follow) VQ_TRY(follow_bank(connection, change.bank_id));
    return {};
}

Result<void> perform(Connection& connection, const changes::SetPromptsType& change, bool follow) {
    VQ_TRY_ASSIGN(auto ids, existing_prompts(connection, change.ids));
    VQ_TRY_ASSIGN(Statement retype, prepare(connection, "UPDATE prompts SET prompt_type_id=?1,"
                                                        "updated_at=strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE id=?2"));
    // As with moving, a prompt that already has this type is still marked as changed.
    for (auto id : ids) VQ_TRY(rerun(retype, change.prompt_type_id, id));
    if (follow) VQ_TRY(follow_prompt_type(connection, change.prompt_type_id));
    return {};
}

Result<void> perform(Connection& connection, const changes::TagPrompts& change, bool) {
    VQ_TRY_ASSIGN(auto ids, existing_prompts(connection, change.ids));

    VQ_TRY_ASSIGN(const std::string name, name_value(change.tag_name));
    VQ_TRY_ASSIGN(auto tag_id, existing_tag(connection, name));
    // Only a new tag needs room, so a known one can be applied in a full library. The test is >=
    // because one tag is about to be added: 19 passes and becomes 20, 20 is refused. Unused tags
    // are not pruned first, as nothing has been unlinked.
    if (!tag_id) {
        VQ_TRY_ASSIGN(auto tag_count, query_integer(connection, "SELECT COUNT(*) FROM tags"));
        if (tag_count >= tag_limit) return fail(tag_limit_sentence);
        // The selection is not empty, so a tag created here gains at least one link below.
        VQ_TRY(run(connection, "INSERT INTO tags(name) VALUES (?1)", name));
        tag_id = connection.last_insert_rowid();
    }

    // Only prompts that gain the tag count as changed.
    std::vector<std::int64_t> changed;
    VQ_TRY_ASSIGN(Statement link, prepare(connection, "INSERT OR IGNORE INTO prompt_tags(prompt_id,tag_id) VALUES (?1,?2)"));
    for (auto id : ids) {
        VQ_TRY(rerun(link, id, *tag_id));
        // An ignored insert reports 0 changes and a new link 1. The count belongs to the latest
        // statement, so it is read before the next one runs.
        if (connection.changes() == 1) changed.push_back(id);
    }
    return touch_prompts(connection, changed);
}

// The tag id is not checked: an id of no tag removes no link, marks no prompt and still succeeds.
Result<void> perform(Connection& connection, const changes::UntagPrompts& change, bool) {
    VQ_TRY_ASSIGN(auto ids, existing_prompts(connection, change.ids));

    std::vector<std::int64_t> changed;
    VQ_TRY_ASSIGN(Statement unlink, prepare(connection, "DELETE FROM prompt_tags WHERE prompt_id=?1 AND tag_id=?2"));
    for (auto id : ids) {
        VQ_TRY(rerun(unlink, id, change.tag_id));
        // 0 means the prompt did not carry the tag, so its updated_at stays as it was.
        if (connection.changes() == 1) changed.push_back(id);
    }
    VQ_TRY(touch_prompts(connection, changed));
    // Pruned after the whole selection is unlinked, so a tag that lost its last link goes and
    // frees a place under the limit.
    return prune_unused_tags(connection);
}

}  // namespace vellum_quills::library
