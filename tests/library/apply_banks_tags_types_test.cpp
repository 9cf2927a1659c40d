/*
 * Runs bank, tag, prompt type and selection changes through library().apply against a real SQLite
 * file and checks both the answer and what is stored. A parameterised table covers refusals, each
 * of which must leave the file byte for byte as it was. The named tests cover accepted changes:
 * they arrange rows with plain SQL, apply one change or several, then read the tables back. The
 * last group makes a step after the change or a lock fail, to show that apply never leaves a
 * transaction open or half a change behind.
 */
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "library/change_fixture.h"

namespace vellum_quills::library::change_test {
namespace {

// Extended codes carry the primary code in their low byte: 2067 is 8 * 256 + 19 and 787 is 3 * 256
// + 19, where 19 is the general constraint error. busy is itself a primary code, so the tests that
// use it mask the extended code first.
constexpr int unique_failed = 2067;       // SQLITE_CONSTRAINT_UNIQUE
constexpr int foreign_key_failed = 787;   // SQLITE_CONSTRAINT_FOREIGNKEY
constexpr int busy = 5;                   // SQLITE_BUSY

// Banks Personal (1) and Work (2); tags Urgent (1) and Later (2), each on a prompt; type Video
// selected as the filter.
constexpr std::string_view refusal_state = R"sql(
INSERT INTO banks(id,name) VALUES (2,'Work');
INSERT INTO prompts(id,bank_id,text) VALUES (1,1,'First'), (2,2,'Second');
INSERT INTO tags(id,name) VALUES (1,'Urgent'), (2,'Later');
INSERT INTO prompt_tags(prompt_id,tag_id) VALUES (1,1), (2,2);
INSERT INTO preference_prompt_types(prompt_type_id) VALUES (2);
)sql";

// Adds seven types at positions 3 to 9. With the three that are there from the start, at positions
// 0 to 2, this makes the full ten, with ids 1 to 10.
constexpr std::string_view ten_types = R"sql(
INSERT INTO prompt_types(name,icon,position) VALUES ('T4','music',3), ('T5','music',4), ('T6','music',5),
  ('T7','music',6), ('T8','music',7), ('T9','music',8), ('T10','music',9);
)sql";

// One change that must be refused, with the whole text of its error. arrange is extra SQL, run
// after refusal_state, for a row that needs more than the common state.
struct Refusal {
    const char* name;
    Change change;
    std::string_view message;
    int extended_code = 0;  // 0 for the store's own sentences
    std::string_view arrange = {};
};

// Several rows break two rules at once to fix which one is reported: the limit of ten before name
// and icon, a taken name before an unknown icon or a missing tag. The list of eleven types also
// names ids that do not exist in this state, yet the limit answers and not the foreign key. Taken
// bank names surface as SQLite's own constraint error, whereas taken tag and type names get a
// sentence and code 0. Names are trimmed and compared without case; icons must match exactly.
const Refusal refusals[] = {
    {"blank bank name", changes::CreateBank{" \t\u3000 "}, "Enter a name."},
    {"bank name taken in other case", changes::CreateBank{"work"}, "UNIQUE constraint failed: banks.name", unique_failed},
    {"rename bank to blank", changes::RenameBank{2, "\t\n"}, "Enter a name."},
    {"rename bank to another's name", changes::RenameBank{2, " PERSONAL "}, "UNIQUE constraint failed: banks.name",
     unique_failed},
    {"rename missing bank", changes::RenameBank{99, "New"}, missing_row_text},
    {"delete missing bank", changes::DeleteBank{99}, missing_row_text},
    {"rename tag to another's name in other case", changes::RenameTag{1, "later"}, "A tag with that name already exists."},
    {"taken tag name reported before the missing tag", changes::RenameTag{99, "LATER"},
     "A tag with that name already exists."},
    {"rename missing tag", changes::RenameTag{99, "Fresh"}, missing_row_text},
    {"rename tag to blank", changes::RenameTag{1, " "}, "Enter a name."},
    {"delete missing tag", changes::DeleteTag{99}, missing_row_text},
    {"select missing bank", changes::SelectBank{99}, "FOREIGN KEY constraint failed", foreign_key_failed},
    {"eleven distinct types", changes::SelectPromptTypes{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1}},
     "Choose up to 10 prompt types."},
    {"select missing type", changes::SelectPromptTypes{{1, 99}}, "FOREIGN KEY constraint failed", foreign_key_failed},
    {"eleventh type, limit before name and icon", changes::CreatePromptType{"", "nope"},
     "You can create up to 10 prompt types.", 0, ten_types},
    {"type name taken in other case", changes::CreatePromptType{" code ", "video"},
     "A prompt type with that name already exists."},
    {"blank type name", changes::CreatePromptType{"\u00a0", "video"}, "Enter a name."},
    {"icon in other case", changes::CreatePromptType{"Film", "Video"}, "Choose an icon from the prompt type picker."},
    {"icon with a space", changes::CreatePromptType{"Film", " video"}, "Choose an icon from the prompt type picker."},
    {"type name before icon", changes::CreatePromptType{"Code", "nope"}, "A prompt type with that name already exists."},
    {"update to another type's name", changes::UpdatePromptType{1, "IMAGE", "code-2"},
     "A prompt type with that name already exists."},
    {"update missing type", changes::UpdatePromptType{99, "Free", "code-2"}, missing_row_text},
    {"update with unknown icon", changes::UpdatePromptType{1, "Code", "code"},
     "Choose an icon from the prompt type picker."},
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// Refusal. Without it a failing row would be printed as raw bytes.
void PrintTo(const Refusal& row, std::ostream* out) { *out << row.name; }

class RefusedChange : public ChangeFixture, public ::testing::WithParamInterface<Refusal> {};

// Every refusal has to hold four things: the exact message, the code, no open transaction and an
// unchanged file.
TEST_P(RefusedChange, AnswersItsErrorAndLeavesTheFileAsItWas) {
    const Refusal& row = GetParam();
    execute(refusal_state);
    if (!row.arrange.empty()) execute(row.arrange);
    // Taken after both pieces of set-up SQL, so that only apply can account for a difference.
    const std::string before = file_bytes();

    auto changed = library().apply(row.change, true);

    ASSERT_FALSE(changed) << "the change was accepted";
    EXPECT_EQ(changed.error().to_string(), row.message);
    EXPECT_EQ(changed.error().extended_code(), row.extended_code);
    EXPECT_FALSE(connection().in_transaction());
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both copies of the database file
    // on a mismatch.
    EXPECT_TRUE(file_bytes() == before) << "the library file changed";
}

INSTANTIATE_TEST_SUITE_P(BanksTagsTypes, RefusedChange, ::testing::ValuesIn(refusals),
                         [](const ::testing::TestParamInfo<Refusal>& param_info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "rename bank to another's name" becomes
                             // "rename_bank_to_another_s_name". Two rows that differ in
                             // punctuation alone would collide. The cast matters because isalnum
                             // is undefined for negative char values.
                             std::string name = param_info.param.name;
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                             return name;
                         });

using ApplyBanks = ChangeFixture;

// A NULL bank_id means that all banks are selected. With true as the second argument the selection
// moves to the new bank, and both the stored preference and the returned library must show it.
TEST_F(ApplyBanks, CreateStoresTheTrimmedNameAndFollowsOnlyFromThePage) {
    execute("UPDATE preferences SET bank_id=NULL");
    auto changed = library().apply(changes::CreateBank{"  Work  "}, true);
    ASSERT_TRUE(changed) << changed.error().debug_string();
    const std::int64_t work = integer("SELECT id FROM banks WHERE name='Work'");
    EXPECT_EQ(integer("SELECT bank_id FROM preferences"), work) << "all banks selected gives way to the new bank";
    EXPECT_EQ(changed->library.preferences.bank_id, work);
    EXPECT_FALSE(changed->prompt_id);

    // The answer is filtered by the new selection: the new bank has no prompt yet.
    add_prompt("In Personal");
    changed = library().apply(changes::CreateBank{"Home"}, true);
    ASSERT_TRUE(changed) << changed.error().debug_string();
    EXPECT_TRUE(changed->library.prompts.empty());

    // With false the bank is created just the same, but the selection stays on bank 1.
    execute("UPDATE preferences SET bank_id=1");
    changed = library().apply(changes::CreateBank{"Quiet"}, false);
    ASSERT_TRUE(changed) << changed.error().debug_string();
    EXPECT_EQ(integer("SELECT bank_id FROM preferences"), 1);
    EXPECT_EQ(texts("SELECT name FROM banks ORDER BY id"), (std::vector<std::string>{"Personal", "Work", "Home", "Quiet"}));
}

// Setting the time far back makes the update visible however fast the test runs. The new name
// differs from the old one in case only, so the unique rule must not count the bank's own row
// against it.
TEST_F(ApplyBanks, RenameToItsOwnNameInOtherCaseSucceedsAndTouchesTheBank) {
    execute("UPDATE banks SET updated_at='2000-01-01T00:00:00.000Z'");
    auto changed = library().apply(changes::RenameBank{1, "PERSONAL\t"}, true);
    ASSERT_TRUE(changed) << changed.error().debug_string();
    EXPECT_EQ(text("SELECT name FROM banks WHERE id=1"), "PERSONAL");
    EXPECT_NE(text("SELECT updated_at FROM banks WHERE id=1"), long_ago);
}

// The selection moves to the first remaining bank in name order, not to the one that follows the
// deleted name: with zeta, Alpha and Sel, deleting Sel selects Alpha (2), although zeta would come
// next. A selection that was not the deleted bank stays, and so does NULL.
TEST_F(ApplyBanks, DeletingMovesTheSelectionOnlyWhenItWasTheDeletedBank) {
    struct Row {
        const char* name;
        std::string_view banks;  // inserted after every bank is removed
        const char* selected;
        std::int64_t deleted;
        const char* expected;
    };
    // Without NOCASE ordering "Work" would sort before "personal".
    const Row rows[] = {
        {"selected bank, next by name without case", "(1,'personal'),(2,'Work'),(3,'Old')", "3", 3, "1"},
        {"selected bank, name order rather than id", "(1,'zeta'),(2,'Alpha'),(3,'Sel')", "3", 3, "2"},
        {"last bank leaves all banks selected", "(1,'Only')", "1", 1, "NULL"},
        {"another bank", "(1,'Keep'),(2,'Drop')", "1", 2, "1"},
        {"all banks selected", "(1,'Keep'),(2,'Drop')", "NULL", 2, "NULL"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts without banks. The selection is cleared first because
        // preferences.bank_id is checked against banks by a foreign key, and for the same reason
        // it is set again only after the new banks are in.
        execute("UPDATE preferences SET bank_id=NULL; DELETE FROM prompts; DELETE FROM banks;");
        execute(std::string("INSERT INTO banks(id,name) VALUES ") + std::string(row.banks));
        execute(std::string("UPDATE preferences SET bank_id=") + row.selected);
        auto changed = library().apply(changes::DeleteBank{row.deleted}, true);
        ASSERT_TRUE(changed) << changed.error().debug_string();
        EXPECT_EQ(text("SELECT bank_id FROM preferences"), row.expected);
    }
}

// The leaving prompt has a block of its own and a choice in a shared one, the staying prompt only
// a choice in the shared one. Deleting the bank must take the first block with its options and
// both of the leaving prompt's choices, but nothing that the staying prompt still uses.
TEST_F(ApplyBanks, DeletingRemovesThePromptsWithEverythingOfTheirsAndUnusedTags) {
    execute("INSERT INTO banks(id,name) VALUES (2,'Work')");
    const std::int64_t leaving = add_prompt("{{tone}} {{style}}", 2);
    const std::int64_t staying = add_prompt("{{style}}", 1);
    const std::int64_t own = add_block(leaving, "tone", "one", {"calm", "warm"});
    const std::int64_t shared = add_block(std::nullopt, "style", "many", {"terse", "plain"});
    choose(leaving, option_id(own, 0));
    choose(leaving, option_id(shared, 0));
    choose(staying, option_id(shared, 1));
    // The literal ids rely on the two add_prompt calls above being the first in the file: 1 is the
    // leaving prompt and 2 the staying one.
    execute(R"sql(
        INSERT INTO tags(id,name) VALUES (1,'only-leaving'), (2,'both');
        INSERT INTO prompt_tags(prompt_id,tag_id) VALUES (1,1), (1,2), (2,2);
        INSERT INTO expanded_prompts(prompt_id) VALUES (1);
    )sql");

    auto changed = library().apply(changes::DeleteBank{2}, true);
    ASSERT_TRUE(changed) << changed.error().debug_string();

    EXPECT_EQ(texts("SELECT id FROM prompts"), (std::vector<std::string>{std::to_string(staying)}));
    EXPECT_EQ(texts("SELECT id FROM blocks"), (std::vector<std::string>{std::to_string(shared)}));
    // Four options were stored, two for each block. Only the two of the shared block may be left.
    EXPECT_EQ(integer("SELECT COUNT(*) FROM block_options"), 2) << "the shared block keeps its options";
    EXPECT_EQ(texts("SELECT prompt_id FROM block_choices"), (std::vector<std::string>{std::to_string(staying)}));
    // "only-leaving" has no prompt any more and goes, while "both" is still held by prompt 2.
    EXPECT_EQ(texts("SELECT name FROM tags"), (std::vector<std::string>{"both"}));
    EXPECT_EQ(integer("SELECT COUNT(*) FROM expanded_prompts"), 0);
    EXPECT_EQ(texts("SELECT name FROM sqlite_schema WHERE tbl_name='blocks' AND type='index'"),
              (std::vector<std::string>{"blocks_key"}))
        << "the deletion's own index is gone";
}

using ApplyTags = ChangeFixture;

// A tag may take its own name in another case, because its own row does not count as a clash.
// Deleting it removes the link to the prompt but leaves the prompt's updated_at alone, and the
// unused "orphan" stays, unlike after the deletion of a bank.
TEST_F(ApplyTags, RenameAndDelete) {
    const std::int64_t prompt = add_prompt("Tagged");
    execute("UPDATE prompts SET updated_at='2000-01-01T00:00:00.000Z'");
    execute(R"sql(
        INSERT INTO tags(id,name) VALUES (1,'draft'), (2,'orphan');
        INSERT INTO prompt_tags(prompt_id,tag_id) VALUES (1,1);
    )sql");

    auto renamed = library().apply(changes::RenameTag{1, " DRAFT "}, true);
    ASSERT_TRUE(renamed) << renamed.error().debug_string();
    EXPECT_EQ(text("SELECT name FROM tags WHERE id=1"), "DRAFT");

    auto deleted = library().apply(changes::DeleteTag{1}, true);
    ASSERT_TRUE(deleted) << deleted.error().debug_string();
    EXPECT_EQ(integer("SELECT COUNT(*) FROM prompt_tags"), 0);
    EXPECT_EQ(text("SELECT updated_at FROM prompts WHERE id=" + std::to_string(prompt)), long_ago);
    EXPECT_EQ(texts("SELECT name FROM tags"), (std::vector<std::string>{"orphan"})) << "deleting a tag prunes nothing";
}

using ApplySelections = ChangeFixture;

// The answer's prompts follow the selection just made, so choosing Work returns its one prompt.
// std::nullopt selects all banks and is stored as NULL.
TEST_F(ApplySelections, SelectBankAndAllBanks) {
    execute("INSERT INTO banks(id,name) VALUES (2,'Work')");
    add_prompt("In Work", 2);
    auto changed = library().apply(changes::SelectBank{2}, true);
    ASSERT_TRUE(changed) << changed.error().debug_string();
    EXPECT_EQ(changed->library.prompts.size(), 1u);

    changed = library().apply(changes::SelectBank{std::nullopt}, true);
    ASSERT_TRUE(changed) << changed.error().debug_string();
    EXPECT_EQ(text("SELECT bank_id FROM preferences"), "NULL");
    EXPECT_FALSE(changed->library.preferences.bank_id);
}

// Repeats are dropped before the limit of ten is applied: twelve ids with 1 and 10 given twice are
// ten distinct ones and pass. The rows share one database, so each list must also replace the one
// before it, and the empty list has ten rows to clear.
TEST_F(ApplySelections, PromptTypeFilterIsSortedWithoutRepeats) {
    execute(ten_types);
    struct Row {
        const char* name;
        std::vector<std::int64_t> ids;
        std::vector<std::string> stored;
    };
    const Row rows[] = {
        {"sorted, repeats dropped", {3, 1, 3, 2}, {"1", "2", "3"}},
        {"twelve ids, ten distinct", {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 1, 10}, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {"empty list clears the filter", {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto changed = library().apply(changes::SelectPromptTypes{row.ids}, true);
        ASSERT_TRUE(changed) << changed.error().debug_string();
        EXPECT_EQ(texts("SELECT prompt_type_id FROM preference_prompt_types ORDER BY prompt_type_id"), row.stored);
    }
}

using ApplyPromptTypes = ChangeFixture;

// Six added types and the three from the start make nine, so this is the last that fits. It takes
// position 9, after the highest so far, 8.
TEST_F(ApplyPromptTypes, CreateTakesTheNextPosition) {
    execute("INSERT INTO prompt_types(name,icon,position) VALUES ('T4','music',3), ('T5','music',4), "
            "('T6','music',5), ('T7','music',6), ('T8','music',7), ('T9','music',8)");
    auto changed = library().apply(changes::CreatePromptType{" Film ", "video"}, true);
    ASSERT_TRUE(changed) << changed.error().debug_string();
    // Newest id first, so that the single text read belongs to the type just created.
    EXPECT_EQ(text("SELECT name||' '||icon||' '||position FROM prompt_types ORDER BY id DESC"), "Film video 9");
    ASSERT_EQ(changed->library.prompt_types.size(), 10u);
    EXPECT_EQ(changed->library.prompt_types.back().name, "Film");
}

// Positions are now 0, 1 and 3. The new type goes after the highest one, to 4, and the gap at 2 is
// not filled.
TEST_F(ApplyPromptTypes, CreateFindsAFreePositionWhenPositionsHaveGaps) {
    // A count of 3 would collide with the type at position 3 and fail on the unique position.
    execute("UPDATE prompt_types SET position=3 WHERE id=3");
    auto changed = library().apply(changes::CreatePromptType{"Film", "video"}, true);
    ASSERT_TRUE(changed) << changed.error().debug_string();
    EXPECT_EQ(text("SELECT position FROM prompt_types WHERE name='Film'"), "4");
}

// Video keeps position 1 while its name changes case and its icon is replaced. The trailing space
// is trimmed before the name is compared and stored.
TEST_F(ApplyPromptTypes, UpdateKeepsPositionAndMayChangeCaseOfItsOwnName) {
    auto changed = library().apply(changes::UpdatePromptType{2, "VIDEO ", "camera"}, true);
    ASSERT_TRUE(changed) << changed.error().debug_string();
    EXPECT_EQ(text("SELECT name||' '||icon||' '||position FROM prompt_types WHERE id=2"), "VIDEO camera 1");
}

// The frame itself: failures after BEGIN are rolled back whole.
using ApplyFrame = ChangeFixture;

// apply reads the library back before it commits, so a stored value that cannot be read fails the
// change after the bank row has been written. The rollback must then remove that row again.
TEST_F(ApplyFrame, AFailingSnapshotUndoesTheChange) {
    // The table's own check would reject 85, so checks are off for this one statement and on again
    // before apply runs.
    execute("PRAGMA ignore_check_constraints=ON; UPDATE preferences SET interface_scale=85; "
            "PRAGMA ignore_check_constraints=OFF;");
    const std::string before = file_bytes();
    auto changed = library().apply(changes::CreateBank{"Work"}, true);
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error().to_string(), "The stored interface scale preference is invalid.");
    EXPECT_FALSE(connection().in_transaction());
    EXPECT_TRUE(file_bytes() == before);
}

// BEGIN IMMEDIATE takes the write lock at once, so the other connection blocks apply without
// having changed anything.
TEST_F(ApplyFrame, BusyWhileAnotherConnectionWrites) {
    auto other = Connection::open(path().string(), 0x2);
    ASSERT_TRUE(other) << other.error().debug_string();
    ASSERT_TRUE(other->execute("BEGIN IMMEDIATE"));

    auto changed = library().apply(changes::CreateBank{"Work"}, true);
    ASSERT_FALSE(changed);
    // The mask leaves the primary code, so a more specific form of busy, such as 5 + 2 * 256 =
    // 517, passes as well.
    EXPECT_EQ(changed.error().extended_code() & 0xff, busy);
    EXPECT_FALSE(connection().in_transaction());

    ASSERT_TRUE(other->execute("ROLLBACK"));
    EXPECT_EQ(integer("SELECT COUNT(*) FROM banks"), 1);
}

TEST_F(ApplyFrame, AFailedCommitIsRolledBack) {
    // A reader's shared lock keeps the commit from writing the file.
    auto other = Connection::open(path().string(), 0x2);
    ASSERT_TRUE(other) << other.error().debug_string();
    // A plain BEGIN takes no lock yet. The SELECT that follows takes the shared lock, and the open
    // transaction holds it until the COMMIT below.
    ASSERT_TRUE(other->execute("BEGIN"));
    ASSERT_TRUE(query_integer(*other, "SELECT COUNT(*) FROM banks"));

    auto changed = library().apply(changes::CreateBank{"Work"}, true);
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error().extended_code() & 0xff, busy);
    // The change itself went through and only its commit failed, which leaves a SQLite transaction
    // open unless it is rolled back explicitly.
    EXPECT_FALSE(connection().in_transaction());

    ASSERT_TRUE(other->execute("COMMIT"));
    EXPECT_EQ(integer("SELECT COUNT(*) FROM banks"), 1);
    // The same connection must be usable once the reader is gone. A leftover transaction would
    // make this second attempt fail at its own BEGIN.
    auto retried = library().apply(changes::CreateBank{"Work"}, true);
    EXPECT_TRUE(retried) << retried.error().debug_string();
}

}  // namespace
}  // namespace vellum_quills::library::change_test
