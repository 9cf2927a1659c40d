// The road an upgrade takes: which probes it asks, in which order its steps run and what each one
// writes into the history, read from SQLite's statement trace. A finished upgrade hides most of
// this (steps 20 and 21 swapped, or a probe asking the wrong column, end in the same layout).

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "library/migrations.h"
#include "migration_support.h"

namespace vellum_quills::library {
namespace {

using migration_support::build_fixture;
using migration_support::connect;

// Every statement the ladder runs, by its first line.
int remember_statement(unsigned, void* context, void* statement, void*) {
    // sqlite3_sql gives the text as prepared, with parameters unexpanded, so a bound probe shows
    // ?1 instead of the column name.
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    std::string_view text = sql ? sql : "";
    // For blank text the search gives npos, and the minimum with the size then removes everything
    // instead of running past the end.
    text.remove_prefix(std::min(text.find_first_not_of(" \n"), text.size()));
    // The context is the vector that travel registered. Text without a line break is kept whole,
    // since substr accepts npos as a length.
    static_cast<std::vector<std::string>*>(context)->emplace_back(text.substr(0, text.find('\n')));
    return 0;
}

struct Road {
    Result<void> result;
    std::vector<std::string> statements;
};

// The version is handed to the ladder separately from the fixture, so a test can claim a version
// that the file does not have.
Road travel(const std::string& fixture, std::int64_t version) {
    Connection connection = connect(":memory:");
    build_fixture(connection, fixture);
    EXPECT_TRUE(connection.execute("BEGIN IMMEDIATE"));
    Road road;
    // Registered after the fixture and BEGIN, so only statements of the ladder are recorded. The
    // hook keeps a pointer to road.statements, which is why it is removed before road is returned.
    sqlite3_trace_v2(connection.raw(), SQLITE_TRACE_STMT, remember_statement, &road.statements);
    road.result = run_migration_ladder(connection, version);
    sqlite3_trace_v2(connection.raw(), 0, nullptr, nullptr);
    return road;
}

// Only what tells the road: probes, version reads and writes, and the history rows.
std::vector<std::string> road_of(const std::string& fixture, std::int64_t version) {
    Road road = travel(fixture, version);
    EXPECT_TRUE(road.result) << road.result.error().debug_string();
    std::vector<std::string> telling;
    for (const std::string& statement : road.statements) {
        for (std::string_view start : {"SELECT EXISTS", "PRAGMA user_version", "INSERT INTO schema_migrations",
                                       "INSERT OR IGNORE INTO schema_migrations", "CREATE TABLE schema_migrations",
                                       "CREATE TABLE IF NOT EXISTS schema_migrations"}) {
            if (statement.starts_with(start)) telling.push_back(statement);
        }
    }
    return telling;
}

// Has to match the ladder's own SQL character for character, because the roads are compared as
// text.
std::string column_probe(std::string_view table, std::string_view column) {
    return "SELECT EXISTS(SELECT 1 FROM pragma_table_info('" + std::string(table) + "') WHERE name='" +
           std::string(column) + "')";
}

std::string table_probe(std::string_view table) {
    return "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type='table' AND name='" + std::string(table) + "')";
}

std::string inserted(int step) { return "INSERT INTO schema_migrations(version) VALUES (" + std::to_string(step) + ");"; }

// The road of a step whose change the file already holds: make the history table if needed, then
// add the row unless it is there. The CREATE ends at its bracket because only first lines are
// remembered.
std::vector<std::string> recorded(int step) {
    return {"CREATE TABLE IF NOT EXISTS schema_migrations(",
            "INSERT OR IGNORE INTO schema_migrations(version) VALUES (" + std::to_string(step) + ");"};
}

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// From version 13 on, every road below version 25 is the same.
const std::vector<std::string> from_step_14 = {
    column_probe("preferences", "interface_scale"),
    inserted(14),
    "SELECT EXISTS(SELECT 1 FROM schema_migrations WHERE version=15)",
    inserted(15),
};

// Step 21 comes before step 20, and the version jumps from 19 to 25 because the steps between
// write only history rows. Step 23 asks the history instead of a column, since turning five
// confidence levels into three leaves the layout as it was.
const std::vector<std::string> from_step_17 = {
    column_probe("prompts", "confidence"),
    column_probe("prompts", "tier"),
    inserted(17),
    "PRAGMA user_version=17;",
    inserted(18),
    "PRAGMA user_version=18;",
    inserted(19),
    "PRAGMA user_version=19;",
    "PRAGMA user_version",
    column_probe("preferences", "view_mode"),
    inserted(21),
    table_probe("tags"),
    table_probe("prompt_tags"),
    inserted(20),
    column_probe("prompt_alternatives", "confidence"),
    inserted(22),
    "SELECT EXISTS(SELECT 1 FROM schema_migrations WHERE version=23)",
    inserted(23),
    column_probe("preferences", "compact_hover"),
    "INSERT OR IGNORE INTO schema_migrations(version) VALUES (24);",
    column_probe("prompts", "flagged"),
    column_probe("prompts", "confidence"),
    inserted(25),
    "PRAGMA user_version=25;",
};

// Each batch reads the version first, then writes its history row and its new version, so the next
// batch sees the number just written.
const std::vector<std::string> closing_batches = {
    "PRAGMA user_version", inserted(26), "PRAGMA user_version=26;",
    "PRAGMA user_version", inserted(27), "PRAGMA user_version=27;",
    "PRAGMA user_version", inserted(28), "PRAGMA user_version=28;",
};

TEST(MigrationRoad, AVersion8FileRecordsWhatItHasAndMakesTheRestInLadderOrder) {
    // The column name is bound, so probes for different columns leave identical lines: three for
    // prompts and two for preferences in step 9.
    const std::string arrangement_probe_prompts = "SELECT EXISTS(SELECT 1 FROM pragma_table_info('prompts') WHERE name=?1)";
    const std::string arrangement_probe_preferences =
        "SELECT EXISTS(SELECT 1 FROM pragma_table_info('preferences') WHERE name=?1)";
    // Steps 8, 9 and 11 are only recorded because the file already has their changes; 10, 16, 12
    // and 13 are carried out. Step 16 comes straight after 11 here, before 12, while a version 13
    // file reaches it only after 15.
    const std::vector<std::string> expected = joined({
        {column_probe("prompts", "last_copied_at"), column_probe("preferences", "sort_order")},
        recorded(8),
        {arrangement_probe_prompts, arrangement_probe_prompts, arrangement_probe_prompts,
         arrangement_probe_preferences, arrangement_probe_preferences},
        recorded(9),
        {column_probe("preferences", "group_then_by"), inserted(10), table_probe("prompt_alternatives")},
        recorded(11),
        {column_probe("prompt_alternatives", "name"), inserted(16), table_probe("prompt_attachments"), inserted(12),
         column_probe("prompts", "prompt_type"), table_probe("tags"), table_probe("tools"), inserted(13),
         "PRAGMA user_version=13;"},
        from_step_14,
        from_step_17,
        closing_batches,
    });
    EXPECT_EQ(road_of("v8", 8), expected);
}

TEST(MigrationRoad, AVersion7FileMakesTheHistoryTableAtStep8) {
    const std::vector<std::string> road = road_of("v7", 7);
    // Guards the fixed indexes below, which would otherwise read past the end of a short road.
    ASSERT_GE(road.size(), 4U);
    // A plain CREATE TABLE, unlike the IF NOT EXISTS form used when a step is only recorded: this
    // file has no history table yet.
    EXPECT_EQ(road[2], "CREATE TABLE schema_migrations(");
    EXPECT_EQ(road[3], inserted(8));
}

TEST(MigrationRoad, AVersion13FileNamesItsVariationsAfterTheInterfaceSize) {
    const std::vector<std::string> expected = joined({
        from_step_14,
        {column_probe("prompt_alternatives", "name"), inserted(16)},
        from_step_17,
        closing_batches,
    });
    EXPECT_EQ(road_of("v13", 13), expected);
}

TEST(MigrationRoad, FilesFromVersion25OnReadTheirVersionBeforeEachBatch) {
    EXPECT_EQ(road_of("v25", 25), joined({{"PRAGMA user_version"}, closing_batches}));
    // Four reads but one write: a first read, then one for each of the batches 26, 27 and 28. The
    // first two find 27 already reached and write nothing.
    EXPECT_EQ(road_of("v27", 27), (std::vector<std::string>{"PRAGMA user_version", "PRAGMA user_version",
                                                            "PRAGMA user_version", "PRAGMA user_version",
                                                            inserted(28), "PRAGMA user_version=28;"}));
}

TEST(MigrationRoad, ARefusedVersionRunsNoStatementAtAll) {
    // The gaps 9 to 12, 14 to 16 and 20 to 24 are refused just like numbers that are too high or
    // negative. The fixture stays at v27 throughout, so the decision rests on the version passed
    // in.
    for (const std::int64_t version : {9, 10, 11, 12, 14, 15, 16, 20, 21, 22, 23, 24, 29, 2147483647, -1}) {
        SCOPED_TRACE(version);
        const Road road = travel("v27", version);
        ASSERT_FALSE(road.result);
        EXPECT_EQ(road.result.error().to_string(), "This library was created by a newer app. It has not been changed.");
        // Not even a probe or a version read may run, so the refusal has to come before the first
        // statement.
        EXPECT_TRUE(road.statements.empty());
    }
}

}  // namespace
}  // namespace vellum_quills::library
