// Steps 8 to 17: copy order, arrangement, variations, attachments, fixed prompt types, interface
// size and confidence. Tags and tools are given up on the way (step 13).

#include <cstdint>
#include <iterator>

#include <fmt/format.h>

#include "library/migration_steps.h"

namespace vellum_quills::library {

namespace {

// The refusals promise an unchanged file, but earlier steps may already have written in the same
// transaction. The promise holds because the caller rolls back on the error.
constexpr std::string_view incomplete_copy_order =
    "This library has an incomplete copy-order migration. It has not been changed.";
constexpr std::string_view incomplete_arrangement =
    "This library has an incomplete arrangement migration. It has not been changed.";
constexpr std::string_view incomplete_prompt_type =
    "This library has an incomplete prompt-type migration. It has not been changed.";
constexpr std::string_view incomplete_confidence =
    "This library has an incomplete confidence migration. It has not been changed.";

// The step's row goes in with a plain INSERT: a row already there while the change is missing
// means the file is not what the probe thinks, and the upgrade must stop.

constexpr std::string_view copy_order_change = R"sql(
CREATE TABLE schema_migrations(
  version INTEGER PRIMARY KEY
);
ALTER TABLE prompts ADD COLUMN last_copied_at INTEGER;
CREATE INDEX prompts_last_copied ON prompts(last_copied_at);
ALTER TABLE preferences ADD COLUMN sort_order TEXT NOT NULL DEFAULT 'date' CHECK(sort_order IN ('date','recent'));
INSERT INTO schema_migrations(version) VALUES (8);
)sql";

// `sort_order` allows only 'date' and 'recent', both valid for `order_by`, so the copy cannot
// break the new check. The old column stays until step 13 rebuilds `preferences` without it.
// Existing prompts start with no tier, as standalone, with a copy count of 0.
constexpr std::string_view arrangement_change = R"sql(
ALTER TABLE prompts ADD COLUMN tier TEXT CHECK(tier IS NULL OR tier IN ('s','a','b','c'));
ALTER TABLE prompts ADD COLUMN placement TEXT NOT NULL DEFAULT 'standalone' CHECK(placement IN ('standalone','prefix','suffix'));
ALTER TABLE prompts ADD COLUMN copy_count INTEGER NOT NULL DEFAULT 0 CHECK(copy_count >= 0);
ALTER TABLE preferences ADD COLUMN group_by TEXT CHECK(group_by IS NULL OR group_by IN ('tag','tier','placement','tool'));
ALTER TABLE preferences ADD COLUMN group_then_by TEXT CHECK(group_then_by IS NULL OR group_then_by IN ('tag','tier','placement','tool'));
ALTER TABLE preferences ADD COLUMN order_by TEXT NOT NULL DEFAULT 'date' CHECK(order_by IN ('date','recent','usage','name'));
UPDATE preferences SET order_by=sort_order;
INSERT INTO schema_migrations(version) VALUES (9);
)sql";

// Grouping by tag ends here, ahead of the tags themselves.
constexpr std::string_view single_group_change = R"sql(
UPDATE preferences SET group_by=NULL WHERE group_by='tag';
ALTER TABLE preferences DROP COLUMN group_then_by;
INSERT INTO schema_migrations(version) VALUES (10);
)sql";

// Positions start at 0 and are unique within a prompt, not across the table. Deleting a prompt
// takes its variations along when foreign keys are on.
constexpr std::string_view alternatives_change = R"sql(
CREATE TABLE prompt_alternatives(
  id INTEGER PRIMARY KEY,
  prompt_id INTEGER NOT NULL REFERENCES prompts(id) ON DELETE CASCADE,
  position INTEGER NOT NULL CHECK(position >= 0),
  text TEXT NOT NULL CHECK(length(text) > 0),
  UNIQUE(prompt_id, position)
);
INSERT INTO schema_migrations(version) VALUES (11);
)sql";

// Variations that already exist get an empty name.
constexpr std::string_view alternative_names_change = R"sql(
ALTER TABLE prompt_alternatives ADD COLUMN name TEXT NOT NULL DEFAULT '';
INSERT INTO schema_migrations(version) VALUES (16);
)sql";

// An attachment is itself a prompt, so both ids refer to `prompts`, and the last check keeps a
// prompt from being attached to itself. The primary key allows a given attachment once per prompt,
// whichever side it is on. Positions are unique per side, so a prefix 0 and a suffix 0 can stand
// together. The extra index serves lookups from the attachment's end, which the primary key does
// not lead with.
constexpr std::string_view attachment_change = R"sql(
CREATE TABLE prompt_attachments(
  prompt_id INTEGER NOT NULL REFERENCES prompts(id) ON DELETE CASCADE,
  attachment_id INTEGER NOT NULL REFERENCES prompts(id) ON DELETE CASCADE,
  placement TEXT NOT NULL CHECK(placement IN ('prefix','suffix')),
  position INTEGER NOT NULL CHECK(position >= 0),
  PRIMARY KEY(prompt_id, attachment_id),
  UNIQUE(prompt_id, placement, position),
  CHECK(prompt_id <> attachment_id)
);
CREATE INDEX prompt_attachments_attachment ON prompt_attachments(attachment_id);
INSERT INTO schema_migrations(version) VALUES (12);
)sql";

// Three fixed types replace tags and tools: those tables and their links are given up, every
// prompt starts without a type, and a grouping by tool has nothing left to group by.
constexpr std::string_view prompt_type_change = R"sql(
ALTER TABLE prompts ADD COLUMN prompt_type TEXT CHECK(prompt_type IS NULL OR prompt_type IN ('code','video','image'));
CREATE TABLE preferences_new(
  id INTEGER PRIMARY KEY CHECK(id=1),
  bank_id INTEGER REFERENCES banks(id),
  prompt_type TEXT CHECK(prompt_type IS NULL OR prompt_type IN ('code','video','image')),
  group_by TEXT CHECK(group_by IS NULL OR group_by IN ('tier','placement','type')),
  order_by TEXT NOT NULL DEFAULT 'date' CHECK(order_by IN ('date','recent','usage','name')),
  theme TEXT NOT NULL DEFAULT 'light' CHECK(theme IN ('light','dark'))
);
INSERT INTO preferences_new(id,bank_id,group_by,order_by,theme)
  SELECT id,bank_id,CASE WHEN group_by='tool' THEN NULL ELSE group_by END,order_by,theme FROM preferences;
DROP TABLE preference_tags;
DROP TABLE prompt_tags;
DROP TABLE prompt_tools;
DROP TABLE preferences;
ALTER TABLE preferences_new RENAME TO preferences;
DROP TABLE tags;
DROP TABLE tools;
INSERT INTO schema_migrations(version) VALUES (13);
PRAGMA user_version=13;
)sql";

// Allows three sizes only; step 15 widens the check to 80 and 120.
constexpr std::string_view interface_scale_change = R"sql(
ALTER TABLE preferences ADD COLUMN interface_scale INTEGER NOT NULL DEFAULT 100 CHECK(interface_scale IN (90,100,110));
INSERT INTO schema_migrations(version) VALUES (14);
)sql";

// A column's CHECK cannot be altered in place, so the table is rebuilt with the wider range.
constexpr std::string_view interface_scale_range_change = R"sql(
CREATE TABLE preferences_new(
  id INTEGER PRIMARY KEY CHECK(id=1),
  bank_id INTEGER REFERENCES banks(id),
  prompt_type TEXT CHECK(prompt_type IS NULL OR prompt_type IN ('code','video','image')),
  group_by TEXT CHECK(group_by IS NULL OR group_by IN ('tier','placement','type')),
  order_by TEXT NOT NULL DEFAULT 'date' CHECK(order_by IN ('date','recent','usage','name')),
  theme TEXT NOT NULL DEFAULT 'light' CHECK(theme IN ('light','dark')),
  interface_scale INTEGER NOT NULL DEFAULT 100 CHECK(interface_scale IN (80,90,100,110,120))
);
INSERT INTO preferences_new(id,bank_id,prompt_type,group_by,order_by,theme,interface_scale)
  SELECT id,bank_id,prompt_type,group_by,order_by,theme,interface_scale FROM preferences;
DROP TABLE preferences;
ALTER TABLE preferences_new RENAME TO preferences;
INSERT INTO schema_migrations(version) VALUES (15);
)sql";

// Tiers map from s to 5 down to c to 2, so no prompt gets 1, and one without a tier stays NULL.
// The update must read `tier` before the column is dropped. The new check on `group_by` no longer
// knows 'tier', so the value is turned into 'confidence' during the copy; copied as it was, it
// would make the insert fail.
constexpr std::string_view confidence_change = R"sql(
ALTER TABLE prompts ADD COLUMN confidence INTEGER CHECK(confidence IS NULL OR confidence BETWEEN 1 AND 5);
UPDATE prompts SET confidence = CASE tier WHEN 's' THEN 5 WHEN 'a' THEN 4 WHEN 'b' THEN 3 WHEN 'c' THEN 2 END;
ALTER TABLE prompts DROP COLUMN tier;
CREATE TABLE preferences_new(
  id INTEGER PRIMARY KEY CHECK(id=1),
  bank_id INTEGER REFERENCES banks(id),
  prompt_type TEXT CHECK(prompt_type IS NULL OR prompt_type IN ('code','video','image')),
  group_by TEXT CHECK(group_by IS NULL OR group_by IN ('confidence','placement','type')),
  order_by TEXT NOT NULL DEFAULT 'date' CHECK(order_by IN ('date','recent','usage','name')),
  theme TEXT NOT NULL DEFAULT 'light' CHECK(theme IN ('light','dark')),
  interface_scale INTEGER NOT NULL DEFAULT 100 CHECK(interface_scale IN (80,90,100,110,120))
);
INSERT INTO preferences_new(id,bank_id,prompt_type,group_by,order_by,theme,interface_scale)
  SELECT id,bank_id,prompt_type,CASE WHEN group_by='tier' THEN 'confidence' ELSE group_by END,order_by,theme,interface_scale
  FROM preferences;
DROP TABLE preferences;
ALTER TABLE preferences_new RENAME TO preferences;
INSERT INTO schema_migrations(version) VALUES (17);
PRAGMA user_version=17;
)sql";

// A step with one probe: the change is either there, and is recorded, or missing, and is made.
Result<void> make_or_record(Connection& connection, bool present, int step, std::string_view change) {
    // `step` is used on this path only: a change text carries its own INSERT for the row, so the
    // number passed must match the one written there.
    if (present) return record_step(connection, step);
    return connection.execute(change);
}

}  // namespace

// Must run before step 13, which rebuilds `preferences` without `sort_order`; after that this
// probe would find one column of the two and refuse the file.
Result<void> ensure_copy_order_schema(Connection& connection) {
    VQ_TRY_ASSIGN(bool last_copied_at, column_exists(connection, "prompts", "last_copied_at"));
    VQ_TRY_ASSIGN(bool sort_order, column_exists(connection, "preferences", "sort_order"));
    // One column without the other means a half-made change. Past this line the two answers are
    // equal, so either can stand for both.
    if (last_copied_at != sort_order) return fail(incomplete_copy_order);
    return make_or_record(connection, last_copied_at, 8, copy_order_change);
}

// Counts how many of the step's columns exist, so that a partly made change can be told from a
// finished one and from none at all.
Result<void> ensure_arrangement_schema(Connection& connection) {
    struct Column {
        std::string_view table;
        std::string_view name;
    };
    // `group_then_by` is also added by this step but left out here, because step 10 drops it
    // again: a file already past step 10 would otherwise look incomplete. `tier` lasts only until
    // step 17, so this probe has to run before that step.
    constexpr Column columns[] = {
        {"prompts", "tier"},         {"prompts", "placement"},  {"prompts", "copy_count"},
        {"preferences", "group_by"}, {"preferences", "order_by"},
    };
    int present = 0;
    for (const Column& column : columns) {
        // This probe alone binds the column name rather than writing it into the text.
        VQ_TRY_ASSIGN(std::int64_t found,
                      query_integer(connection,
                                    fmt::format("SELECT EXISTS(SELECT 1 FROM pragma_table_info('{}') WHERE name=?1)",
                                                column.table),
                                    column.name));
        if (found != 0) ++present;
    }
    // A count of 0 means the change is still to be made and 5 means it is there; 1 to 4, say 3, is
    // refused. std::ssize is signed, so it compares with the int count without a sign mismatch.
    if (present != 0 && present != std::ssize(columns)) return fail(incomplete_arrangement);
    return make_or_record(connection, present != 0, 9, arrangement_change);
}

Result<void> ensure_single_group_schema(Connection& connection) {
    VQ_TRY_ASSIGN(bool group_then_by, column_exists(connection, "preferences", "group_then_by"));
    // The probe is reversed, since this step removes a column: `group_then_by` still being there
    // means the change has not been made. It relies on step 9 having run, because before that the
    // column is absent as well and the step would be recorded as done.
    return make_or_record(connection, !group_then_by, 10, single_group_change);
}

Result<void> ensure_alternatives_schema(Connection& connection) {
    VQ_TRY_ASSIGN(bool present, table_exists(connection, "prompt_alternatives"));
    // One table is the whole change, so there is no half-made state to refuse.
    return make_or_record(connection, present, 11, alternatives_change);
}

Result<void> ensure_alternative_names_schema(Connection& connection) {
    // Must follow step 11. For a table that does not exist the probe finds no column, and the
    // ALTER TABLE would then fail.
    VQ_TRY_ASSIGN(bool present, column_exists(connection, "prompt_alternatives", "name"));
    return make_or_record(connection, present, 16, alternative_names_change);
}

Result<void> ensure_attachment_schema(Connection& connection) {
    VQ_TRY_ASSIGN(bool present, table_exists(connection, "prompt_attachments"));
    return make_or_record(connection, present, 12, attachment_change);
}

// Clearing 'tag' from `group_by` in step 10 matters here: the rebuilt `preferences` no longer
// allows that value, so copying it would fail. Inside the change, the link tables and the old
// `preferences` go before the `tags` and `tools` they refer to.
Result<void> ensure_prompt_type_schema(Connection& connection) {
    VQ_TRY_ASSIGN(bool prompt_type, column_exists(connection, "prompts", "prompt_type"));
    VQ_TRY_ASSIGN(bool tags, table_exists(connection, "tags"));
    VQ_TRY_ASSIGN(bool tools, table_exists(connection, "tools"));
    // Only two of the eight combinations are accepted: the new column with both old tables gone,
    // or both old tables without the new column. A new column next to a leftover `tools` table,
    // for instance, reaches the refusal below.
    if (prompt_type && !tags && !tools) return record_step(connection, 13);
    if (!prompt_type && tags && tools) return connection.execute(prompt_type_change);
    return fail(incomplete_prompt_type);
}

Result<void> ensure_interface_scale_schema(Connection& connection) {
    // Finds the column whichever range its check has, so a file already widened by step 15 also
    // counts as having this change.
    VQ_TRY_ASSIGN(bool present, column_exists(connection, "preferences", "interface_scale"));
    return make_or_record(connection, present, 14, interface_scale_change);
}

// The probe asks for the step's row, not the range: the check's text cannot be probed cheaply.
Result<void> ensure_interface_scale_range(Connection& connection) {
    VQ_TRY_ASSIGN(bool recorded, step_recorded(connection, 15));
    // The row is already there, so nothing is left to note. Without it the table is rebuilt; the
    // wider range contains 90, 100 and 110, so each stored size passes the new check.
    if (recorded) return {};
    return connection.execute(interface_scale_range_change);
}

// Needs `tier` from step 9 and the `preferences` layout of step 15, since the change copies
// `interface_scale` as well.
Result<void> ensure_confidence_schema(Connection& connection) {
    VQ_TRY_ASSIGN(bool confidence, column_exists(connection, "prompts", "confidence"));
    VQ_TRY_ASSIGN(bool tier, column_exists(connection, "prompts", "tier"));
    // Exactly one of the two columns should exist. Equal answers mean both, a conversion stopped
    // midway, or neither, which leaves nothing to convert from.
    if (confidence == tier) return fail(incomplete_confidence);
    return make_or_record(connection, confidence, 17, confidence_change);
}

}  // namespace vellum_quills::library
