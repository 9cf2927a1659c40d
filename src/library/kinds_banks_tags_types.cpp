// Changes that manage banks, tags and prompt types.

#include <algorithm>

#include "library/apply_helpers.h"
#include "library/change_kinds.h"

namespace vellum_quills::library {

Result<void> perform(Connection& connection, const changes::CreateBank& change, bool follow) {
    VQ_TRY_ASSIGN(std::string name, name_value(change.name));
    // A name taken without regard to ASCII case fails on the UNIQUE constraint; callers word that
    // failure themselves from its extended code.
    VQ_TRY(run(connection, "INSERT INTO banks(name) VALUES (?1)", name));
    if (follow) VQ_TRY(run(connection, "UPDATE preferences SET bank_id=?1 WHERE id=1", connection.last_insert_rowid()));
    return {};
}

Result<void> perform(Connection& connection, const changes::RenameBank& change, bool /*follow*/) {
    VQ_TRY_ASSIGN(std::string name, name_value(change.name));
    return run_for_one_row(connection,
                           "UPDATE banks SET name=?1, updated_at=strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE id=?2", name,
                           change.id);
}

Result<void> perform(Connection& connection, const changes::DeleteBank& change, bool /*follow*/) {
    // The selection and the bank's prompts must leave the bank before the foreign keys let it go.
    VQ_TRY(run(connection,
               "UPDATE preferences SET bank_id=(SELECT id FROM banks WHERE id<>?1 ORDER BY name,id LIMIT 1) "
               "WHERE bank_id=?1",
               change.id));
    // Each deleted prompt makes SQLite look up its blocks through their foreign key, which has no
    // index of its own (the key index holds prompt_id only inside an expression): a scan of every
    // block per prompt, square in the bank's size. An index built for this transaction alone turns
    // that into one sort and a lookup per prompt; it is dropped before the commit, so the stored
    // schema stays as it is.
    VQ_TRY(connection.execute("CREATE INDEX blocks_prompt_during_deletion ON blocks(prompt_id)"));
    VQ_TRY(run(connection, "DELETE FROM prompts WHERE bank_id=?1", change.id));
    VQ_TRY(connection.execute("DROP INDEX blocks_prompt_during_deletion"));
    VQ_TRY(run_for_one_row(connection, "DELETE FROM banks WHERE id=?1", change.id));
    return prune_unused_tags(connection);
}

Result<void> perform(Connection& connection, const changes::RenameTag& change, bool /*follow*/) {
    VQ_TRY_ASSIGN(std::string name, name_value(change.name));
    VQ_TRY_ASSIGN(bool taken, query_exists(connection,
                                           "SELECT EXISTS(SELECT 1 FROM tags WHERE name=?1 COLLATE NOCASE AND id<>?2)",
                                           name, change.id));
    if (taken) return fail("A tag with that name already exists.");
    return run_for_one_row(connection, "UPDATE tags SET name=?1 WHERE id=?2", name, change.id);
}

Result<void> perform(Connection& connection, const changes::DeleteTag& change, bool /*follow*/) {
    // The links go by cascade; the prompts themselves keep their updated_at.
    return run_for_one_row(connection, "DELETE FROM tags WHERE id=?1", change.id);
}

Result<void> perform(Connection& connection, const changes::SelectBank& change, bool /*follow*/) {
    // An id of no bank fails on the foreign key.
    return run(connection, "UPDATE preferences SET bank_id=?1 WHERE id=1", change.id);
}

Result<void> perform(Connection& connection, const changes::SelectPromptTypes& change, bool /*follow*/) {
    std::vector<std::int64_t> ids = change.prompt_type_ids;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (ids.size() > max_selected_prompt_types) return fail("Choose up to 10 prompt types.");
    VQ_TRY(run(connection, "DELETE FROM preference_prompt_types"));
    VQ_TRY_ASSIGN(Statement insert, prepare(connection, "INSERT INTO preference_prompt_types(prompt_type_id) VALUES (?1)"));
    for (std::int64_t id : ids) {
        VQ_TRY(insert.reset());
        VQ_TRY(insert.bind(1, id));
        VQ_TRY(insert.run());
    }
    return {};
}

Result<void> perform(Connection& connection, const changes::CreatePromptType& change, bool /*follow*/) {
    VQ_TRY_ASSIGN(std::int64_t count, query_integer(connection, "SELECT COUNT(*) FROM prompt_types"));
    if (count >= max_prompt_types) return fail("You can create up to 10 prompt types.");
    VQ_TRY_ASSIGN(std::string name, prompt_type_name_value(connection, change.name, std::nullopt));
    VQ_TRY_ASSIGN(std::string icon, prompt_type_icon_value(change.icon));
    // Positions run 0 to n-1, so the next one is the count. Taking one past the largest gives the
    // same number there and still a free one in a file whose positions have gaps, where the count
    // could collide with the UNIQUE position and surface as a misleading uniqueness failure.
    return run(connection,
               "INSERT INTO prompt_types(name,icon,position) "
               "VALUES (?1,?2,(SELECT COALESCE(MAX(position)+1,0) FROM prompt_types))",
               name, icon);
}

Result<void> perform(Connection& connection, const changes::UpdatePromptType& change, bool /*follow*/) {
    VQ_TRY_ASSIGN(std::string name, prompt_type_name_value(connection, change.name, change.id));
    VQ_TRY_ASSIGN(std::string icon, prompt_type_icon_value(change.icon));
    return run_for_one_row(connection, "UPDATE prompt_types SET name=?1,icon=?2 WHERE id=?3", name, icon, change.id);
}

}  // namespace vellum_quills::library
