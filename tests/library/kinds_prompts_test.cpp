/*
 * Applies changes to a library through the fixture and checks what they leave behind, both in the
 * returned snapshot and by plain SQL on the tables. A test arranges rows with add_prompt, applied
 * or direct UPDATEs, sends the change under test, and compares texts or numbers read back. Changes
 * meant to fail go through expect_refused with the expected message. Rows of a table-driven test
 * share one library, so what an earlier row saved is still there for later ones. Several tests
 * first backdate updated_at, so that a changed stamp shows which prompts were touched.
 */
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "library/kinds_fixture.h"

namespace vellum_quills::library {
namespace {

using KindsPrompts = KindsFixture;

// Prompt types seeded in a new library.
constexpr std::int64_t video = 2;
constexpr std::int64_t image = 3;

std::string id_text(std::int64_t id) { return std::to_string(id); }

// Adds tag queries to the fixture. Both sort by tag id, so expected lists follow the order in
// which tags were created, not the order in which a save named them.
class KindsPromptsTags : public KindsFixture {
protected:
    // For a prompt saved with {"new", "t1"} where t1 is the older tag, this returns {"t1", "new"}.
    std::vector<std::string> tags_of(std::int64_t prompt) {
        return texts("SELECT t.name FROM prompt_tags pt JOIN tags t ON t.id=pt.tag_id WHERE pt.prompt_id=" +
                     id_text(prompt) + " ORDER BY t.id");
    }
    std::vector<std::string> all_tags() { return texts("SELECT name FROM tags ORDER BY id"); }
};

// Covers the stamp rule for new prompts: the later of the clock and one past the highest existing
// stamp, so the prompt sorts first even when another stamp lies in the future.
TEST_F(KindsPrompts, SavesANewPromptAsTheMostRecent) {
    auto older = add_prompt("Older");
    applied(changes::RecordCopy{older});
    // The recent order is what lets the check on prompts[0] below tell whether the new prompt
    // comes first.
    applied(changes::SetArrangement{std::nullopt, SortOrder::recent});
    // Even a copy stamped ahead of the clock does not put the new prompt behind it.
    execute("UPDATE prompts SET last_copied_at=last_copied_at+60000000");
    // No WHERE is needed while the library holds a single prompt. The stamp must be read before
    // the save adds a second row.
    const auto older_stamp = integer("SELECT last_copied_at FROM prompts");

    // An empty id asks for a new prompt, while an existing id rewrites that prompt. The
    // surrounding blanks in the text are deliberate, because text must be stored exactly as given.
    auto save = saving(std::nullopt, 1, "  Hello\n");
    save.flagged = true;
    // The name, unlike the text, is trimmed, and the no-break space U+00A0 counts as blank along
    // with the space and the tab.
    save.name = " \tGreeting\u00a0";
    auto changed = applied(save);
    // ASSERT rather than EXPECT, since the next line dereferences the optional and the test must
    // stop if it is empty.
    ASSERT_TRUE(changed.prompt_id);
    const auto id = id_text(*changed.prompt_id);
    EXPECT_EQ(text("SELECT name FROM prompts WHERE id=" + id), "Greeting");
    EXPECT_EQ(text("SELECT text FROM prompts WHERE id=" + id), "  Hello\n");
    EXPECT_EQ(text("SELECT prompt_type_id FROM prompts WHERE id=" + id), "NULL");
    EXPECT_EQ(integer("SELECT flagged FROM prompts WHERE id=" + id), 1);
    EXPECT_EQ(integer("SELECT copy_count FROM prompts WHERE id=" + id), 0);
    EXPECT_EQ(integer("SELECT created_at=updated_at FROM prompts WHERE id=" + id), 1);
    // The older stamp is about a minute ahead of the clock, so the new one cannot be the current
    // time and has to be exactly one microsecond past it.
    EXPECT_EQ(integer("SELECT last_copied_at FROM prompts WHERE id=" + id), older_stamp + 1);
    // Guards the index on the next line: with an empty list, prompts[0] would be undefined
    // behaviour.
    ASSERT_EQ(changed.library.prompts.size(), 2U);
    EXPECT_EQ(changed.library.prompts[0].id, *changed.prompt_id);
}

TEST_F(KindsPrompts, NewPromptIsStampedWithTheClock) {
    auto id = add_prompt("Hello");
    // The clock is read after the save and in microseconds, the unit of last_copied_at. The stamp
    // may therefore lie up to a minute back, for a slow run, but at most 1000 microseconds ahead.
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    const auto stamp = integer("SELECT last_copied_at FROM prompts WHERE id=" + id_text(id));
    EXPECT_LE(stamp, now + 1000);
    EXPECT_GE(stamp, now - 60'000'000);
}

// An update may replace name, text and type and renew updated_at, but must leave created_at,
// copy_count and last_copied_at as they were.
TEST_F(KindsPrompts, UpdateKeepsCreationAndCopies) {
    auto id = add_prompt("Hello");
    applied(changes::RecordCopy{id});
    // The two dates differ, so a save that copied one column into the other would show up in the
    // comparison below.
    execute("UPDATE prompts SET created_at='2001-01-01T00:00:00.000Z', updated_at='2000-01-01T00:00:00.000Z'");
    const auto stamp = integer("SELECT last_copied_at FROM prompts");

    auto save = saving(id, 1, "Hello again", {}, video);
    save.name = "Hi";
    auto changed = applied(save);
    EXPECT_EQ(changed.prompt_id, id);
    // Joining the columns checks the whole row at once. In SQL, NULL || text is NULL, so this
    // works because the save gives the prompt a type, shown as 2.
    EXPECT_EQ(texts("SELECT name || '|' || text || '|' || prompt_type_id || '|' || created_at FROM prompts"),
              (std::vector<std::string>{"Hi|Hello again|2|2001-01-01T00:00:00.000Z"}));
    EXPECT_NE(text("SELECT updated_at FROM prompts"), long_ago);
    EXPECT_EQ(integer("SELECT copy_count FROM prompts"), 1);
    EXPECT_EQ(integer("SELECT last_copied_at FROM prompts"), stamp);

    // Saving without any difference still counts as a change.
    execute("UPDATE prompts SET updated_at='2000-01-01T00:00:00.000Z'");
    applied(save);
    EXPECT_NE(text("SELECT updated_at FROM prompts"), long_ago);
}

// Every row is refused on the same library, so leftovers of one refused save would be seen by the
// later rows and by the final count.
TEST_F(KindsPrompts, RefusedSavesChangeNothing) {
    auto id = add_prompt("Hello", {"kept"});
    // The text "x" has no {{tone}} marker, which makes the block attached on the next line
    // invalid.
    auto unused_block = saving(id, 1, "x");
    unused_block.blocks = {block_of("tone", {"warm"})};
    struct Row {
        const char* name;
        changes::SavePrompt save;
        std::string_view message;
    };
    // The first row breaks two rules at once to fix which message wins: blank text, with U+3000
    // counted as blank, is reported before the missing id. In the "blank tag" row a valid "new"
    // comes before the blank name, so a save that creates tags one by one has to undo the first.
    // The id + 100 is free because the library holds one prompt.
    const Row rows[] = {
        {"blank text wins over a missing prompt", saving(id + 100, 1, " \n\t\u3000"),
         "Enter some prompt text before saving."},
        {"prompt deleted meanwhile", saving(id + 100, 1, "x"), missing_row},
        {"new prompt in no bank", saving(std::nullopt, 99, "x"), foreign_key_failed},
        {"moved into no bank", saving(id, 99, "x"), foreign_key_failed},
        {"no such prompt type", saving(id, 1, "x", {}, 99), foreign_key_failed},
        {"block without a marker", unused_block,
         "Every block must appear as {{name}} in the prompt text."},
        {"blank tag", saving(id, 1, "x", {"new", " \t"}), "Enter a name."},
        {"blank tag on a new prompt", saving(std::nullopt, 1, "x", {""}), "Enter a name."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        expect_refused(row.save, row.message);
    }
    // Two rows try to create a prompt, one with an unknown bank and one with a blank tag. A count
    // of 1 proves neither left a row behind.
    EXPECT_EQ(integer("SELECT COUNT(*) FROM prompts"), 1);
}

// Names are trimmed, then matched with A-Z equal to a-z. The first spelling stored wins, and later
// spellings resolve to that tag.
TEST_F(KindsPromptsTags, ResolvesTagNamesIgnoringAsciiCase) {
    // This prompt carries "Report" for the whole test, so the tag exists before the first row and
    // is not dropped as unused.
    add_prompt("Holder", {"Report"});
    struct Row {
        const char* name;
        std::vector<std::string> tag_names;
        std::vector<std::string> carried;
    };
    // In the first row "Work" creates the tag, then " work " and "WORK" resolve to it, leaving one
    // link on the prompt. The last row needs two tags, as folding stops at ASCII and the umlauts
    // stay different.
    const Row rows[] = {
        {"one new name in three spellings", {"Work", " work ", "WORK"}, {"Work"}},
        {"existing tag keeps its stored name", {"report"}, {"Report"}},
        {"existing tag named twice", {"report", "REPORT", "\tReport"}, {"Report"}},
        {"other letters compare exactly", {"\u00c4rger", "\u00e4rger"}, {"\u00c4rger", "\u00e4rger"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto id = add_prompt("Text", row.tag_names);
        EXPECT_EQ(tags_of(id), row.carried);
    }
    // Nine spellings in the rows plus the holder's "Report" come down to four tags, listed in
    // order of creation.
    EXPECT_EQ(all_tags(), (std::vector<std::string>{"Report", "Work", "\u00c4rger", "\u00e4rger"}));
}

TEST_F(KindsPromptsTags, TagsNoPromptCarriesAreDeleted) {
    auto alone = add_prompt("Alone", {"only mine", "common"});
    add_prompt("Other", {"common"});
    // A save replaces the whole tag list, so leaving the tags out removes both. "only mine" then
    // has no carrier and goes, while "common" stays because the other prompt has it.
    applied(saving(alone, 1, "Alone"));
    EXPECT_EQ(all_tags(), (std::vector<std::string>{"common"}));
    EXPECT_TRUE(tags_of(alone).empty());
}

// "mine" has a single carrier, so a save that removed the old links and cleaned up before
// resolving the new names would delete it and create it again as "Mine".
TEST_F(KindsPromptsTags, ResavingTheSameTagsKeepsThem) {
    auto alone = add_prompt("Alone", {"mine", "Shared"});
    auto other = add_prompt("Other", {"shared"});
    // Ids reveal a tag that was deleted and created again, which a list of names could miss.
    const auto ids_before = integers("SELECT id FROM tags ORDER BY id");

    applied(saving(alone, 1, "Alone", {"Mine", "shared"}));
    EXPECT_EQ(integers("SELECT id FROM tags ORDER BY id"), ids_before);
    EXPECT_EQ(tags_of(alone), (std::vector<std::string>{"mine", "Shared"}));

    // Only a library already past the limit refuses an unchanged list.
    for (int tag = 1; tag <= 19; ++tag)
        execute("INSERT INTO tags(name) VALUES ('extra" + std::to_string(tag) + "')");
    // The extra tags are linked to a prompt because unlinked ones would be cleaned up as unused.
    // Writing them by SQL gets round the limit: 2 existing tags plus 19 make 21.
    execute("INSERT INTO prompt_tags(prompt_id,tag_id) SELECT " + id_text(other) +
            ",id FROM tags WHERE name LIKE 'extra%'");
    ASSERT_EQ(integer("SELECT COUNT(*) FROM tags"), 21);
    expect_refused(saving(alone, 1, "Alone", {"mine", "Shared"}), "A library can have up to 20 tags.");
}

// The limit applies to the tags left once the save is complete. Nineteen plus "own" make 20:
// adding "new" while keeping "own" would give 21 and is refused, but swapping "own" for "new"
// stays at 20.
TEST_F(KindsPromptsTags, TagLimitCountsAfterDroppedTagsAreGone) {
    std::vector<std::string> nineteen;
    for (int tag = 1; tag <= 19; ++tag) nineteen.push_back(fmt::format("t{}", tag));
    add_prompt("Many", nineteen);
    auto mine = add_prompt("Mine", {"own"});
    ASSERT_EQ(integer("SELECT COUNT(*) FROM tags"), 20);

    expect_refused(saving(mine, 1, "Mine", {"own", "new"}),
                   "A library can have up to 20 tags.");
    applied(saving(mine, 1, "Mine", {"new"}));
    // Naming the existing t1 creates nothing, so it is accepted in a full library.
    applied(saving(mine, 1, "Mine", {"new", "t1"}));
    EXPECT_EQ(tags_of(mine), (std::vector<std::string>{"t1", "new"}));
    EXPECT_EQ(integer("SELECT COUNT(*) FROM tags"), 20);
    // Of the two names t2 exists and "extra" would be the 21st tag, so the new prompt is refused
    // too.
    expect_refused(saving(std::nullopt, 1, "Another", {"t2", "extra"}),
                   "A library can have up to 20 tags.");
}

// Under follow a saved, moved or retyped prompt stays visible; from the command line the view stays.
TEST_F(KindsPrompts, ViewFollowsChangedPromptsOnlyFromThePage) {
    // The second argument of applied is the follow flag, which the table below passes as
    // row.follow.
    applied(changes::CreateBank{"Work"}, false);
    const std::int64_t work = integer("SELECT id FROM banks WHERE name='Work'");
    auto prompt = add_prompt("Hello");
    const std::vector<std::int64_t> image_only{image};
    const std::vector<std::int64_t> none;

    // An empty selected_bank means all banks and is stored as NULL, which reads back as "NULL" in
    // bank_after. An empty type_filter means prompts of all types are shown.
    struct Row {
        const char* name;
        std::optional<std::int64_t> selected_bank;
        std::vector<std::int64_t> type_filter;
        Change change;
        bool follow;
        std::string bank_after;
        std::vector<std::int64_t> filter_after;
    };
    // A followed save may change both the bank and the filter, a move is expected to change just
    // the bank, and a retype just the filter. The view is reset for each row but the prompt is
    // not: its bank and type carry over from the row before, so reordering rows changes what they
    // start from.
    const Row rows[] = {
        {"save moves the selected bank", 1, none,
         saving(prompt, work, "Hello"), true, id_text(work), none},
        {"save keeps all banks", std::nullopt, none,
         saving(prompt, work, "Hello"), true, "NULL", none},
        {"save of another type clears the filter", 1, image_only,
         saving(prompt, 1, "Hello", {}, video), true, "1", none},
        {"save without a type clears the filter", 1, image_only,
         saving(prompt, 1, "Hello"), true, "1", none},
        {"save of a selected type keeps the filter", 1, image_only,
         saving(prompt, 1, "Hello", {}, image), true, "1",
         image_only},
        {"new prompt follows too", 1, image_only, saving(std::nullopt, work, "New"), true,
         id_text(work), none},
        {"save from the command line", 1, image_only,
         saving(prompt, work, "Hello"), false, "1", image_only},
        {"move follows", 1, image_only, changes::MovePrompts{{prompt}, work}, true, id_text(work), image_only},
        {"move keeps all banks", std::nullopt, none, changes::MovePrompts{{prompt}, work}, true, "NULL", none},
        {"move from the command line", 1, none, changes::MovePrompts{{prompt}, work}, false, "1", none},
        {"no type clears the filter", 1, image_only, changes::SetPromptsType{{prompt}, std::nullopt}, true, "1",
         none},
        {"a selected type keeps the filter", 1, image_only, changes::SetPromptsType{{prompt}, image}, true, "1",
         image_only},
        {"retype from the command line", 1, image_only, changes::SetPromptsType{{prompt}, video}, false, "1",
         image_only},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The view is set up by SQL, so that a row starts from its own bank and filter and not
        // from what the previous change left.
        execute("UPDATE preferences SET bank_id=" + (row.selected_bank ? id_text(*row.selected_bank) : "NULL"));
        execute("DELETE FROM preference_prompt_types");
        for (auto type : row.type_filter)
            execute("INSERT INTO preference_prompt_types(prompt_type_id) VALUES (" + id_text(type) + ")");

        auto changed = applied(row.change, row.follow);
        EXPECT_EQ(text("SELECT bank_id FROM preferences"), row.bank_after);
        EXPECT_EQ(integers("SELECT prompt_type_id FROM preference_prompt_types ORDER BY 1"), row.filter_after);
        // Holds the rule behind the expected values: after a followed change that reports a
        // prompt, that prompt must be in the returned list, which is the filtered one.
        if (row.follow && changed.prompt_id) {
            const auto shown = std::ranges::any_of(changed.library.prompts,
                                                   [&](const Prompt& p) { return p.id == *changed.prompt_id; });
            EXPECT_TRUE(shown) << "the saved prompt is hidden by the filters";
        }
    }
}

// One bad id must refuse the whole change, leaving the valid prompts beside it untouched.
TEST_F(KindsPrompts, BulkChangesCheckTheWholeSelectionFirst) {
    auto first = add_prompt("First", {"kept"});
    auto second = add_prompt("Second");
    const std::vector<std::int64_t> none;
    // The missing id comes last, so code that checks and changes prompts one at a time would
    // already have altered two before failing.
    const std::vector<std::int64_t> one_missing{second, first, second + 100};
    const std::string_view select = "Select at least one prompt.";
    const std::string_view gone = "A selected prompt no longer exists. Reload the library.";

    struct Row {
        const char* name;
        Change change;
        std::string_view message;
    };
    // The order of checks shows in "tag nothing": the empty selection is reported although the
    // name is blank as well. In the last three rows the prompts exist and the target is what
    // fails.
    const Row rows[] = {
        {"delete nothing", changes::DeletePrompts{none}, select},
        {"move nothing", changes::MovePrompts{none, 1}, select},
        {"retype nothing", changes::SetPromptsType{none, video}, select},
        {"tag nothing, even with a blank name", changes::TagPrompts{none, " "}, select},
        {"untag nothing", changes::UntagPrompts{none, 1}, select},
        {"delete with one missing", changes::DeletePrompts{one_missing}, gone},
        {"move with one missing", changes::MovePrompts{one_missing, 1}, gone},
        {"retype with one missing", changes::SetPromptsType{one_missing, video}, gone},
        {"tag with one missing", changes::TagPrompts{one_missing, "new"}, gone},
        {"untag with one missing", changes::UntagPrompts{one_missing, 1}, gone},
        {"move into no bank", changes::MovePrompts{{first, second}, 99}, foreign_key_failed},
        {"retype to no type", changes::SetPromptsType{{first, second}, 99}, foreign_key_failed},
        {"tag with a blank name", changes::TagPrompts{{first}, "\t \n"}, "Enter a name."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        expect_refused(row.change, row.message);
    }
}

// Builds two prompts with the same kinds of dependent rows and deletes one of them, so the checks
// catch both rows left behind and rows removed from the surviving prompt.
TEST_F(KindsPrompts, DeletePromptsTakesEverythingOfThemAlong) {
    const Block tone = block_of("tone", {"warm"});
    // A shared block belongs to no prompt, so its row has a NULL prompt_id and must outlive the
    // deleted prompts that mention it.
    auto shared = applied(changes::SaveSharedBlock{block_of("mood", {"calm"}, true)});
    auto doomed = add_prompt("{{tone}} {{mood}}", {"doomed only", "common"}, {tone});
    auto other = add_prompt("{{tone}} {{mood}}", {"common"}, {tone});
    auto also_doomed = add_prompt("Plain", {"doomed only"});
    // IFNULL makes a shared block count as belonging to the prompt at hand. Each prompt thus gets
    // choices for its own "tone" and for shared blocks, but not for the other prompt's "tone".
    for (auto prompt : {doomed, other})
        for (auto option : integers("SELECT o.id FROM block_options o JOIN blocks b ON b.id=o.block_id"
                                    " WHERE IFNULL(b.prompt_id, " + id_text(prompt) + ")=" + id_text(prompt)))
            applied(changes::SetChoice{prompt, option, true});
    applied(changes::SetPromptExpanded{doomed, true});
    applied(changes::SetPromptExpanded{other, true});

    // Listing also_doomed twice is on purpose: a repeated id must not be mistaken for a missing
    // prompt. The two deleted prompts are the sole carriers of "doomed only", so that tag goes
    // with them.
    auto changed = applied(changes::DeletePrompts{{also_doomed, doomed, also_doomed}});
    EXPECT_FALSE(changed.prompt_id);
    EXPECT_EQ(integers("SELECT id FROM prompts"), (std::vector<std::int64_t>{other}));
    EXPECT_EQ(texts("SELECT name FROM tags"), (std::vector<std::string>{"common"}));
    const std::string table_prompts[] = {"prompt_tags", "block_choices", "expanded_prompts"};
    for (const auto& table : table_prompts) {
        SCOPED_TRACE(table);
        // Expecting exactly the surviving id checks two things: the deleted prompts have no rows
        // here, and the survivor still has some.
        EXPECT_EQ(integers("SELECT DISTINCT prompt_id FROM " + table), (std::vector<std::int64_t>{other}));
    }
    // Shared blocks read as 0 here, so the result says that they and the survivor's own blocks are
    // what remains.
    EXPECT_EQ(integers("SELECT DISTINCT IFNULL(prompt_id, 0) FROM blocks ORDER BY 1"),
              (std::vector<std::int64_t>{0, other}));
    EXPECT_EQ(changed.library.shared_blocks.size(), shared.library.shared_blocks.size());
    // The join drops options whose block is gone, so equal counts mean that no option was
    // orphaned.
    EXPECT_EQ(integer("SELECT COUNT(*) FROM block_options o JOIN blocks b ON b.id=o.block_id"),
              integer("SELECT COUNT(*) FROM block_options"));
}

// Unlike tagging, moving and retyping renew updated_at on every listed prompt, even one that
// already has the target bank or type.
TEST_F(KindsPrompts, MoveAndRetypeMarkEveryListedPrompt) {
    applied(changes::CreateBank{"Work"}, false);
    const auto work = integer("SELECT id FROM banks WHERE name='Work'");
    // Created first, so it comes first in the results ordered by id, followed by personal and
    // untouched.
    auto in_work = applied(saving(std::nullopt, work, "Already there")).prompt_id.value_or(-1);
    auto personal = add_prompt("Personal");
    auto untouched = add_prompt("Untouched");
    // personal is listed twice, yet the counts below expect 2 because they count rows, not list
    // entries.
    const std::vector<std::int64_t> listed{personal, in_work, personal};
    const std::string listed_sql = " WHERE id IN (" + id_text(personal) + "," + id_text(in_work) + ")";

    execute("UPDATE prompts SET updated_at='2000-01-01T00:00:00.000Z'");
    applied(changes::MovePrompts{listed, work}, false);
    EXPECT_EQ(integers("SELECT bank_id FROM prompts ORDER BY id"), (std::vector<std::int64_t>{work, work, 1}));
    EXPECT_EQ(integer("SELECT COUNT(*) FROM prompts" + listed_sql + " AND updated_at<>'" + std::string(long_ago) + "'"), 2);
    EXPECT_EQ(text("SELECT updated_at FROM prompts WHERE id=" + id_text(untouched)), long_ago);

    // Gives in_work the image type beforehand, so retyping it to image makes no difference to its
    // type and tests the stamp alone.
    execute("UPDATE prompts SET updated_at='2000-01-01T00:00:00.000Z', prompt_type_id=" + id_text(image) +
            " WHERE id=" + id_text(in_work));
    applied(changes::SetPromptsType{listed, image}, false);
    EXPECT_EQ(texts("SELECT IFNULL(prompt_type_id, 'NULL') FROM prompts ORDER BY id"),
              (std::vector<std::string>{"3", "3", "NULL"}));
    EXPECT_EQ(integer("SELECT COUNT(*) FROM prompts" + listed_sql + " AND updated_at<>'" + std::string(long_ago) + "'"), 2);

    // An empty type clears the column. The untouched prompt had none from the start, which is why
    // the count is 3 and not 2.
    applied(changes::SetPromptsType{listed, std::nullopt}, false);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM prompts WHERE prompt_type_id IS NULL"), 3);
    EXPECT_EQ(text("SELECT updated_at FROM prompts WHERE id=" + id_text(untouched)), long_ago);
}

// The given name is trimmed and matched without regard to ASCII case, so " report " finds
// "Report". Prompts that carry the tag already keep their updated_at.
TEST_F(KindsPromptsTags, TagPromptsTouchesOnlyPromptsThatGainTheTag) {
    auto tagged = add_prompt("Tagged", {"Report"});
    auto bare = add_prompt("Bare");
    execute("UPDATE prompts SET updated_at='2000-01-01T00:00:00.000Z'");

    applied(changes::TagPrompts{{bare, tagged}, " report "});
    EXPECT_EQ(all_tags(), (std::vector<std::string>{"Report"}));
    EXPECT_EQ(tags_of(bare), (std::vector<std::string>{"Report"}));
    EXPECT_EQ(text("SELECT updated_at FROM prompts WHERE id=" + id_text(tagged)), long_ago);
    EXPECT_NE(text("SELECT updated_at FROM prompts WHERE id=" + id_text(bare)), long_ago);

    execute("UPDATE prompts SET updated_at='2000-01-01T00:00:00.000Z'");
    // By now both prompts carry the tag, so the change succeeds but must not stamp either of them.
    applied(changes::TagPrompts{{bare, tagged}, "REPORT"});
    EXPECT_EQ(integer("SELECT COUNT(*) FROM prompts WHERE updated_at<>'2000-01-01T00:00:00.000Z'"), 0);

    applied(changes::TagPrompts{{tagged}, "\u00a0Fresh "});
    EXPECT_EQ(tags_of(tagged), (std::vector<std::string>{"Report", "Fresh"}));
}

// Finding an existing tag works at the limit: "T20" resolves to t20 and the total stays 20. "t21"
// would have to be created and is refused.
TEST_F(KindsPromptsTags, TagPromptsCreatesNoTwentyFirstTag) {
    std::vector<std::string> twenty;
    for (int tag = 1; tag <= 20; ++tag) twenty.push_back(fmt::format("t{}", tag));
    auto holder = add_prompt("Holder", twenty);
    auto other = add_prompt("Other");

    applied(changes::TagPrompts{{other}, "T20"});
    EXPECT_EQ(tags_of(other), (std::vector<std::string>{"t20"}));
    expect_refused(changes::TagPrompts{{other, holder}, "t21"}, "A library can have up to 20 tags.");
}

// Untagging renews updated_at just where a link is removed; a listed prompt without the tag is
// accepted and left alone.
TEST_F(KindsPromptsTags, UntagPromptsTouchesOnlyPromptsThatLoseTheTag) {
    auto both = add_prompt("Both", {"gone", "stays"});
    auto one = add_prompt("One", {"gone"});
    auto neither = add_prompt("Neither", {"stays"});
    // UntagPrompts takes a tag id, not a name. The id stays valid through the steps below because
    // "Both" keeps the tag until the last one.
    const auto gone = integer("SELECT id FROM tags WHERE name='gone'");
    execute("UPDATE prompts SET updated_at='2000-01-01T00:00:00.000Z'");

    applied(changes::UntagPrompts{{neither, one}, gone});
    EXPECT_EQ(text("SELECT updated_at FROM prompts WHERE id=" + id_text(neither)), long_ago);
    EXPECT_NE(text("SELECT updated_at FROM prompts WHERE id=" + id_text(one)), long_ago);
    // "One" has lost the tag but "Both" still carries it, so it must remain in the library.
    EXPECT_EQ(all_tags(), (std::vector<std::string>{"gone", "stays"}));

    execute("UPDATE prompts SET updated_at='2000-01-01T00:00:00.000Z'");
    // No link is removed here, so the change is accepted without stamping a prompt.
    applied(changes::UntagPrompts{{neither}, gone});
    EXPECT_EQ(integer("SELECT COUNT(*) FROM prompts WHERE updated_at<>'2000-01-01T00:00:00.000Z'"), 0);

    // The last carrier lets go: the tag leaves the library.
    applied(changes::UntagPrompts{{both}, gone});
    EXPECT_EQ(all_tags(), (std::vector<std::string>{"stays"}));
    EXPECT_EQ(tags_of(both), (std::vector<std::string>{"stays"}));
}

}  // namespace
}  // namespace vellum_quills::library
