/*
 * Checks the database that opening a new library creates: its first rows, its exact layout and the
 * behaviour of its constraints. The fixture gives each of its tests a library of its own in a
 * temporary folder, so changes made by one test are not seen by another. The layout test compares
 * what SQLite reports about itself with a written table, and the tests after it run statements to
 * show what those declarations do in practice. The last test needs no library and compares the SQL
 * expression for the current time with the system clock in an in-memory database.
 */
#include "library/schema.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "library/library.h"
#include "library_file_support.h"

namespace vellum_quills::library {
namespace {

using test_support::query_number;
using test_support::query_texts;
using test_support::TemporaryFolder;
using Rows = std::vector<std::string>;

// A new library in a temporary folder, open for the whole test.
struct Schema : ::testing::Test {
    // Declared before the library because members are destroyed in reverse order: the library goes
    // first, while the folder that holds its file still exists.
    TemporaryFolder folder;
    // Empty until SetUp has opened the file, since a Library is obtained here from open, which can
    // fail.
    std::optional<Library> library;

    // A fatal failure here keeps GoogleTest from running the test body, so the tests can use the
    // library without checking that it is there.
    void SetUp() override {
        auto opened = Library::open(folder / "library.sqlite3");
        ASSERT_TRUE(opened) << opened.error().debug_string();
        library = std::move(*opened);
    }
};

TEST_F(Schema, NewLibraryHoldsOnlyTheSeedRows) {
    Connection& connection = library->connection();
    // The version number must equal the last entry of schema_migrations, checked below. A new
    // migration changes both expectations.
    EXPECT_EQ(query_number(connection, "PRAGMA user_version"), 28);
    // json_array packs a whole row into one text and keeps the types apart: numbers stand bare,
    // texts are quoted and a missing value is null. One string comparison then covers all the
    // columns.
    EXPECT_EQ(query_texts(connection, "SELECT json_array(id, name) FROM banks"), Rows{R"([1,"Personal"])"});
    EXPECT_EQ(query_texts(connection, "SELECT json_array(id, name, icon, position) FROM prompt_types ORDER BY id"),
              (Rows{R"([1,"Code","code-2",0])", R"([2,"Video","video",1])", R"([3,"Image","image",2])"}));
    // The one preferences row selects the seeded bank, id 1. Later tests build on this, for
    // instance when deleting that bank is refused.
    EXPECT_EQ(query_texts(connection, "SELECT json_array(id, bank_id, group_by, order_by, theme, interface_scale, "
                                      "view_mode, show_variations) FROM preferences"),
              Rows{R"([1,1,null,"date","light",100,"use",0])"});
    // The inner query sorts the versions before they are joined. The list starts at 8 and has no
    // gaps, so a new library records each of these steps and not just the last one.
    EXPECT_EQ(query_texts(connection, "SELECT group_concat(version) FROM (SELECT version FROM schema_migrations ORDER BY 1)"),
              Rows{"8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28"});
    // These tables must start without rows. Together with the queries above, this accounts for
    // each table of the layout.
    for (const char* table : {"prompts", "tags", "prompt_tags", "blocks", "block_options", "block_choices",
                              "preference_prompt_types", "collapsed_groups", "expanded_prompts"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(query_number(connection, std::string("SELECT count(*) FROM ") + table), 0);
    }

    // Shape of "2026-12-17T12:00:54.123Z": digits everywhere but at the separators.
    const std::string shape = "dddd-dd-ddTdd:dd:dd.dddZ";
    // UNION ALL keeps both stamps even when they are equal, as they may well be for a row just
    // inserted. A plain UNION would merge them.
    for (const auto& stamp : query_texts(connection, "SELECT created_at FROM banks UNION ALL SELECT updated_at FROM banks")) {
        // The length is compared first, so the loop never reads past the end of a shorter stamp.
        // The loop then stops at the first character that does not fit: a "d" in the shape takes a
        // digit, and anything else must match itself, such as the T or the final Z.
        bool matches = stamp.size() == shape.size();
        for (std::size_t i = 0; matches && i < shape.size(); ++i)
            matches = shape[i] == 'd' ? (stamp[i] >= '0' && stamp[i] <= '9') : stamp[i] == shape[i];
        EXPECT_TRUE(matches) << stamp;
    }
}

// Any new table, column, index or foreign key makes this test fail until the expected table lists
// it. The comparisons are on texts, so a changed default or ON DELETE action is noticed too.
TEST_F(Schema, HasExactlyTheTablesIndexesAndConstraintsOfTheCurrentLayout) {
    Connection& connection = library->connection();
    // Each list holds one JSON text per row and must be written in the order its query returns:
    // columns as declared, foreign keys by column name, indexes by their own JSON text. In
    // block_choices, for example, option_id therefore comes before prompt_id among the foreign
    // keys, although the columns are declared the other way round.
    struct Table {
        const char* name;
        Rows columns;       // name, declared type, NOT NULL, default, place in the primary key
        Rows foreign_keys;  // column, table, column, ON DELETE
        Rows indexes;       // name (or "u"/"pk" for those a constraint makes), unique, columns with collation
        Rows checks;        // exact CHECK texts, which SQLite quotes in its constraint messages
    };
    // SQLite reports a default as its SQL text, not as a value, and this is that text as a JSON
    // string. The raw literal needs the delimiter x because the text itself contains a closing
    // parenthesis followed by a quotation mark, which would end a plain raw literal.
    const std::string now = R"x("strftime('%Y-%m-%dT%H:%M:%fZ','now')")x";
    // The tables stand in order of creation, which the name check below relies on. A single
    // INTEGER primary key is the rowid itself and has no index, so those tables list no "pk"
    // entry, while the text key of collapsed_groups does. Where two columns form the key, the last
    // number of each column gives its place, 1 or 2.
    const std::vector<Table> tables = {
        {"schema_migrations", {R"(["version","INTEGER",0,null,1])"}, {}, {}, {}},
        {"banks",
         {R"(["id","INTEGER",0,null,1])", R"(["name","TEXT",1,null,0])", R"(["created_at","TEXT",1,)" + now + ",0]",
          R"(["updated_at","TEXT",1,)" + now + ",0]"},
         {},
         {R"(["u",1,"name NOCASE"])"},
         {"CHECK(length(trim(name)) > 0)"}},
        {"prompt_types",
         {R"(["id","INTEGER",0,null,1])", R"(["name","TEXT",1,null,0])", R"(["icon","TEXT",1,null,0])",
          R"(["position","INTEGER",1,null,0])"},
         {},
         {R"(["u",1,"name NOCASE"])", R"(["u",1,"position BINARY"])"},
         {"CHECK(length(trim(name)) > 0)", "CHECK(length(trim(icon)) > 0)", "CHECK(position >= 0)"}},
        {"prompts",
         {R"(["id","INTEGER",0,null,1])", R"(["bank_id","INTEGER",1,null,0])", R"(["name","TEXT",1,"''",0])",
          R"(["text","TEXT",1,null,0])", R"(["last_copied_at","INTEGER",0,null,0])",
          R"(["flagged","INTEGER",1,"0",0])", R"(["prompt_type_id","INTEGER",0,null,0])",
          R"(["copy_count","INTEGER",1,"0",0])", R"(["created_at","TEXT",1,)" + now + ",0]",
          R"(["updated_at","TEXT",1,)" + now + ",0]"},
         {R"(["bank_id","banks","id","NO ACTION"])", R"(["prompt_type_id","prompt_types","id","NO ACTION"])"},
         {R"(["prompts_bank",0,"bank_id BINARY"])", R"(["prompts_last_copied",0,"last_copied_at BINARY"])",
          R"(["prompts_type",0,"prompt_type_id BINARY"])"},
         {"CHECK(length(text) > 0)", "CHECK(flagged IN (0,1))", "CHECK(copy_count >= 0)"}},
        {"tags",
         {R"(["id","INTEGER",0,null,1])", R"(["name","TEXT",1,null,0])"},
         {},
         {R"(["u",1,"name NOCASE"])"},
         {"CHECK(length(trim(name)) > 0)"}},
        {"prompt_tags",
         {R"(["prompt_id","INTEGER",1,null,1])", R"(["tag_id","INTEGER",1,null,2])"},
         {R"(["prompt_id","prompts","id","CASCADE"])", R"(["tag_id","tags","id","CASCADE"])"},
         {R"(["pk",1,"prompt_id BINARY,tag_id BINARY"])", R"(["prompt_tags_tag",0,"tag_id BINARY"])"},
         {}},
        {"blocks",
         {R"(["id","INTEGER",0,null,1])", R"(["prompt_id","INTEGER",0,null,0])", R"(["key","TEXT",1,null,0])",
          R"(["mode","TEXT",1,null,0])"},
         {R"(["prompt_id","prompts","id","CASCADE"])"},
         {R"(["blocks_key",1,"<expression> BINARY,<expression> BINARY"])"},
         {"CHECK(length(trim(key)) BETWEEN 1 AND 40)", "CHECK(mode IN ('one','many','fixed'))"}},
        {"block_options",
         {R"(["id","INTEGER",0,null,1])", R"(["block_id","INTEGER",1,null,0])", R"(["position","INTEGER",1,null,0])",
          R"(["name","TEXT",1,"''",0])", R"(["text","TEXT",1,null,0])", R"(["flagged","INTEGER",1,"0",0])"},
         {R"(["block_id","blocks","id","CASCADE"])"},
         {R"(["u",1,"block_id BINARY,position BINARY"])"},
         {"CHECK(position >= 0)", "CHECK(length(text) > 0)", "CHECK(flagged IN (0,1))", "UNIQUE(block_id, position)"}},
        {"block_choices",
         {R"(["prompt_id","INTEGER",1,null,1])", R"(["option_id","INTEGER",1,null,2])"},
         {R"(["option_id","block_options","id","CASCADE"])", R"(["prompt_id","prompts","id","CASCADE"])"},
         {R"(["block_choices_option",0,"option_id BINARY"])", R"(["pk",1,"prompt_id BINARY,option_id BINARY"])"},
         {}},
        {"preferences",
         {R"(["id","INTEGER",0,null,1])", R"(["bank_id","INTEGER",0,null,0])", R"(["group_by","TEXT",0,null,0])",
          R"(["order_by","TEXT",1,"'date'",0])", R"(["theme","TEXT",1,"'light'",0])",
          R"(["interface_scale","INTEGER",1,"100",0])", R"(["view_mode","TEXT",1,"'use'",0])",
          R"(["show_variations","INTEGER",1,"0",0])"},
         {R"(["bank_id","banks","id","NO ACTION"])"},
         {},
         {"CHECK(id=1)", "CHECK(group_by IS NULL OR group_by='type')",
          "CHECK(order_by IN ('date','recent','usage','name'))", "CHECK(theme IN ('light','dark'))",
          "CHECK(interface_scale IN (80,90,100,110,120))", "CHECK(view_mode IN ('use','manage'))",
          "CHECK(show_variations IN (0,1))"}},
        {"preference_prompt_types",
         {R"(["prompt_type_id","INTEGER",0,null,1])"},
         {R"(["prompt_type_id","prompt_types","id","CASCADE"])"},
         {},
         {}},
        {"collapsed_groups",
         {R"(["group_key","TEXT",0,null,1])"},
         {},
         {R"(["pk",1,"group_key BINARY"])"},
         {"CHECK(length(group_key) > 0)"}},
        {"expanded_prompts",
         {R"(["prompt_id","INTEGER",0,null,1])"},
         {R"(["prompt_id","prompts","id","CASCADE"])"},
         {},
         {}},
    };

    Rows table_names;
    for (const auto& table : tables) table_names.emplace_back(table.name);
    // Sorting by rowid gives the order in which the tables were created. Tables that SQLite adds
    // itself would be listed as well, such as sqlite_sequence for an AUTOINCREMENT column, so that
    // keyword cannot slip in unnoticed.
    EXPECT_EQ(query_texts(connection, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid"), table_names);
    EXPECT_EQ(query_number(connection, "SELECT count(*) FROM sqlite_master WHERE type IN ('trigger','view')"), 0);
    EXPECT_EQ(query_texts(connection, "SELECT sql FROM sqlite_master WHERE name='blocks_key'"),
              Rows{"CREATE UNIQUE INDEX blocks_key ON blocks(IFNULL(prompt_id, 0), lower(trim(key)))"});

    for (const auto& table : tables) {
        SCOPED_TRACE(table.name);
        const std::string quoted = std::string("'") + table.name + "'";
        // The word notnull is an SQL keyword, so the column of that name must be in double quotes,
        // as must from, table and to in the next query. Sorting by cid keeps the order of
        // declaration.
        EXPECT_EQ(query_texts(connection, "SELECT json_array(name, type, \"notnull\", dflt_value, pk) "
                                          "FROM pragma_table_info(" + quoted + ") ORDER BY cid"),
                  table.columns);
        EXPECT_EQ(query_texts(connection, "SELECT json_array(\"from\", \"table\", \"to\", on_delete) "
                                          "FROM pragma_foreign_key_list(" + quoted + ") ORDER BY \"from\""),
                  table.foreign_keys);
        // An index made by CREATE INDEX has origin c and is listed by name. Those that constraints
        // create have automatic names, so their origin, u or pk, is used instead. Rows with key=1
        // are the indexed columns; without that condition the rowid that SQLite appends to an
        // index would appear as well. An expression has no column name and becomes <expression>.
        EXPECT_EQ(query_texts(connection,
                              "SELECT json_array(CASE origin WHEN 'c' THEN name ELSE origin END, \"unique\", "
                              "(SELECT group_concat(coalesce(x.name, '<expression>') || ' ' || x.coll, ',') "
                              "FROM pragma_index_xinfo(list.name) x WHERE x.key=1)) "
                              "FROM pragma_index_list(" + quoted + ") list ORDER BY 1"),
                  table.indexes);
        const auto sql = query_texts(connection, "SELECT sql FROM sqlite_master WHERE name=" + quoted);
        ASSERT_EQ(sql.size(), 1u);
        // Searching backwards from position 0 can only match at the very start, so this tests for
        // a prefix without scanning the whole statement.
        EXPECT_EQ(sql[0].rfind(std::string("CREATE TABLE ") + table.name + "(", 0), 0u) << sql[0];
        for (const auto& check : table.checks) EXPECT_NE(sql[0].find(check), std::string::npos) << check;
    }
}

// Runs one statement per row against the seeded library and compares the message. Rows with an
// empty error matter as much as the others: they show where the layout deliberately or by SQLite's
// rules lets something through, such as gaps between option positions.
TEST_F(Schema, ConstraintsRefuseWhatTheLayoutForbids) {
    Connection& connection = library->connection();
    struct Row {
        const char* name;
        std::string arrange;    // statements that succeed
        std::string statement;  // the statement under test
        std::string error;      // SQLite's message, or empty when the statement is accepted
    };
    // Shared start for rows that need a prompt. The id is fixed at 1 so the blocks inserted after
    // it can refer to it, and it relies on the seeded bank 1.
    const std::string prompt = "INSERT INTO prompts(id,bank_id,text) VALUES (1,1,'Hello');";
    const std::string check = "CHECK constraint failed: ";
    // For an index on expressions SQLite names the index in the message, whereas for plain columns
    // it names the table and columns, as in banks.name.
    const std::string unique_key = "UNIQUE constraint failed: index 'blocks_key'";
    // SQLite does not say which key failed, so each such row must break just one reference.
    // Foreign keys are enforced only on a connection where they are switched on, so these rows
    // also show that an opened library has done so.
    const std::string foreign_key = "FOREIGN KEY constraint failed";
    // Each row is meant to break one rule only, which depends on the seed: prompt types hold
    // positions 0 to 2, so 'code' at position 3 can fail on its name alone, and 'Audio' at
    // position 0 on its position alone. NOCASE folds only ASCII letters, so Ärger and ärger both
    // fit. SQLite's printf('%.41c','k') repeats the letter 41 times, one more than the limit of
    // 40.
    const std::vector<Row> rows = {
        {"bank names differing in ASCII case", "INSERT INTO banks(name) VALUES ('Work');",
         "INSERT INTO banks(name) VALUES ('work')", "UNIQUE constraint failed: banks.name"},
        {"bank names differing in non-ASCII case", "INSERT INTO banks(name) VALUES ('Ärger');",
         "INSERT INTO banks(name) VALUES ('ärger')", ""},
        {"bank name of three spaces", "", "INSERT INTO banks(name) VALUES ('   ')", check + "length(trim(name)) > 0"},
        {"bank name of a tab passes the space-only trim", "", "INSERT INTO banks(name) VALUES (char(9))", ""},
        {"tag names differing in case", "INSERT INTO tags(name) VALUES ('Draft');",
         "INSERT INTO tags(name) VALUES ('DRAFT')", "UNIQUE constraint failed: tags.name"},
        {"prompt type names differing in case", "", "INSERT INTO prompt_types(name,icon,position) VALUES ('code','music',3)",
         "UNIQUE constraint failed: prompt_types.name"},
        {"prompt type position taken", "", "INSERT INTO prompt_types(name,icon,position) VALUES ('Audio','music',0)",
         "UNIQUE constraint failed: prompt_types.position"},
        {"blank prompt type icon", "", "INSERT INTO prompt_types(name,icon,position) VALUES ('Audio',' ',3)",
         check + "length(trim(icon)) > 0"},
        {"empty prompt text", "", "INSERT INTO prompts(bank_id,text) VALUES (1,'')", check + "length(text) > 0"},
        {"prompt flag of 2", "", "INSERT INTO prompts(bank_id,text,flagged) VALUES (1,'x',2)", check + "flagged IN (0,1)"},
        {"negative copy count", "", "INSERT INTO prompts(bank_id,text,copy_count) VALUES (1,'x',-1)",
         check + "copy_count >= 0"},
        {"prompt in a missing bank", "", "INSERT INTO prompts(bank_id,text) VALUES (7,'x')", foreign_key},
        {"prompt of a missing type", "", "INSERT INTO prompts(bank_id,text,prompt_type_id) VALUES (1,'x',9)", foreign_key},
        {"own block with a shared block's key", prompt + "INSERT INTO blocks(prompt_id,key,mode) VALUES (NULL,'Tone','one');",
         "INSERT INTO blocks(prompt_id,key,mode) VALUES (1,'tone','one')", ""},
        {"same key in two prompts", prompt + "INSERT INTO prompts(id,bank_id,text) VALUES (2,1,'Hi');"
                                             "INSERT INTO blocks(prompt_id,key,mode) VALUES (1,'Tone','one');",
         "INSERT INTO blocks(prompt_id,key,mode) VALUES (2,'Tone','one')", ""},
        {"shared keys differing in case and spaces", "INSERT INTO blocks(prompt_id,key,mode) VALUES (NULL,'Tone','one');",
         "INSERT INTO blocks(prompt_id,key,mode) VALUES (NULL,' tone ','many')", unique_key},
        {"one prompt's keys differing in case", prompt + "INSERT INTO blocks(prompt_id,key,mode) VALUES (1,'Tone','one');",
         "INSERT INTO blocks(prompt_id,key,mode) VALUES (1,'TONE','fixed')", unique_key},
        {"block key of 41 characters", "", "INSERT INTO blocks(key,mode) VALUES (printf('%.41c','k'),'one')",
         check + "length(trim(key)) BETWEEN 1 AND 40"},
        {"block key of spaces", "", "INSERT INTO blocks(key,mode) VALUES ('  ','one')",
         check + "length(trim(key)) BETWEEN 1 AND 40"},
        {"unknown block mode", "", "INSERT INTO blocks(key,mode) VALUES ('tone','some')",
         check + "mode IN ('one','many','fixed')"},
        {"two options at one position",
         "INSERT INTO blocks(id,key,mode) VALUES (1,'tone','one');"
         "INSERT INTO block_options(block_id,position,text) VALUES (1,0,'calm');",
         "INSERT INTO block_options(block_id,position,text) VALUES (1,0,'brisk')",
         "UNIQUE constraint failed: block_options.block_id, block_options.position"},
        {"options at positions with a gap",
         "INSERT INTO blocks(id,key,mode) VALUES (1,'tone','one');"
         "INSERT INTO block_options(block_id,position,text) VALUES (1,0,'calm');",
         "INSERT INTO block_options(block_id,position,text) VALUES (1,5,'brisk')", ""},
        {"empty option text", "INSERT INTO blocks(id,key,mode) VALUES (1,'tone','one');",
         "INSERT INTO block_options(block_id,position,text) VALUES (1,0,'')", check + "length(text) > 0"},
        {"negative option position", "INSERT INTO blocks(id,key,mode) VALUES (1,'tone','one');",
         "INSERT INTO block_options(block_id,position,text) VALUES (1,-1,'calm')", check + "position >= 0"},
        {"deleting a bank that holds prompts",
         "INSERT INTO banks(id,name) VALUES (2,'Work'); INSERT INTO prompts(bank_id,text) VALUES (2,'x');",
         "DELETE FROM banks WHERE id=2", foreign_key},
        {"deleting the selected bank", "", "DELETE FROM banks WHERE id=1", foreign_key},
        {"deleting an unused, unselected bank", "INSERT INTO banks(id,name) VALUES (2,'Work');",
         "DELETE FROM banks WHERE id=2", ""},
        {"second preferences row", "", "INSERT INTO preferences(id) VALUES (2)", check + "id=1"},
        {"unknown grouping", "", "UPDATE preferences SET group_by='bank'", check + "group_by IS NULL OR group_by='type'"},
        {"unknown sort order", "", "UPDATE preferences SET order_by='size'",
         check + "order_by IN ('date','recent','usage','name')"},
        {"unknown theme", "", "UPDATE preferences SET theme='blue'", check + "theme IN ('light','dark')"},
        {"interface size between the steps", "", "UPDATE preferences SET interface_scale=95",
         check + "interface_scale IN (80,90,100,110,120)"},
        {"unknown view", "", "UPDATE preferences SET view_mode='edit'", check + "view_mode IN ('use','manage')"},
        {"variations flag of 2", "", "UPDATE preferences SET show_variations=2", check + "show_variations IN (0,1)"},
        {"empty collapsed group key", "", "INSERT INTO collapsed_groups(group_key) VALUES ('')",
         check + "length(group_key) > 0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row runs in a transaction that is rolled back, so it starts from the seed rows
        // whatever came before. Failing to begin or roll back ends the test, since later rows
        // would then see leftovers.
        ASSERT_TRUE(connection.execute("BEGIN"));
        // Many rows arrange nothing, so an empty text must count as success. The error is read
        // only when the check fails, because GoogleTest evaluates the streamed message just in
        // that case.
        auto arranged = connection.execute(row.arrange);
        EXPECT_TRUE(arranged) << arranged.error().debug_string();
        // A refused constraint undoes this statement alone and leaves the transaction open, which
        // is why the rollback can still succeed. The foreign keys have to be checked at the end of
        // the statement: a deferred one would complain only at a commit, which never comes here.
        auto result = connection.execute(row.statement);
        // Success becomes an empty text, so one comparison catches a wrong message, an unexpected
        // refusal and an unexpected acceptance.
        EXPECT_EQ(result ? std::string() : result.error().to_string(), row.error);
        ASSERT_TRUE(connection.execute("ROLLBACK"));
    }
}

TEST_F(Schema, DeletingAPromptOrOptionTakesTheRowsThatDependOnIt) {
    Connection& connection = library->connection();
    // Prompt 1 owns the block tone with options 1 and 2, while style has no prompt and is shared
    // by both prompts through option 3. The choices (1,3) and (2,3) point at the same shared
    // option, so the test can tell whether deleting one prompt disturbs the other.
    ASSERT_TRUE(connection.execute(R"sql(
        INSERT INTO prompts(id,bank_id,text) VALUES (1,1,'{{tone}} {{style}}'), (2,1,'{{style}}');
        INSERT INTO tags(id,name) VALUES (1,'Draft');
        INSERT INTO prompt_tags VALUES (1,1), (2,1);
        INSERT INTO blocks(id,prompt_id,key,mode) VALUES (1,1,'tone','one'), (2,NULL,'style','many');
        INSERT INTO block_options(id,block_id,position,text) VALUES (1,1,0,'calm'), (2,1,1,'brisk'), (3,2,0,'terse');
        INSERT INTO block_choices VALUES (1,1), (1,3), (2,3);
        INSERT INTO expanded_prompts VALUES (1), (2);
        INSERT INTO preference_prompt_types VALUES (2);
    )sql"));

    // The deletion spreads over two routes. Block 1 goes with its prompt, then options 1 and 2
    // with the block, while choices (1,1) and (1,3) go through their prompt_id. What remains is
    // everything of prompt 2 and the shared block, whose prompt_id is NULL and so matches no
    // deleted prompt.
    ASSERT_TRUE(connection.execute("DELETE FROM prompts WHERE id=1"));
    EXPECT_EQ(query_texts(connection, "SELECT json_array(prompt_id, tag_id) FROM prompt_tags"), Rows{"[2,1]"});
    EXPECT_EQ(query_texts(connection, "SELECT name FROM tags"), Rows{"Draft"});  // pruning is the store's job
    EXPECT_EQ(query_texts(connection, "SELECT key FROM blocks"), Rows{"style"});
    EXPECT_EQ(query_texts(connection, "SELECT text FROM block_options"), Rows{"terse"});
    EXPECT_EQ(query_texts(connection, "SELECT json_array(prompt_id, option_id) FROM block_choices"), Rows{"[2,3]"});
    EXPECT_EQ(query_texts(connection, "SELECT prompt_id FROM expanded_prompts"), Rows{"2"});

    // The last choice, (2,3), now goes by way of its option instead of its prompt. Prompt 2 itself
    // is still there.
    ASSERT_TRUE(connection.execute("DELETE FROM block_options WHERE id=3"));
    EXPECT_EQ(query_number(connection, "SELECT count(*) FROM block_choices"), 0);

    // This succeeds only because no prompt has type 2: the reference from prompts has no cascade
    // and would refuse the deletion. The preference entry does cascade and disappears with the
    // type.
    ASSERT_TRUE(connection.execute("DELETE FROM prompt_types WHERE id=2"));
    EXPECT_EQ(query_number(connection, "SELECT count(*) FROM preference_prompt_types"), 0);
}

TEST(CurrentTimeExpression, IsTheClockInWholeMicroseconds) {
    auto connection = Connection::open(":memory:", 0x6);
    ASSERT_TRUE(connection) << connection.error().debug_string();
    // Microseconds since the Unix epoch, the same scale as the SQL expression, so the two can be
    // compared directly.
    const auto micros = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const std::string expression(now_microseconds_sql);

    // The clock is read on both sides of the query, so the stored time must lie between the two
    // readings, however slow the query is.
    const auto before = micros();
    // SQLite gives 'now' one value for the whole row, so the expression and the milliseconds
    // describe the same instant and no tick can fall between them. The milliseconds come from
    // whole seconds times 1000 plus the digits after the point: '%f' gives 07.123, and from its
    // fourth character that is 123.
    const auto rows = query_texts(*connection, "SELECT json_array(typeof(" + expression + "), " + expression +
                                                   ", CAST(strftime('%s','now') AS INTEGER)*1000 + "
                                                   "CAST(substr(strftime('%f','now'),4) AS INTEGER))");
    const auto after = micros();
    ASSERT_EQ(rows.size(), 1u);

    long long value = 0;
    long long milliseconds = 0;
    // The word integer is part of the pattern, so a floating-point result stops the scan before
    // the first number and the count is not 2.
    ASSERT_EQ(std::sscanf(rows[0].c_str(), "[\"integer\",%lld,%lld]", &value, &milliseconds), 2) << rows[0];
    // Millisecond resolution scaled to microseconds; the division by 1000.0 may cost the last unit.
    EXPECT_LE(std::llabs(value - milliseconds * 1000), 1) << rows[0];
    // The SQL time moves in steps of a millisecond, so it can lag behind the first reading by
    // almost 1000 microseconds. The same margin is allowed at the upper end.
    EXPECT_GE(value, before - 1000);
    EXPECT_LE(value, after + 1000);

    // Where SQLite knows 'subsec' the expression must store exactly what it would.
    const auto subsec = query_texts(*connection, "SELECT json_array(CAST(unixepoch('subsec')*1000000 AS INTEGER), "
                                                  "CAST(strftime('%s','now') AS INTEGER)*1000 + "
                                                  "CAST(substr(strftime('%f','now'),4) AS INTEGER), " + expression + ")");
    ASSERT_EQ(subsec.size(), 1u);
    // A first value of null means this SQLite does not know the modifier, so there is nothing to
    // compare with and the check is passed over.
    if (subsec[0].rfind("[null,", 0) != 0) {
        long long native = 0;
        long long ours = 0;
        ASSERT_EQ(std::sscanf(subsec[0].c_str(), "[%lld,%lld,%lld]", &native, &milliseconds, &ours), 3);
        // No tolerance here, unlike above: both values are made from the same instant in one row,
        // so even the last unit has to agree.
        EXPECT_EQ(ours, native);
    }
}

}  // namespace
}  // namespace vellum_quills::library
