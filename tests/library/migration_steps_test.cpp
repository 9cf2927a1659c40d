// Single batches and probed steps run directly on a connection, for the conversions whose traces a
// finished upgrade no longer shows (merged groups, tiers, five confidence levels, old groupings).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/migration_batches.h"
#include "library/migration_steps.h"
#include "migration_support.h"

namespace vellum_quills::library {
namespace {

using migration_support::build_fixture;
using migration_support::connect;
using migration_support::rows;

using Step = Result<void> (*)(Connection&);

// One query and the rows it must give, in order. Queries that can return several rows therefore
// need an ORDER BY to have a fixed result.
struct Check {
    std::string sql;
    // Columns are joined by a bar, NULL is spelled out and an empty text leaves nothing between
    // the bars. "2|0||Use American spelling." is prompt 2, position 0, an empty name and the text.
    std::vector<std::string> rows;
};

// A conversion to try: start from a stored layout, adjust it, run the steps in order on one
// connection, then look at the result. The checks see only the final state, so a value that
// matters halfway needs a case with fewer steps.
struct StepCase {
    std::string name;
    std::string fixture;
    // SQL that puts the fixture into the state a conversion has to meet, such as group_by='tier'
    // or a missing history row. It may also move user_version back, as the case for an already
    // recorded flag step does to show that the version still reaches 25.
    std::string tweak;
    // Plain function pointers, so a lambda among them cannot capture anything. A step may be
    // listed twice to show that its second run changes nothing.
    std::vector<Step> steps;
    std::vector<Check> checks;
};

// Values change as well as layout, so the cases follow single rows through. Tiers s, b and c
// become confidence 5, 3 and 2, and a missing tier stays NULL. Folding five levels into three
// turns 4 into 3, 3 into 2 and 1 into 1. A second fold would push the new 3 down to 2, so that
// step is listed twice: the history row for version 23 has to stop the repeat.
TEST(MigrationSteps, ConvertStoredValuesAsTheyMove) {
    // Ordered by the version of the fixture, from v1 to v27. Some cases come in pairs that differ
    // in one condition. A grouping by tag is cleared when the second grouping goes, while a
    // grouping by tier survives. The interface size range widens to 80 through 120 if step 15 is
    // unrecorded, but stays at 90, 100 and 110 once the history holds 15, which shows that the
    // history decides and not the constraint found in the table.
    const std::vector<StepCase> cases = {
        {"groups that differ only in case become one tag carried by both prompts",
         "v1",
         "",
         {run_batch_2},
         {{"SELECT id, name FROM tags ORDER BY id", {"1|Work", "2|Ideas"}},
          {"SELECT prompt_id, tag_id FROM prompt_tags ORDER BY prompt_id", {"1|1", "2|1"}},
          {"SELECT preference_id, tag_id FROM preference_tags", {"1|1"}},
          {"SELECT id, bank_id, untagged, view FROM preferences", {"1|2|1|split"}},
          {"SELECT notes FROM prompts ORDER BY id", {"a note", "", ""}},
          {"PRAGMA user_version", {"2"}}}},
        {"a version-5 file loses its update-check switch and is at version 6",
         "v5",
         "",
         {run_batch_6},
         {{"SELECT count(*) FROM pragma_table_info('preferences') WHERE name='check_updates_on_startup'", {"0"}},
          {"SELECT bank_id, theme FROM preferences", {"1|dark"}},
          {"PRAGMA user_version", {"6"}}}},
        {"the copy-order preference becomes the sort order",
         "v7",
         "",
         {ensure_copy_order_schema,
          [](Connection& connection) { return connection.execute("UPDATE preferences SET sort_order='recent';"); },
          ensure_arrangement_schema},
         {{"SELECT sort_order, order_by, group_by FROM preferences", {"recent|recent|NULL"}},
          {"SELECT last_copied_at, tier, placement, copy_count FROM prompts ORDER BY id",
           {"NULL|NULL|standalone|0", "NULL|NULL|standalone|0"}},
          {"SELECT version FROM schema_migrations ORDER BY version", {"8", "9"}}}},
        {"a grouping by tag ends with the second grouping",
         "v8",
         "",
         {ensure_single_group_schema},
         {{"SELECT group_by, order_by FROM preferences", {"NULL|usage"}},
          {"SELECT count(*) FROM pragma_table_info('preferences') WHERE name='group_then_by'", {"0"}}}},
        {"a grouping by tier stays when only the second grouping goes",
         "v8",
         "UPDATE preferences SET group_by='tier';",
         {ensure_single_group_schema},
         {{"SELECT group_by FROM preferences", {"tier"}}}},
        {"fixed prompt types give up tags, tools and a grouping by tool",
         "v8",
         "UPDATE preferences SET group_by='tool', group_then_by=NULL;",
         {ensure_prompt_type_schema},
         {{"SELECT bank_id, prompt_type, group_by, order_by, theme FROM preferences", {"1|NULL|NULL|usage|light"}},
          {"SELECT prompt_type FROM prompts ORDER BY id", {"NULL", "NULL"}},
          {"SELECT count(*) FROM sqlite_master WHERE name IN "
           "('tags','tools','prompt_tags','prompt_tools','preference_tags')",
           {"0"}},
          {"PRAGMA user_version", {"13"}}}},
        {"tiers become confidence and a grouping by tier a grouping by confidence",
         "v13",
         "UPDATE prompts SET tier='b' WHERE id=2; INSERT INTO prompts(id,bank_id,text,notes,tier) VALUES "
         "(3,1,'x','','s'), (4,1,'y','','c'), (5,1,'z','',NULL);",
         {ensure_interface_scale_schema, ensure_interface_scale_range, ensure_confidence_schema},
         {{"SELECT id, confidence FROM prompts ORDER BY id", {"1|4", "2|3", "3|5", "4|2", "5|NULL"}},
          {"SELECT count(*) FROM pragma_table_info('prompts') WHERE name='tier'", {"0"}},
          {"SELECT prompt_type, group_by, order_by, theme, interface_scale FROM preferences",
           {"image|confidence|name|dark|100"}},
          {"PRAGMA user_version", {"17"}}}},
        {"the interface size range widens once",
         "v13",
         "",
         {ensure_interface_scale_schema, ensure_interface_scale_range},
         {{"SELECT instr(sql, '(80,90,100,110,120)') > 0 FROM sqlite_master WHERE name='preferences'", {"1"}},
          {"SELECT version FROM schema_migrations WHERE version > 13 ORDER BY version", {"14", "15"}}}},
        {"a recorded range step changes nothing, even with the narrow range",
         "v13",
         "ALTER TABLE preferences ADD COLUMN interface_scale INTEGER NOT NULL DEFAULT 100 "
         "CHECK(interface_scale IN (90,100,110)); INSERT INTO schema_migrations VALUES (14), (15);",
         {ensure_interface_scale_schema, ensure_interface_scale_range},
         {{"SELECT instr(sql, '(90,100,110)') > 0 FROM sqlite_master WHERE name='preferences'", {"1"}}}},
        {"variations of a file from before their names get empty names",
         "v13",
         "",
         {ensure_alternative_names_schema},
         {{"SELECT prompt_id, position, name, text FROM prompt_alternatives", {"2|0||Use American spelling."}}}},
        {"five confidence levels fold into three, once",
         "v19",
         "ALTER TABLE prompt_alternatives ADD COLUMN confidence INTEGER; "
         "UPDATE prompt_alternatives SET confidence = position + 3; "
         "INSERT INTO prompts(id,bank_id,text,notes,confidence) VALUES (3,1,'x','',3), (4,1,'y','',1), "
         "(5,1,'z','',NULL);",
         {ensure_alternative_confidence_schema, ensure_three_level_confidence, ensure_three_level_confidence},
         {{"SELECT id, confidence FROM prompts ORDER BY id", {"1|3", "2|1", "3|2", "4|1", "5|NULL"}},
          {"SELECT position, confidence FROM prompt_alternatives ORDER BY position", {"0|2", "1|3"}},
          {"SELECT version FROM schema_migrations WHERE version > 19 ORDER BY version", {"22", "23"}}}},
        {"the flag starts unset for prompts and variations, a grouping by confidence ends",
         "v19",
         "",
         {ensure_view_mode_schema, ensure_tag_schema, ensure_alternative_confidence_schema,
          ensure_three_level_confidence, ensure_compact_hover_schema, ensure_flag_schema},
         {{"SELECT id, flagged FROM prompts ORDER BY id", {"1|0", "2|0"}},
          {"SELECT flagged FROM prompt_alternatives ORDER BY id", {"0", "0"}},
          {"SELECT bank_id, group_by, order_by, theme, interface_scale, view_mode, compact_hover FROM preferences",
           {"2|NULL|recent|dark|110|use|0"}},
          {"SELECT count(*) FROM pragma_table_info('prompts') WHERE name='confidence'", {"0"}},
          {"PRAGMA user_version", {"25"}}}},
        {"a recorded flag step still moves the version to 25",
         "v25",
         "PRAGMA user_version=19; DELETE FROM schema_migrations WHERE version=25;",
         {ensure_flag_schema},
         {{"PRAGMA user_version", {"25"}}, {"SELECT max(version) FROM schema_migrations", {"25"}}}},
        {"a compact icon already there is recorded without a change",
         "v25",
         "DELETE FROM schema_migrations WHERE version=24;",
         {ensure_compact_hover_schema},
         {{"SELECT compact_hover FROM preferences", {"1"}},
          {"SELECT count(*) FROM schema_migrations WHERE version=24", {"1"}}}},
        {"prefix and suffix prompts become ordinary prompts",
         "v25",
         "",
         {run_batch_26},
         {{"SELECT id, name, text FROM prompts ORDER BY id", {"1|Intro|Open with a question.", "2|Body|Explain the idea."}},
          {"SELECT count(*) FROM sqlite_master WHERE name='prompt_attachments'", {"0"}},
          {"SELECT group_by, compact_hover, show_variations FROM preferences", {"NULL|1|0"}},
          {"PRAGMA user_version", {"26"}}}},
        {"a prompt without variations keeps its text and gets no block",
         "v27",
         "DELETE FROM prompt_alternatives;",
         {run_batch_28},
         {{"SELECT text FROM prompts ORDER BY id", {"Open with a question.", "Explain the idea."}},
          {"SELECT (SELECT count(*) FROM blocks), (SELECT count(*) FROM block_options), "
           "(SELECT count(*) FROM block_choices)",
           {"0|0|0"}}}},
    };
    for (const StepCase& row : cases) {
        SCOPED_TRACE(row.name);
        // Every case gets a private in-memory database, so nothing a step changes can reach the
        // next case.
        Connection connection = connect(":memory:");
        build_fixture(connection, row.fixture, row.tweak);
        // The steps run in the listed order because later ones build on earlier ones: the range
        // step widens the interface_scale column that the step before it has to add. No
        // surrounding transaction is opened here, unlike in the tests that trace the whole ladder.
        for (Step step : row.steps) {
            auto result = step(connection);
            // A failed step ends the whole test, including the cases after it, since its checks
            // would only report follow-up errors.
            ASSERT_TRUE(result) << result.error().debug_string();
        }
        // EXPECT lets the remaining checks run after a mismatch, and the query is printed because
        // several checks share one case name.
        for (const Check& check : row.checks) EXPECT_EQ(rows(connection, check.sql), check.rows) << check.sql;
    }
}

// The record action of a step whose change a file already holds: it also brings the history
// table into being for files whose steps were made before the table existed.
TEST(MigrationSteps, RecordingCreatesTheHistoryTableWhenMissing) {
    Connection connection = connect(":memory:");
    // The v8 layout already has the columns of steps 8 and 9. Without the history table, both
    // steps must find their change in place and still have somewhere to write their rows.
    build_fixture(connection, "v8", "DROP TABLE schema_migrations;");
    // Creates the table while recording version 8; the next call finds it there and adds version
    // 9.
    ASSERT_TRUE(ensure_copy_order_schema(connection));
    ASSERT_TRUE(ensure_arrangement_schema(connection));
    // The repeat must neither fail on the existing row nor add a second one, so the history still
    // reads 8 and 9.
    ASSERT_TRUE(ensure_arrangement_schema(connection));
    EXPECT_EQ(rows(connection, "SELECT version FROM schema_migrations ORDER BY version"),
              (std::vector<std::string>{"8", "9"}));
}

}  // namespace
}  // namespace vellum_quills::library
