// Steps 20 to 25: view mode, tags again, confidence of variations and its three levels, the
// compact icon, and the flag that replaces confidence. They run only on files below version 25.

#include "library/migration_batches.h"
#include "library/migration_steps.h"

namespace vellum_quills::library {

namespace {

constexpr std::string_view incomplete_tag = "This library has an incomplete tag migration. It has not been changed.";
constexpr std::string_view incomplete_flag = "This library has an incomplete flag migration. It has not been changed.";

constexpr std::string_view view_mode_change = R"sql(
ALTER TABLE preferences ADD COLUMN view_mode TEXT NOT NULL DEFAULT 'use' CHECK(view_mode IN ('use','manage'));
INSERT INTO schema_migrations(version) VALUES (21);
)sql";

constexpr std::string_view alternative_confidence_change = R"sql(
ALTER TABLE prompt_alternatives ADD COLUMN confidence INTEGER CHECK(confidence IS NULL OR confidence BETWEEN 1 AND 5);
INSERT INTO schema_migrations(version) VALUES (22);
)sql";

// Five levels fold into three: 1 and 2 become 1, 3 becomes 2, 4 and 5 become 3.
constexpr std::string_view three_level_change = R"sql(
UPDATE prompts SET confidence=CASE WHEN confidence<=2 THEN 1 WHEN confidence=3 THEN 2 ELSE 3 END WHERE confidence IS NOT NULL;
UPDATE prompt_alternatives SET confidence=CASE WHEN confidence<=2 THEN 1 WHEN confidence=3 THEN 2 ELSE 3 END WHERE confidence IS NOT NULL;
INSERT INTO schema_migrations(version) VALUES (23);
)sql";

// Recorded with INSERT OR IGNORE whether the column was added or found.
constexpr std::string_view compact_hover_column = R"sql(
ALTER TABLE preferences ADD COLUMN compact_hover INTEGER NOT NULL DEFAULT 0 CHECK(compact_hover IN (0,1));
)sql";
constexpr std::string_view compact_hover_record = "INSERT OR IGNORE INTO schema_migrations(version) VALUES (24);";

// No confidence is carried into the flag: every prompt and variation starts unflagged. Grouping by
// confidence has nothing left to group by, and tags that no prompt carries go.
constexpr std::string_view flag_change = R"sql(
ALTER TABLE prompts ADD COLUMN flagged INTEGER NOT NULL DEFAULT 0 CHECK(flagged IN (0,1));
ALTER TABLE prompts DROP COLUMN confidence;
ALTER TABLE prompt_alternatives ADD COLUMN flagged INTEGER NOT NULL DEFAULT 0 CHECK(flagged IN (0,1));
ALTER TABLE prompt_alternatives DROP COLUMN confidence;
CREATE TABLE preferences_new(
  id INTEGER PRIMARY KEY CHECK(id=1),
  bank_id INTEGER REFERENCES banks(id),
  group_by TEXT CHECK(group_by IS NULL OR group_by IN ('placement','type')),
  order_by TEXT NOT NULL DEFAULT 'date' CHECK(order_by IN ('date','recent','usage','name')),
  theme TEXT NOT NULL DEFAULT 'light' CHECK(theme IN ('light','dark')),
  interface_scale INTEGER NOT NULL DEFAULT 100 CHECK(interface_scale IN (80,90,100,110,120)),
  view_mode TEXT NOT NULL DEFAULT 'use' CHECK(view_mode IN ('use','manage')),
  compact_hover INTEGER NOT NULL DEFAULT 0 CHECK(compact_hover IN (0,1))
);
INSERT INTO preferences_new(id,bank_id,group_by,order_by,theme,interface_scale,view_mode,compact_hover)
  SELECT id,bank_id,CASE WHEN group_by='confidence' THEN NULL ELSE group_by END,order_by,theme,interface_scale,view_mode,compact_hover
  FROM preferences;
DROP TABLE preferences;
ALTER TABLE preferences_new RENAME TO preferences;
DELETE FROM tags WHERE id NOT IN (SELECT tag_id FROM prompt_tags);
INSERT INTO schema_migrations(version) VALUES (25);
PRAGMA user_version=25;
)sql";

// Version 25 is written either way, so the batches from 26 on follow in the same upgrade.
constexpr std::string_view flag_record = R"sql(
INSERT OR IGNORE INTO schema_migrations(version) VALUES (25);
PRAGMA user_version=25;
)sql";

}  // namespace

Result<void> ensure_view_mode_schema(Connection& connection) {
    VQ_TRY_ASSIGN(bool present, column_exists(connection, "preferences", "view_mode"));
    if (present) return record_step(connection, 21);
    return connection.execute(view_mode_change);
}

// Tags come back empty: the ones given up by step 13 are gone for good.
Result<void> ensure_tag_schema(Connection& connection) {
    VQ_TRY_ASSIGN(bool tags, table_exists(connection, "tags"));
    VQ_TRY_ASSIGN(bool prompt_tags, table_exists(connection, "prompt_tags"));
    if (tags != prompt_tags) return fail(incomplete_tag);
    if (tags) return record_step(connection, 20);
    VQ_TRY(connection.execute(create_tag_tables));
    return connection.execute("INSERT INTO schema_migrations(version) VALUES (20);");
}

Result<void> ensure_alternative_confidence_schema(Connection& connection) {
    VQ_TRY_ASSIGN(bool present, column_exists(connection, "prompt_alternatives", "confidence"));
    if (present) return record_step(connection, 22);
    return connection.execute(alternative_confidence_change);
}

Result<void> ensure_three_level_confidence(Connection& connection) {
    VQ_TRY_ASSIGN(bool recorded, step_recorded(connection, 23));
    if (recorded) return {};
    return connection.execute(three_level_change);
}

Result<void> ensure_compact_hover_schema(Connection& connection) {
    VQ_TRY_ASSIGN(bool present, column_exists(connection, "preferences", "compact_hover"));
    if (!present) VQ_TRY(connection.execute(compact_hover_column));
    return connection.execute(compact_hover_record);
}

Result<void> ensure_flag_schema(Connection& connection) {
    VQ_TRY_ASSIGN(bool flagged, column_exists(connection, "prompts", "flagged"));
    VQ_TRY_ASSIGN(bool confidence, column_exists(connection, "prompts", "confidence"));
    if (flagged == confidence) return fail(incomplete_flag);
    if (flagged) return connection.execute(flag_record);
    return connection.execute(flag_change);
}

}  // namespace vellum_quills::library
