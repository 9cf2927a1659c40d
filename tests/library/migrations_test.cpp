// Library files of every accepted older version, opened through Library::open: the layout they end
// with, the data they keep, and the files that are refused and must stay exactly as they were.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "library/library.h"
#include "library/migrations.h"
#include "library/snapshot.h"
#include "library_file_support.h"
#include "migration_support.h"

namespace vellum_quills::library {
namespace {

using migration_support::build_fixture_file;
using migration_support::connect;
using migration_support::rows;
using migration_support::schema_lines;
using test_support::file_bytes;
using test_support::TemporaryFolder;

const std::vector<std::string> accepted_fixtures = {"v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8",
                                                    "v13", "v17", "v18", "v19", "v25", "v26", "v27"};

const std::vector<std::string> all_steps = {"8",  "9",  "10", "11", "12", "13", "14", "15", "16", "17", "18",
                                            "19", "20", "21", "22", "23", "24", "25", "26", "27", "28"};

class MigrationLadder : public ::testing::Test {
protected:
    // Upgrades a copy of fixture `name` (changed by `tweak`) and returns a connection to the result.
    Connection upgrade(const std::string& name, const std::string& tweak = "") {
        const auto path = folder_ / (name + "-" + std::to_string(++files_) + ".sqlite3");
        build_fixture_file(path, name, tweak);
        auto library = Library::open(path);
        EXPECT_TRUE(library) << name << ": " << library.error().debug_string();
        return connect(path.string());
    }

    std::vector<std::string> new_library_schema() {
        const auto path = folder_ / "new.sqlite3";
        EXPECT_TRUE(Library::open(path));
        Connection connection = connect(path.string());
        return schema_lines(connection, "prompts");
    }

    TemporaryFolder folder_;
    int files_ = 0;
};

TEST_F(MigrationLadder, EveryAcceptedVersionEndsWithTheLayoutOfANewLibrary) {
    const std::vector<std::string> expected = new_library_schema();
    ASSERT_FALSE(expected.empty());
    for (const std::string& name : accepted_fixtures) {
        SCOPED_TRACE(name);
        Connection connection = upgrade(name);
        EXPECT_EQ(schema_lines(connection, "prompts"), expected);
        EXPECT_EQ(rows(connection, "PRAGMA user_version"), std::vector<std::string>{"28"});
        EXPECT_EQ(rows(connection, "SELECT version FROM schema_migrations ORDER BY version"), all_steps);
        EXPECT_EQ(rows(connection, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
        EXPECT_TRUE(rows(connection, "PRAGMA foreign_key_check").empty());
    }
}

struct Check {
    std::string sql;
    std::vector<std::string> rows;
};

struct UpgradeCase {
    std::string name;
    std::string fixture;
    std::string tweak;
    std::vector<Check> checks;
};

const std::string prompts_sql =
    "SELECT id, bank_id, name, text, last_copied_at, flagged, prompt_type_id, copy_count, created_at, updated_at "
    "FROM prompts ORDER BY id";
const std::string preferences_sql =
    "SELECT bank_id, group_by, order_by, theme, interface_scale, view_mode, show_variations FROM preferences";
const std::string type_filter_sql = "SELECT prompt_type_id FROM preference_prompt_types ORDER BY prompt_type_id";
const std::string tags_sql = "SELECT id, name FROM tags ORDER BY id";
const std::string tag_links_sql = "SELECT prompt_id, tag_id FROM prompt_tags ORDER BY prompt_id, tag_id";
const std::string blocks_sql = "SELECT prompt_id, key, mode FROM blocks ORDER BY id";
const std::string options_sql =
    "SELECT b.prompt_id, o.position, o.name, o.text, o.flagged FROM block_options o JOIN blocks b ON b.id = o.block_id "
    "ORDER BY b.prompt_id, o.position";
const std::string choices_sql =
    "SELECT c.prompt_id, o.position FROM block_choices c JOIN block_options o ON o.id = c.option_id "
    "ORDER BY c.prompt_id";
const std::string view_state_sql =
    "SELECT (SELECT group_concat(group_key) FROM collapsed_groups), (SELECT group_concat(prompt_id) FROM "
    "expanded_prompts)";

const Check fixed_types{"SELECT id, name, icon, position FROM prompt_types ORDER BY id",
                        {"1|Code|code-2|0", "2|Video|video|1", "3|Image|image|2"}};
const Check no_tags{tags_sql, {}};
const Check no_blocks{blocks_sql, {}};

TEST_F(MigrationLadder, DataCarriesOverToTheNewLayout) {
    const std::vector<UpgradeCase> cases = {
        {"version 1: banks and prompts stay, notes and groups go",
         "v1",
         "",
         {{"SELECT id, name, created_at, updated_at FROM banks ORDER BY id",
           {"1|Personal|2024-01-02T03:04:05.000Z|2024-01-02T03:04:05.000Z",
            "2|Work|2024-01-03T03:04:05.000Z|2024-01-04T03:04:05.000Z"}},
          {prompts_sql,
           {"1|1|Summary|Summarise this text.|NULL|0|NULL|0|2024-02-01T10:00:00.000Z|2024-02-02T10:00:00.000Z",
            "2|2|Review|Review the diff.|NULL|0|NULL|0|2024-02-03T10:00:00.000Z|2024-02-04T10:00:00.000Z",
            "3|1|Loose|No group at all.|NULL|0|NULL|0|2024-02-05T10:00:00.000Z|2024-02-06T10:00:00.000Z"}},
          {preferences_sql, {"2|NULL|date|light|100|use|0"}},
          fixed_types,
          no_tags,
          {tag_links_sql, {}},
          {type_filter_sql, {}},
          no_blocks}},
        {"version 2: tags are given up with the fixed prompt types",
         "v2",
         "",
         {{prompts_sql,
           {"1|1|Draft|Write a first draft.|NULL|0|NULL|0|2024-02-01T10:00:00.000Z|2024-02-02T10:00:00.000Z",
            "2|1|Edit|Tighten this paragraph.|NULL|0|NULL|0|2024-02-03T10:00:00.000Z|2024-02-04T10:00:00.000Z"}},
          {preferences_sql, {"1|NULL|date|light|100|use|0"}},
          no_tags}},
        {"version 3: the theme stays",
         "v3",
         "",
         {{preferences_sql, {"NULL|NULL|date|dark|100|use|0"}}, no_tags}},
        {"version 4: an empty prompt name stays empty",
         "v4",
         "",
         {{prompts_sql,
           {"1|1||A prompt without a name.|NULL|0|NULL|0|2024-02-01T10:00:00.000Z|2024-02-02T10:00:00.000Z"}},
          {preferences_sql, {"1|NULL|date|dark|100|use|0"}}}},
        {"version 5: the update-check switch goes",
         "v5",
         "",
         {{preferences_sql, {"1|NULL|date|dark|100|use|0"}}}},
        {"version 6", "v6", "", {{preferences_sql, {"1|NULL|date|dark|100|use|0"}}}},
        {"version 7: tools and the selected tool are given up",
         "v7",
         "",
         {{prompts_sql,
           {"1|1|Draft|Write a first draft.|NULL|0|NULL|0|2024-02-01T10:00:00.000Z|2024-02-02T10:00:00.000Z",
            "2|1||Untitled text.|NULL|0|NULL|0|2024-02-03T10:00:00.000Z|2024-02-04T10:00:00.000Z"}},
          {preferences_sql, {"1|NULL|date|dark|100|use|0"}},
          fixed_types,
          no_tags}},
        {"version 8: copy order and usage stay, variations become a block",
         "v8",
         "",
         {{prompts_sql,
           {"1|1|Greeting|{{variant}}|1700000000000000|0|NULL|3|2024-02-01T10:00:00.000Z|2024-02-02T10:00:00.000Z",
            "2|1|Plain|Nothing to vary.|NULL|0|NULL|0|2024-02-03T10:00:00.000Z|2024-02-04T10:00:00.000Z"}},
          {preferences_sql, {"1|NULL|usage|light|100|use|0"}},
          {blocks_sql, {"1|variant|one"}},
          {options_sql, {"1|0|Original|Say hello.|0", "1|1||Say hi.|0", "1|2||Wave.|0"}},
          {choices_sql, {"1|0"}},
          no_tags}},
        {"version 13: old type names become type ids, the selected type the filter",
         "v13",
         "",
         {{prompts_sql,
           {"1|1|Clip|Cut a short clip.|1700000000000000|0|2|2|2024-02-01T10:00:00.000Z|2024-02-02T10:00:00.000Z",
            "2|1|Header|{{variant}}|NULL|0|1|0|2024-02-03T10:00:00.000Z|2024-02-04T10:00:00.000Z"}},
          {preferences_sql, {"1|NULL|name|dark|100|use|0"}},
          {type_filter_sql, {"3"}},
          {options_sql, {"2|0|Original|Use British spelling.|0", "2|1||Use American spelling.|0"}},
          {choices_sql, {"2|0"}},
          fixed_types}},
        {"version 13: steps below 14 are neither run nor recorded",
         "v13",
         "DELETE FROM schema_migrations WHERE version < 13;",
         {{"SELECT group_concat(version) FROM (SELECT version FROM schema_migrations ORDER BY version)",
           {"13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28"}}}},
        {"version 17: grouping by type and the interface size stay",
         "v17",
         "",
         {{prompts_sql,
           {"1|1|Snippet|Explain this function.|1700000000000000|0|1|5|2024-02-01T10:00:00.000Z|2024-02-02T10:00:00.000Z",
            "2|1|Scene|{{variant}}|NULL|0|NULL|0|2024-02-03T10:00:00.000Z|2024-02-04T10:00:00.000Z"}},
          {preferences_sql, {"1|type|recent|light|120|use|0"}},
          {type_filter_sql, {"1"}},
          {options_sql, {"2|0|Original|Describe the scene.|0", "2|1|Sound|Describe the sound.|0"}}}},
        {"version 18: grouping by placement ends, the selected type becomes the filter",
         "v18",
         "",
         {{prompts_sql,
           {"1|1|Thumbnail|Draw a thumbnail.|1700000000000000|0|3|1|2024-02-01T10:00:00.000Z|2024-02-02T10:00:00.000Z"}},
          {preferences_sql, {"1|NULL|usage|dark|90|use|0"}},
          {type_filter_sql, {"2"}}}},
        {"version 19: named variations become options after the original, grouping by confidence ends",
         "v19",
         "",
         {{prompts_sql,
           {"1|2|Tone|{{variant}}|1700000000000000|0|1|4|2024-02-01T10:00:00.000Z|2024-02-02T10:00:00.000Z",
            "2|1||Describe the picture.|NULL|0|NULL|0|2024-02-03T10:00:00.000Z|2024-02-04T10:00:00.000Z"}},
          {preferences_sql, {"2|NULL|recent|dark|110|use|0"}},
          {type_filter_sql, {"1"}},
          {blocks_sql, {"1|variant|one"}},
          {options_sql, {"1|0|Original|Answer politely.|0", "1|1|A|Answer briefly.|0", "1|2|B|Answer in detail.|0"}},
          {choices_sql, {"1|0"}},
          no_tags}},
        {"version 19 with the view mode already there keeps it",
         "v19",
         "ALTER TABLE preferences ADD COLUMN view_mode TEXT NOT NULL DEFAULT 'use' "
         "CHECK(view_mode IN ('use','manage')); UPDATE preferences SET view_mode='manage';",
         {{preferences_sql, {"2|NULL|recent|dark|110|manage|0"}}}},
        {"version 19 with tags already there keeps the carried ones and drops the rest",
         "v19",
         "CREATE TABLE tags(id INTEGER PRIMARY KEY, name TEXT NOT NULL COLLATE NOCASE UNIQUE "
         "CHECK(length(trim(name)) > 0)); CREATE TABLE prompt_tags(prompt_id INTEGER NOT NULL REFERENCES prompts(id) "
         "ON DELETE CASCADE, tag_id INTEGER NOT NULL REFERENCES tags(id) ON DELETE CASCADE, "
         "PRIMARY KEY(prompt_id, tag_id)); CREATE INDEX prompt_tags_tag ON prompt_tags(tag_id); "
         "INSERT INTO tags VALUES (1, 'Kept'), (2, 'Orphan'); INSERT INTO prompt_tags VALUES (2, 1);",
         {{tags_sql, {"1|Kept"}}, {tag_links_sql, {"2|1"}}}},
        {"version 25: tags, flags and the view stay; notes, placement grouping and the compact icon go",
         "v25",
         "",
         {{prompts_sql,
           {"1|1|Intro|{{variant}}|1700000000000000|1|2|7|2024-02-01T10:00:00.000Z|2024-02-02T10:00:00.000Z",
            "2|1|Body|Explain the idea.|1700000000000001|0|NULL|1|2024-02-03T10:00:00.000Z|2024-02-04T10:00:00.000Z"}},
          {tags_sql, {"1|Writing", "2|Video"}},
          {tag_links_sql, {"1|1", "1|2", "2|1"}},
          {preferences_sql, {"NULL|NULL|name|dark|80|manage|0"}},
          {type_filter_sql, {"2", "3"}},
          {options_sql, {"1|0|Original|Open with a question.|0", "1|1|Fact|Open with a fact.|1"}},
          {view_state_sql, {"NULL|NULL"}}}},
        {"version 26: collapsed groups, expanded prompts and gaps between variations stay",
         "v26",
         "",
         {{preferences_sql, {"1|type|usage|light|110|use|1"}},
          {view_state_sql, {"type:2|1"}},
          {options_sql,
           {"1|0|Original|Open with a question.|0", "1|1|Fact|Open with a fact.|1", "1|4||Open with a joke.|0"}},
          {choices_sql, {"1|0"}},
          {tag_links_sql, {"1|1", "2|1"}}}},
        {"version 27",
         "v27",
         "",
         {{preferences_sql, {"1|type|usage|light|110|use|1"}},
          {view_state_sql, {"type:2|1"}},
          {blocks_sql, {"1|variant|one"}},
          {choices_sql, {"1|0"}}}},
    };
    for (const UpgradeCase& row : cases) {
        SCOPED_TRACE(row.name);
        Connection connection = upgrade(row.fixture, row.tweak);
        for (const Check& check : row.checks) EXPECT_EQ(rows(connection, check.sql), check.rows) << check.sql;
    }
}

// The promise of the last step: copying a prompt yields what it yielded before the upgrade.
TEST_F(MigrationLadder, UpgradedFilesReadWithEveryPromptComposingToItsFormerText) {
    for (const std::string& name : accepted_fixtures) {
        SCOPED_TRACE(name);
        const auto path = folder_ / (name + "-read.sqlite3");
        build_fixture_file(path, name);
        std::map<std::int64_t, std::string> former;
        {
            Connection connection = connect(path.string());
            for (const std::string& row : rows(connection, "SELECT id || '|' || text FROM prompts")) {
                const std::size_t bar = row.find('|');
                former[std::stoll(row.substr(0, bar))] = row.substr(bar + 1);
            }
        }
        auto library = Library::open(path);
        ASSERT_TRUE(library) << library.error().debug_string();
        auto filtered = library->read();
        ASSERT_TRUE(filtered) << filtered.error().debug_string();

        ASSERT_TRUE(library->connection().execute("BEGIN"));
        auto everything = snapshot(library->connection(), false);
        ASSERT_TRUE(library->connection().execute("COMMIT"));
        ASSERT_TRUE(everything) << everything.error().debug_string();
        ASSERT_EQ(everything->prompts.size(), former.size());
        for (const Prompt& prompt : everything->prompts) {
            EXPECT_EQ(prompt.composed, former[prompt.id]) << "prompt " << prompt.id;
        }
        EXPECT_TRUE(everything->shared_blocks.empty());
        EXPECT_EQ(everything->prompt_types.size(), 3U);
    }
}

TEST_F(MigrationLadder, UpgradedVariationsReadAsAChosenVariantBlock) {
    const auto path = folder_ / "v19.sqlite3";
    build_fixture_file(path, "v19");
    auto library = Library::open(path);
    ASSERT_TRUE(library) << library.error().debug_string();
    auto read = library->read();
    ASSERT_TRUE(read) << read.error().debug_string();

    // The stored view selects bank 2 and type 1, which holds prompt 1 alone.
    ASSERT_EQ(read->prompts.size(), 1U);
    const Prompt& prompt = read->prompts.front();
    EXPECT_EQ(prompt.text, "{{variant}}");
    EXPECT_EQ(prompt.composed, "Answer politely.");
    ASSERT_EQ(prompt.blocks.size(), 1U);
    const Block& block = prompt.blocks.front();
    EXPECT_EQ(block.key, "variant");
    EXPECT_EQ(block.mode, BlockMode::one);
    ASSERT_EQ(block.options.size(), 3U);
    std::vector<std::string> names;
    for (const BlockOption& option : block.options) names.push_back(option.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Original", "A", "B"}));
    EXPECT_EQ(prompt.chosen_option_ids, std::vector<std::int64_t>{*block.options.front().id});
    EXPECT_EQ(read->preferences.bank_id, 2);
    EXPECT_EQ(read->preferences.prompt_type_ids, std::vector<std::int64_t>{1});
    EXPECT_FALSE(read->preferences.group_by.has_value());
}

struct RefusalCase {
    std::string name;
    std::string fixture;
    std::string tweak;
    std::string error;
};

constexpr const char* newer_app = "This library was created by a newer app. It has not been changed.";

TEST_F(MigrationLadder, RefusedAndFailedUpgradesLeaveTheFileByteForByte) {
    const std::vector<RefusalCase> cases = {
        {"version 9", "v27", "PRAGMA user_version=9;", newer_app},
        {"version 12", "v27", "PRAGMA user_version=12;", newer_app},
        {"version 14", "v27", "PRAGMA user_version=14;", newer_app},
        {"version 16", "v27", "PRAGMA user_version=16;", newer_app},
        {"version 20", "v19", "PRAGMA user_version=20;", newer_app},
        {"version 24", "v19", "PRAGMA user_version=24;", newer_app},
        {"version 29", "v27", "PRAGMA user_version=29;", newer_app},
        {"version -1", "v27", "PRAGMA user_version=-1;", newer_app},
        {"copy order without its sort order", "v7", "ALTER TABLE prompts ADD COLUMN last_copied_at INTEGER;",
         "This library has an incomplete copy-order migration. It has not been changed."},
        {"sort order without the copy order", "v7",
         "ALTER TABLE preferences ADD COLUMN sort_order TEXT NOT NULL DEFAULT 'date';",
         "This library has an incomplete copy-order migration. It has not been changed."},
        {"tier and usage count without the other arrangement columns", "v8",
         "ALTER TABLE prompts DROP COLUMN placement; ALTER TABLE preferences DROP COLUMN group_then_by; "
         "ALTER TABLE preferences DROP COLUMN group_by; ALTER TABLE preferences DROP COLUMN order_by;",
         "This library has an incomplete arrangement migration. It has not been changed."},
        {"tags without tools", "v8", "DROP TABLE prompt_tools; DROP TABLE tools;",
         "This library has an incomplete prompt-type migration. It has not been changed."},
        {"prompt types beside tags and tools", "v8",
         "ALTER TABLE prompts ADD COLUMN prompt_type TEXT;",
         "This library has an incomplete prompt-type migration. It has not been changed."},
        {"neither tier nor confidence", "v13", "ALTER TABLE prompts DROP COLUMN tier;",
         "This library has an incomplete confidence migration. It has not been changed."},
        {"tier beside confidence", "v13", "ALTER TABLE prompts ADD COLUMN confidence INTEGER;",
         "This library has an incomplete confidence migration. It has not been changed."},
        {"tags without their links", "v19", "CREATE TABLE tags(id INTEGER PRIMARY KEY, name TEXT);",
         "This library has an incomplete tag migration. It has not been changed."},
        {"tag links without tags", "v19", "CREATE TABLE prompt_tags(prompt_id INTEGER, tag_id INTEGER);",
         "This library has an incomplete tag migration. It has not been changed."},
        {"flag beside confidence", "v19", "ALTER TABLE prompts ADD COLUMN flagged INTEGER NOT NULL DEFAULT 0;",
         "This library has an incomplete flag migration. It has not been changed."},
        // Step 23 would fail on the missing column first, unless it is recorded.
        {"neither flag nor confidence", "v19",
         "ALTER TABLE prompts DROP COLUMN confidence; INSERT INTO schema_migrations VALUES (23);",
         "This library has an incomplete flag migration. It has not been changed."},
        {"history table before step 8 made it", "v7", "CREATE TABLE schema_migrations(version INTEGER PRIMARY KEY);",
         "table schema_migrations already exists"},
        {"left-over work table at step 13", "v8", "CREATE TABLE preferences_new(id INTEGER);",
         "table preferences_new already exists"},
        {"left-over work table at step 15", "v13", "CREATE TABLE preferences_new(id INTEGER);",
         "table preferences_new already exists"},
        {"left-over work table at step 17", "v13",
         "CREATE TABLE preferences_new(id INTEGER); INSERT INTO schema_migrations VALUES (15);",
         "table preferences_new already exists"},
        {"prompt types before batch 18", "v17", "CREATE TABLE prompt_types(id INTEGER PRIMARY KEY);",
         "table prompt_types already exists"},
        {"step 21 recorded while its column is missing", "v19", "INSERT INTO schema_migrations VALUES (21);",
         "UNIQUE constraint failed: schema_migrations.version"},
        {"attachments missing at batch 26", "v25", "DROP TABLE prompt_attachments;",
         "no such table: prompt_attachments"},
        {"blocks already there at batch 28", "v27", "CREATE TABLE blocks(id INTEGER PRIMARY KEY);",
         "table blocks already exists"},
    };
    for (const RefusalCase& row : cases) {
        SCOPED_TRACE(row.name);
        const auto path = folder_ / "refused.sqlite3";
        std::filesystem::remove(path);
        build_fixture_file(path, row.fixture, row.tweak);
        const auto before = file_bytes(path);
        ASSERT_TRUE(before.has_value());

        auto library = Library::open(path);
        ASSERT_FALSE(library);
        EXPECT_EQ(library.error().to_string(), row.error);
        EXPECT_EQ(file_bytes(path), before);
    }
}

TEST_F(MigrationLadder, ACurrentFileOpensWithoutAnyChange) {
    const auto path = folder_ / "current.sqlite3";
    ASSERT_TRUE(Library::open(path));
    const auto before = file_bytes(path);
    ASSERT_TRUE(Library::open(path));
    EXPECT_EQ(file_bytes(path), before);
}

}  // namespace
}  // namespace vellum_quills::library
