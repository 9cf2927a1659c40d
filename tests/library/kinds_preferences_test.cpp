/*
 * Applies preference, copy, choice and shared-block changes to a fresh library and checks the
 * stored rows with SQL, and the returned snapshot where the answer matters. Accepted changes go
 * through `applied`, which records a failure and returns an empty answer instead of ending the
 * test, so sizes are asserted before elements are used. Refused ones go through `expect_refused`,
 * which compares the message and also the bytes of the file, so a refusal may leave no partial
 * write. Direct SQL plays the part of another writer or an older file. Steps within a test build
 * on the rows left by earlier ones.
 */
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "library/kinds_fixture.h"

namespace vellum_quills::library {
namespace {

using KindsPreferences = KindsFixture;

// The rows share one library and run in order, so several undo what an earlier one stored: light
// after dark, NULL after "type", 0 after 1. A change that wrote nothing would then leave the older
// value behind and fail. The arrangement is checked in two columns, with and without grouping.
TEST_F(KindsPreferences, StoresEachPreferenceAsItsName) {
    struct Row {
        const char* name;
        Change change;
        const char* column;
        const char* stored;
    };
    const Row rows[] = {
        {"dark theme", changes::SetTheme{Theme::dark}, "theme", "dark"},
        {"light theme again", changes::SetTheme{Theme::light}, "theme", "light"},
        {"largest size", changes::SetInterfaceScale{120}, "interface_scale", "120"},
        {"smallest size", changes::SetInterfaceScale{80}, "interface_scale", "80"},
        {"manage view", changes::SetViewMode{ViewMode::manage}, "view_mode", "manage"},
        {"grouped by type", changes::SetArrangement{GroupField::type, SortOrder::recent}, "group_by", "type"},
        {"order set with grouping", changes::SetArrangement{GroupField::type, SortOrder::usage}, "order_by", "usage"},
        {"no grouping", changes::SetArrangement{std::nullopt, SortOrder::name}, "group_by", "NULL"},
        {"order set without grouping", changes::SetArrangement{std::nullopt, SortOrder::date}, "order_by", "date"},
        {"variations shown", changes::SetShowVariations{true}, "show_variations", "1"},
        {"variations hidden", changes::SetShowVariations{false}, "show_variations", "0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto changed = applied(row.change);
        // Only a change that concerns a prompt has an id to answer.
        EXPECT_FALSE(changed.prompt_id);
        // A column name can't be bound as an SQL parameter, so it is joined into the text. The
        // preferences are a single row with id 1, and numbers are compared as text.
        EXPECT_EQ(text(std::string("SELECT ") + row.column + " FROM preferences WHERE id=1"), row.stored);
    }
}

TEST_F(KindsPreferences, AnswerShowsTheNewPreferences) {
    auto changed = applied(changes::SetArrangement{GroupField::type, SortOrder::recent});
    EXPECT_EQ(changed.library.preferences.group_by, GroupField::type);
    EXPECT_EQ(changed.library.preferences.order_by, SortOrder::recent);

    // The ordering stays the same, so only the grouping can account for the difference; an absent
    // grouping must clear the old one, not keep it.
    changed = applied(changes::SetArrangement{std::nullopt, SortOrder::recent});
    EXPECT_FALSE(changed.library.preferences.group_by);

    // Setting a value it already has is no error.
    changed = applied(changes::SetTheme{Theme::light});
    EXPECT_EQ(changed.library.preferences.theme, Theme::light);
}

TEST_F(KindsPreferences, RefusesInterfaceSizesThePageDoesNotOffer) {
    // A valid size stored first gives the refusals something to leave alone; the last check
    // expects 110 again.
    applied(changes::SetInterfaceScale{110});
    // 85 lies in the range but between two steps, 79 and 121 lie just outside it, and 70 and 130
    // are whole steps outside it, so neither the range check nor the step check is enough alone.
    // The two extremes of the type must be refused in the same way as the rest.
    const std::int64_t refused[] = {85, 79, 121, 130, 70, 0, -10, 200, std::numeric_limits<std::int64_t>::min(),
                                    std::numeric_limits<std::int64_t>::max()};
    for (auto scale : refused) {
        SCOPED_TRACE(scale);
        expect_refused(changes::SetInterfaceScale{scale}, "Choose an interface size from 80% to 120% in 10% steps.");
    }
    EXPECT_EQ(integer("SELECT interface_scale FROM preferences"), 110);
}

// Only the empty key is refused. A single blank is a key of its own, so keys are not trimmed
// before they are checked or stored.
TEST_F(KindsPreferences, CollapsesAndExpandsGroupsByTheirExactKey) {
    expect_refused(changes::SetGroupCollapsed{"", true}, "A group needs a key.");

    applied(changes::SetGroupCollapsed{" ", true});
    applied(changes::SetGroupCollapsed{"type:1", true});
    // Collapsing twice must neither fail nor add a second row.
    applied(changes::SetGroupCollapsed{"type:1", true});
    EXPECT_EQ(texts("SELECT group_key FROM collapsed_groups ORDER BY group_key"),
              (std::vector<std::string>{" ", "type:1"}));

    applied(changes::SetGroupCollapsed{"type:1", false});
    // Expanding a group with no stored row is no error, and it must not touch the other keys.
    applied(changes::SetGroupCollapsed{"never collapsed", false});
    EXPECT_EQ(texts("SELECT group_key FROM collapsed_groups"), (std::vector<std::string>{" "}));
}

TEST_F(KindsPreferences, ExpandsPromptsThatExist) {
    auto prompt = add_prompt("Hello");
    applied(changes::SetPromptExpanded{prompt, true});
    applied(changes::SetPromptExpanded{prompt, true});
    EXPECT_EQ(integers("SELECT prompt_id FROM expanded_prompts"), (std::vector<std::int64_t>{prompt}));

    // The refusal comes from the database's foreign key, so the message is SQLite's own and not
    // the usual one for a missing row.
    expect_refused(changes::SetPromptExpanded{prompt + 100, true}, foreign_key_failed);
    // Collapsing the same unknown prompt is accepted, because it has no row to insert and so
    // nothing for the foreign key to check.
    applied(changes::SetPromptExpanded{prompt + 100, false});

    applied(changes::SetPromptExpanded{prompt, false});
    EXPECT_EQ(integer("SELECT COUNT(*) FROM expanded_prompts"), 0);
}

TEST_F(KindsPreferences, RecordCopyCountsAndStampsTheCurrentTime) {
    auto prompt = add_prompt("Hello");
    // An old edit time makes any new stamp visible: copying must count and stamp the copy without
    // making the prompt look edited.
    execute("UPDATE prompts SET updated_at='2000-01-01T00:00:00.000Z'");
    const auto before = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();

    applied(changes::RecordCopy{prompt});
    applied(changes::RecordCopy{prompt});

    const auto after = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_EQ(integer("SELECT copy_count FROM prompts"), 2);
    EXPECT_EQ(text("SELECT updated_at FROM prompts"), long_ago);
    // Microseconds of the wall clock, at millisecond resolution.
    const auto stamped = integer("SELECT last_copied_at FROM prompts");
    // The clock is read in whole milliseconds, so a stamp can lie up to 999 microseconds before
    // `before`: a time ending in 700 microseconds may be stored as ending in 000.
    EXPECT_GE(stamped, before - 1000);
    // The slack above leaves room for the single microseconds added when two stamps would
    // otherwise be equal.
    EXPECT_LE(stamped, after + 1000);

    expect_refused(changes::RecordCopy{prompt + 100}, missing_row);
}

// Libraries from older versions hold prompts that were never stamped; SQLite's MAX() of anything
// and NULL is NULL, so the first stamp must still come from the clock.
TEST_F(KindsPreferences, FirstStampInALibraryWithoutCopyTimesIsTheClock) {
    auto prompt = add_prompt("Hello");
    execute("UPDATE prompts SET last_copied_at=NULL");
    const auto now = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::system_clock::now().time_since_epoch()).count();
    };

    const auto before = now();
    applied(changes::RecordCopy{prompt});
    // A stamp that is still NULL becomes -1 and fails the comparison below, instead of reaching
    // the integer reader as NULL.
    const auto copied = integer("SELECT IFNULL(last_copied_at, -1) FROM prompts");
    EXPECT_GE(copied, before - 1000);
    EXPECT_LE(copied, now() + 1000);

    // Cleared again, because the copy just made left a stamp that the next one could build on.
    // Creating a prompt stamps it too and must also cope with a library that has none.
    execute("UPDATE prompts SET last_copied_at=NULL");
    const auto created = add_prompt("New");
    EXPECT_GE(integer("SELECT IFNULL(last_copied_at, -1) FROM prompts WHERE id=" + std::to_string(created)),
              before - 1000);
}

TEST_F(KindsPreferences, CopiesInOneMillisecondStillComeInOrder) {
    auto first = add_prompt("First");
    auto second = add_prompt("Second");
    // Sorted by recency, the prompt copied last comes first in the answer, so the order can be
    // checked along with the stamps.
    applied(changes::SetArrangement{std::nullopt, SortOrder::recent});

    // A copy stamped ahead of the clock stands for a copy made in the same millisecond (or a clock
    // that went back): the next copy must still come later.
    applied(changes::RecordCopy{first});
    // Sixty million microseconds put the stamp a minute ahead of the clock, far more than the test
    // takes.
    execute("UPDATE prompts SET last_copied_at=last_copied_at+60000000 WHERE id=" + std::to_string(first));
    const auto first_stamp = integer("SELECT last_copied_at FROM prompts WHERE id=" + std::to_string(first));
    auto changed = applied(changes::RecordCopy{second});
    // The clock is behind the newest stamp, so the next one must be exactly one more than it, even
    // though that stamp belongs to another prompt.
    EXPECT_EQ(integer("SELECT last_copied_at FROM prompts WHERE id=" + std::to_string(second)), first_stamp + 1);
    ASSERT_EQ(changed.library.prompts.size(), 2U);
    EXPECT_EQ(changed.library.prompts[0].id, second);

    // Back to back at full speed the stamps rise strictly too, never missing.
    std::int64_t last = first_stamp + 1;
    // The prompts take turns, starting with `first` because `second` was copied last, so each copy
    // has to bring the other prompt to the top. The stamps are only required to rise, which holds
    // whether they step by one or follow the clock.
    for (int copy = 0; copy < 50; ++copy) {
        const auto id = copy % 2 == 0 ? first : second;
        changed = applied(changes::RecordCopy{id});
        const auto stamp = integer("SELECT last_copied_at FROM prompts WHERE id=" + std::to_string(id));
        EXPECT_GT(stamp, last);
        last = stamp;
        ASSERT_EQ(changed.library.prompts.size(), 2U);
        EXPECT_EQ(changed.library.prompts[0].id, id);
    }
}

TEST_F(KindsPreferences, ChoosesOptionsThroughTheBlockStore) {
    auto prompt = add_prompt("Say {{tone}}", {}, {block_of("tone", {"warm", "cool"})});
    // Sorted by position, so index 0 is "warm" and index 1 "cool". No filter is needed while the
    // library holds a single block.
    const auto options = integers("SELECT id FROM block_options ORDER BY position");
    ASSERT_EQ(options.size(), 2U);

    applied(changes::SetChoice{prompt, options[0], true});
    // The block has mode "one", so choosing "cool" replaces "warm" instead of joining it, and the
    // composed text uses the new choice.
    auto changed = applied(changes::SetChoice{prompt, options[1], true});
    EXPECT_EQ(integers("SELECT option_id FROM block_choices"), (std::vector<std::int64_t>{options[1]}));
    ASSERT_EQ(changed.library.prompts.size(), 1U);
    EXPECT_EQ(changed.library.prompts[0].composed, "Say cool");

    auto other = add_prompt("Plain");
    // The option exists but belongs to a block this prompt doesn't use, which is a different
    // refusal from an option that doesn't exist.
    expect_refused(changes::SetChoice{other, options[0], true}, "This prompt does not use that block.");
    expect_refused(changes::SetChoice{prompt, options[1] + 100, true}, missing_row);
}

TEST_F(KindsPreferences, SavesSharedBlocksThroughTheBlockStore) {
    auto changed = applied(changes::SaveSharedBlock{block_of("tone", {"warm"}, true)});
    ASSERT_EQ(changed.library.shared_blocks.size(), 1U);
    EXPECT_EQ(changed.library.shared_blocks[0].block.key, "tone");
    EXPECT_FALSE(changed.prompt_id);

    // Names are compared without surrounding blanks and without regard to case, so " Tone "
    // collides with "tone".
    expect_refused(changes::SaveSharedBlock{block_of(" Tone ", {"cool"}, true)},
                   "A shared block already has that name.");
}

// The shared-block editor sends the block as it opened it; anything another writer changed in it
// since, or its deletion, refuses the save inside the save's own write transaction.
TEST_F(KindsPreferences, SavesASharedBlockOnlyOverTheVersionTheEditorOpened) {
    struct Row {
        const char* name;
        std::string other_writer;  // SQL; {} stands for the block's id
        std::string_view message;
    };
    // Each statement changes one part of the block, so leaving any of them out of the comparison
    // would let its row through. The last row shows that the id alone is not enough: a different
    // block now lives under it. It writes {0} because the id is needed twice.
    const Row rows[] = {
        {"option text", "UPDATE block_options SET text='agent' WHERE block_id={}", block_changed},
        {"option flag", "UPDATE block_options SET flagged=1 WHERE block_id={}", block_changed},
        {"option added", "INSERT INTO block_options(block_id,position,text) VALUES ({},5,'more')", block_changed},
        {"mode", "UPDATE blocks SET mode='many' WHERE id={}", block_changed},
        {"key", "UPDATE blocks SET key=key||'x' WHERE id={}", block_changed},
        {"deleted", "DELETE FROM blocks WHERE id={}", missing_row},
        {"deleted and replaced under the same id",
         "DELETE FROM blocks WHERE id={0}; INSERT INTO blocks(id,prompt_id,key,mode) VALUES ({0},NULL,'other','one')",
         block_changed},
    };
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Blocks from earlier rows stay in the library and shared names must be unique, so each
        // round gets its own key. The row that appends an x turns key4 into key4x, which doesn't
        // collide with key5.
        const std::string key = "key" + std::to_string(index++);
        auto saved = applied(changes::SaveSharedBlock{block_of(key, {"warm", "cool"}, true)});
        Block opened;
        for (const auto& shared : saved.library.shared_blocks)
            if (shared.block.key == key) opened = shared.block;
        // A default block has no id, so this stops the test if the search found nothing, before
        // the id is used in the SQL.
        ASSERT_TRUE(opened.id);
        // The edit differs from the opened version, so an accepted save would have something to
        // write over the other writer's change.
        Block edited = opened;
        edited.options[0].text = "mine";
        // `fmt::runtime` is needed because the format text comes from the table and can't be
        // checked at compile time.
        execute(fmt::format(fmt::runtime(row.other_writer), *opened.id));
        expect_refused(changes::SaveSharedBlock{edited, opened}, row.message);
    }

    auto saved = applied(changes::SaveSharedBlock{block_of("calm", {"warm"}, true)});
    // "calm" is expected to sort ahead of the blocks left by the rows above; the next line makes
    // sure the first entry is the right one.
    Block opened = saved.library.shared_blocks.front().block;
    ASSERT_EQ(opened.key, "calm");
    Block edited = opened;
    edited.options[0].text = "mine";
    // With nothing changed in between, the same kind of save goes through, so the refusals above
    // are due to the other writer and not to the expectation itself.
    applied(changes::SaveSharedBlock{edited, opened});
    EXPECT_EQ(text("SELECT text FROM block_options WHERE block_id=" + std::to_string(*opened.id)), "mine");
}

// Another program that knows a newer schema upgraded the file while this connection stayed open.
TEST_F(KindsPreferences, NoChangeIsWrittenIntoAFileANewerAppUpgraded) {
    // Must be created before the version is raised, since adding it afterwards would be refused as
    // well.
    auto prompt = add_prompt("Hello");
    execute("PRAGMA user_version=29");
    // One change each for preferences, banks, copies and prompts, since the check has to hold
    // whichever kind is applied.
    const Change changes[] = {changes::SetTheme{Theme::dark}, changes::CreateBank{"Work"},
                              changes::RecordCopy{prompt}, saving(prompt, 1, "Changed")};
    for (const Change& change : changes) {
        SCOPED_TRACE(change.index());
        expect_refused(change, "This library was created by a newer app. It has not been changed.");
    }
    // Reading stays possible; only writing is refused.
    auto read = library().read();
    ASSERT_TRUE(read) << read.error().to_string();
    EXPECT_EQ(read->prompts.size(), 1U);
}

TEST_F(KindsPreferences, RefusedSharedBlockRenameLeavesEveryPromptText) {
    auto shared = applied(changes::SaveSharedBlock{block_of("tone", {"warm"}, true)});
    ASSERT_EQ(shared.library.shared_blocks.size(), 1U);
    // The block store rewrites users one by one; the second one owns a block of the new key, so the
    // rename fails after the first user was already rewritten.
    add_prompt("A {{tone}}");
    add_prompt("B {{tone}} {{mood}}", {}, {block_of("mood", {"calm"})});

    // The copy keeps the id, which makes the save a rename and not a new block. No opened version
    // is sent along, so the refusal can only come from the name.
    auto rename = shared.library.shared_blocks[0].block;
    rename.key = "mood";
    expect_refused(changes::SaveSharedBlock{rename}, "A prompt using this block has its own block with the new name.");
    // The first prompt still naming `tone` shows that its rewrite was rolled back with the rest.
    EXPECT_EQ(texts("SELECT text FROM prompts ORDER BY id"),
              (std::vector<std::string>{"A {{tone}}", "B {{tone}} {{mood}}"}));
}

TEST_F(KindsPreferences, DeletesOnlyUnusedSharedBlocks) {
    // A prompt that owns a block of the key does not use the shared block of that key.
    auto owner = add_prompt("Own {{tone}}", {}, {block_of("tone", {"mine"})});
    auto shared = applied(changes::SaveSharedBlock{block_of("tone", {"warm", "cool"}, true)});
    ASSERT_EQ(shared.library.shared_blocks.size(), 1U);
    // Taken from the answer's only shared block; the owner's block of the same key isn't listed
    // there.
    const auto block = *shared.library.shared_blocks[0].block.id;
    // The marker counts as a use despite its blanks and capitals.
    auto user = add_prompt("Say {{ TONE }}");
    const auto own_block = integer("SELECT id FROM blocks WHERE prompt_id=" + std::to_string(owner));

    struct Row {
        const char* name;
        std::int64_t id;
        std::string_view message;
    };
    // A prompt's own block does exist, but this change reaches shared blocks only, so it is
    // answered like an id that was never there.
    const Row refused[] = {
        {"no such block", block + 100, missing_row},
        {"a prompt's own block", own_block, missing_row},
        {"a prompt still names it", block, "Prompts still use this shared block. Remove its marker from them first."},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        expect_refused(changes::DeleteSharedBlock{row.id}, row.message);
    }

    // The shared block has two options and either would do, while the owner's block has just one.
    const auto shared_option = integer("SELECT MIN(id) FROM block_options WHERE block_id=" + std::to_string(block));
    const auto own_option = integer("SELECT id FROM block_options WHERE block_id=" + std::to_string(own_block));
    applied(changes::SetChoice{user, shared_option, true});
    applied(changes::SetChoice{owner, own_option, true});
    // Dropping the marker frees the block; the choice made while it was used is still stored.
    applied(saving(user, 1, "Say nothing"));

    auto changed = applied(changes::DeleteSharedBlock{block});
    EXPECT_TRUE(changed.library.shared_blocks.empty());
    EXPECT_EQ(integer("SELECT COUNT(*) FROM blocks WHERE prompt_id IS NULL"), 0);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM block_options WHERE block_id=" + std::to_string(block)), 0);
    // The choice of the deleted option is gone as well, and the owner's choice in its own block of
    // the same key stays.
    EXPECT_EQ(integers("SELECT option_id FROM block_choices"), (std::vector<std::int64_t>{own_option}));
}

}  // namespace
}  // namespace vellum_quills::library
