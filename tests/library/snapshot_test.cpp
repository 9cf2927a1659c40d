// The snapshot reader over libraries built with plain SQL, so every order, filter and key rule is
// seen exactly as stored rows produce it.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "composition/compose.h"
#include "library/library.h"
#include "library/snapshot.h"
#include "library/snapshot_text.h"
#include "library/sqlite.h"
#include "open_library_fixture.h"

namespace vellum_quills::library {
namespace {

using Ids = std::vector<std::int64_t>;

// The tests insert rows with execute and then read them back. They count on what the fixture's
// library already holds: bank 1 named Personal, three prompt types with ids 1 to 3, and one
// preferences row with bank 1 selected.
class SnapshotTest : public OpenLibraryFixture {
protected:
    // Reads inside a deferred transaction, as every caller does.
    Result<Snapshot> read(bool filtered) {
        // The local keeps the transaction open until snapshot returns, so all its statements see
        // the same state of the database.
        auto transaction = begin(connection(), TransactionKind::deferred);
        if (!transaction) return std::unexpected(transaction.error());
        return snapshot(connection(), filtered);
    }

    // For tests that expect success. A failed read is recorded as a test failure and an empty
    // snapshot comes back, since ASSERT macros cannot be used in a function that returns a value.
    // Callers should check sizes before they index.
    Snapshot read_ok(bool filtered = true) {
        auto result = read(filtered);
        if (!result) {
            ADD_FAILURE() << result.error().debug_string();
            return {};
        }
        return std::move(*result);
    }
};

// Keeps the snapshot's order, so comparing the result checks both which prompts are there and how
// they are sorted.
Ids prompt_ids(const Snapshot& snapshot) {
    Ids ids;
    for (const Prompt& prompt : snapshot.prompts) ids.push_back(prompt.id);
    return ids;
}

// The pointer leads into the given snapshot and is valid only while that snapshot lives, so pass a
// named one and not a temporary. Null means that the prompt is not in the view.
const Prompt* find_prompt(const Snapshot& snapshot, std::int64_t id) {
    for (const Prompt& prompt : snapshot.prompts)
        if (prompt.id == id) return &prompt;
    return nullptr;
}

// The block id is optional; comparing it with a plain number is false when it is unset, so a block
// without an id never matches. The lifetime rule of find_prompt applies here too.
const LibraryBlock* find_shared(const Snapshot& snapshot, std::int64_t id) {
    for (const LibraryBlock& block : snapshot.shared_blocks)
        if (block.block.id == id) return &block;
    return nullptr;
}

// Keeps the order of used_by, which is the label order and not the id order.
Ids user_ids(const LibraryBlock& block) {
    Ids ids;
    for (const BlockUser& user : block.used_by) ids.push_back(user.prompt_id);
    return ids;
}

TEST_F(SnapshotTest, FilteredReadKeepsTheSelectedBankAndUnfilteredReadKeepsAll) {
    // Bank 1 comes from the fixture, so only bank 2 has to be added. Prompt 2 is the one outside
    // the selected bank.
    execute("INSERT INTO banks(id,name) VALUES (2,'Work');"
        "INSERT INTO prompts(id,bank_id,text,created_at) VALUES"
        " (1,1,'first','2025-01-01T00:00:00.000Z'), (2,2,'elsewhere','2025-01-02T00:00:00.000Z'),"
        " (3,1,'second','2025-01-03T00:00:00.000Z');");
    const Snapshot filtered = read_ok(true);
    // Newest first: prompt 3 was created on 3 January and prompt 1 on 1 January.
    EXPECT_EQ(prompt_ids(filtered), (Ids{3, 1}));
    const Snapshot everything = read_ok(false);
    EXPECT_EQ(prompt_ids(everything), (Ids{3, 2, 1}));
    // The unfiltered read ignores the selection when it picks prompts but still reports it.
    EXPECT_EQ(everything.preferences.bank_id, 1);

    // With no bank selected, the filtered read has nothing to narrow by and returns the same
    // prompts as the unfiltered one.
    execute("UPDATE preferences SET bank_id=NULL");
    EXPECT_EQ(prompt_ids(read_ok(true)), (Ids{3, 2, 1}));
    EXPECT_EQ(read_ok(true).preferences.bank_id, std::nullopt);
}

TEST_F(SnapshotTest, TypeFilterHidesOtherTypesWhileCountsAndPageStateCoverTheLibrary) {
    // Each prompt outside the filter fails for its own reason: 3 has no type, 4 has type 3, which
    // is not selected, and 5 has a selected type but lies in bank 2.
    execute("INSERT INTO banks(id,name) VALUES (2,'Work');"
        "INSERT INTO prompt_types(id,name,icon,position) VALUES (4,'Early','video',5);"
        "UPDATE prompt_types SET position=9 WHERE id=1;"
        "INSERT INTO prompts(id,bank_id,text,prompt_type_id,created_at) VALUES"
        " (1,1,'code',1,'2025-01-01T00:00:00.000Z'), (2,1,'video',2,'2025-01-02T00:00:00.000Z'),"
        " (3,1,'untyped',NULL,'2025-01-03T00:00:00.000Z'), (4,1,'image',3,'2025-01-04T00:00:00.000Z'),"
        " (5,2,'other bank',4,'2025-01-05T00:00:00.000Z');"
        "INSERT INTO tags(id,name) VALUES (1,'t');"
        "INSERT INTO prompt_tags VALUES (3,1),(5,1);"
        "INSERT INTO preference_prompt_types VALUES (1),(2),(4);"
        "INSERT INTO expanded_prompts VALUES (5),(3);"
        "INSERT INTO collapsed_groups VALUES ('b'),('B'),('a');");

    const Snapshot filtered = read_ok(true);
    EXPECT_EQ(prompt_ids(filtered), (Ids{2, 1}));
    // Selected types come in type position order: Video (1), Early (5), Code (9).
    EXPECT_EQ(filtered.preferences.prompt_type_ids, (Ids{2, 4, 1}));
    // Prompt 3 is hidden by the type filter and prompt 5 by the bank, yet both stay listed as
    // expanded, in id order and not in the order they were inserted.
    EXPECT_EQ(filtered.preferences.expanded_prompt_ids, (Ids{3, 5}));
    // Group keys sort by their bytes, so the capital B precedes a and b, and "b" and "B" remain
    // two groups.
    EXPECT_EQ(filtered.preferences.collapsed_groups, (std::vector<std::string>{"B", "a", "b"}));
    ASSERT_EQ(filtered.banks.size(), 2u);
    // The count covers the whole bank: prompts 1 to 4, though the view shows only two of them.
    EXPECT_EQ(filtered.banks[0].prompt_count, 4);
    EXPECT_EQ(filtered.banks[1].prompt_count, 1);
    ASSERT_EQ(filtered.tags.size(), 1u);
    // Both tagged prompts, 3 and 5, are outside the view and still count.
    EXPECT_EQ(filtered.tags[0].prompt_count, 2);

    const Snapshot everything = read_ok(false);
    EXPECT_EQ(prompt_ids(everything), (Ids{5, 4, 3, 2, 1}));
    EXPECT_EQ(everything.preferences.prompt_type_ids, (Ids{2, 4, 1}));
    // Without a bank the type filter alone applies, across banks.
    execute("UPDATE preferences SET bank_id=NULL");
    // Prompt 5 now appears because its type 4 is selected; 3 and 4 still fail the type filter.
    EXPECT_EQ(prompt_ids(read_ok(true)), (Ids{5, 2, 1}));
}

TEST_F(SnapshotTest, PromptsFollowTheStoredOrder) {
    // 1 and 2 share a creation time; 3 and 4 were never copied; names decide under "name", an empty
    // or all-space name giving way to the text.
    execute("INSERT INTO prompts(id,bank_id,name,text,created_at,last_copied_at,copy_count) VALUES"
        " (1,1,'Banana','x','2025-01-01T00:00:00.000Z',300,2),"
        " (2,1,'cherry','x','2025-01-01T00:00:00.000Z',100,2),"
        " (3,1,'','apricot text','2025-01-02T00:00:00.000Z',NULL,5),"
        " (4,1,'   ','blueberry text','2025-01-03T00:00:00.000Z',NULL,0),"
        " (5,1,'apple','x','2024-12-31T00:00:00.000Z',200,0);");
    // Ties fall back to the later creation time, then the higher id. Under "usage", 1 and 2 both
    // have 2 copies and the same time, so 2 comes first; 4 and 5 both have 0, and 4 is newer.
    // Under "recent", the copy times 300, 200 and 100 give 1, 5, 2, and the prompts never copied
    // follow by date as 4, 3.
    const struct {
        const char* order;
        Ids expected;
    } cases[] = {
        {"date", {4, 3, 2, 1, 5}},
        {"recent", {1, 5, 2, 4, 3}},
        {"usage", {3, 2, 1, 4, 5}},
        {"name", {5, 3, 1, 4, 2}},
    };
    // The same rows serve each order; only the stored preference changes between reads.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.order);
        execute(std::string("UPDATE preferences SET order_by='") + row.order + "'");
        EXPECT_EQ(prompt_ids(read_ok()), row.expected);
    }
}

// The snapshot orders prompts itself; whatever the columns hold (as far as the prompts can still be
// read), the order must be the one SQLite gives for the same ORDER BY.
TEST_F(SnapshotTest, OrdersAgreeWithSqliteForEveryKindOfStoredValue) {
    execute("PRAGMA ignore_check_constraints=1;"
        "INSERT INTO prompts(id,bank_id,name,text,created_at,last_copied_at,copy_count) VALUES"
        " (1,1,'Zed','a','2025-01-01T00:00:00.000Z',300,3),"
        " (2,1,'zed','b','2025-01-01T00:00:00.000Z',300.5,3),"
        " (3,1,'','Éclair','2025-01-03T00:00:00.000Z','later',9),"
        " (4,1,'  ','ábc','2025-01-02T00:00:00.000Z',NULL,0),"
        " (5,1,'_under','c','2025-01-02T00:00:00.000Z',300,3),"
        " (6,1,'zed ','d','2025-01-01',X'00',3),"
        " (7,1,char(9)||'tab','e','2025-01-04T00:00:00.000Z',-1,-2),"
        " (8,1,'Zed','f','2025-01-01T00:00:00.000Z',300.0,3.0);"
        "PRAGMA ignore_check_constraints=0;");
    // For "recent", SQLite ranks blobs above texts, texts above numbers and NULL lowest, which
    // descending gives 6, 3, 2, 5, 8, 1, 7, 4. The three rows at 300 are split by creation time
    // and then by id.
    const struct {
        const char* order;
        const char* clause;
    } cases[] = {
        {"date", "p.created_at DESC,p.id DESC"},
        {"recent", "p.last_copied_at DESC,p.created_at DESC,p.id DESC"},
        {"usage", "p.copy_count DESC,p.created_at DESC,p.id DESC"},
        {"name", "lower(CASE WHEN length(trim(p.name))>0 THEN p.name ELSE p.text END),p.created_at DESC,p.id DESC"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.order);
        execute(std::string("UPDATE preferences SET order_by='") + row.order + "'");
        // The expected order comes from SQLite itself over the same connection, so no hand-written
        // list has to repeat its comparison rules.
        auto statement = prepare(connection(), std::string("SELECT p.id FROM prompts p ORDER BY ") + row.clause);
        ASSERT_TRUE(statement);
        Ids expected;
        while (statement->step().value_or(false)) expected.push_back(statement->integer(0));
        // The loop above treats a failed step like the end of the rows. Without this count, an
        // error would show up only as a puzzling difference in order, or not at all if both lists
        // were short.
        ASSERT_EQ(expected.size(), 8u);
        EXPECT_EQ(prompt_ids(read_ok()), expected);
    }
}

TEST_F(SnapshotTest, RecordsCarryTheirColumnsAndEmptyListsWhenAlone) {
    // A single prompt with no blocks, tags or choices, and single braces in its text. The columns
    // set here differ from one another, so a mix-up between fields would show.
    execute("INSERT INTO prompts(id,bank_id,name,text,prompt_type_id,flagged,copy_count,created_at,updated_at) VALUES"
        " (7,1,'Plain','Just {text} here',2,1,4,'2025-01-01T00:00:00.000Z','2025-02-01T00:00:00.000Z');");
    const Snapshot snapshot = read_ok();
    ASSERT_EQ(snapshot.prompts.size(), 1u);
    const Prompt& prompt = snapshot.prompts[0];
    EXPECT_EQ(prompt.bank_id, 1);
    EXPECT_EQ(prompt.name, "Plain");
    EXPECT_EQ(prompt.prompt_type_id, 2);
    EXPECT_TRUE(prompt.flagged);
    EXPECT_EQ(prompt.copy_count, 4);
    EXPECT_EQ(prompt.created_at, "2025-01-01T00:00:00.000Z");
    EXPECT_EQ(prompt.updated_at, "2025-02-01T00:00:00.000Z");
    // Lists without rows must come back empty, not carry over anything or fail the read.
    EXPECT_TRUE(prompt.blocks.empty());
    EXPECT_TRUE(prompt.used_block_ids.empty());
    EXPECT_TRUE(prompt.chosen_option_ids.empty());
    EXPECT_TRUE(prompt.tag_ids.empty());
    // Only double braces make a marker, so {text} passes through composition untouched.
    EXPECT_EQ(prompt.composed, "Just {text} here");

    // From here on the values are those the fixture's library starts with; the test itself has
    // stored no types or preferences.
    ASSERT_EQ(snapshot.prompt_types.size(), 3u);
    EXPECT_EQ(snapshot.prompt_types[0].name, "Code");
    EXPECT_EQ(snapshot.prompt_types[0].icon, "code-2");
    EXPECT_EQ(snapshot.preferences.theme, Theme::light);
    EXPECT_EQ(snapshot.preferences.interface_scale, 100);
    EXPECT_EQ(snapshot.preferences.view_mode, ViewMode::use);
    EXPECT_EQ(snapshot.preferences.group_by, std::nullopt);
    EXPECT_EQ(snapshot.preferences.order_by, SortOrder::date);
    EXPECT_FALSE(snapshot.preferences.show_variations);
}

TEST_F(SnapshotTest, BanksAndTagsSortWithoutAsciiCase) {
    // Plain byte order would put Personal before beta, since capitals come first. Ignoring ASCII
    // case gives Alpha, beta, Personal.
    execute("INSERT INTO banks(id,name) VALUES (2,'beta'),(3,'Alpha');"
        "INSERT INTO tags(id,name) VALUES (1,'beta'),(2,'Alpha'),(3,'gamma');"
        "INSERT INTO prompts(id,bank_id,text) VALUES (1,1,'x'),(2,2,'y');"
        "INSERT INTO prompt_tags VALUES (1,1),(1,2),(2,1),(1,3);"
        "UPDATE preferences SET bank_id=NULL;");
    const Snapshot snapshot = read_ok();
    ASSERT_EQ(snapshot.banks.size(), 3u);
    EXPECT_EQ(snapshot.banks[0].name, "Alpha");
    EXPECT_EQ(snapshot.banks[1].name, "beta");
    EXPECT_EQ(snapshot.banks[2].name, "Personal");
    // A bank without prompts stays in the list with a count of zero.
    EXPECT_EQ(snapshot.banks[0].prompt_count, 0);
    EXPECT_EQ(snapshot.banks[1].prompt_count, 1);
    ASSERT_EQ(snapshot.tags.size(), 3u);
    EXPECT_EQ(snapshot.tags[0].name, "Alpha");
    EXPECT_EQ(snapshot.tags[1].name, "beta");
    EXPECT_EQ(snapshot.tags[1].prompt_count, 2);
    // A prompt's tag ids follow the order of the tag list, Alpha (2), beta (1), gamma (3), not the
    // ids or the order of the link rows.
    EXPECT_EQ(find_prompt(snapshot, 1)->tag_ids, (Ids{2, 1, 3}));
    EXPECT_EQ(find_prompt(snapshot, 2)->tag_ids, (Ids{1}));
}

TEST_F(SnapshotTest, OwnBlockHidesTheSharedBlockOfTheSameKey) {
    // Prompt 1 has chosen options in both its own block and the shared one, so the result shows
    // which block wins and not merely which has a choice. Prompt 2 has no own block and must fall
    // back to the shared one.
    execute("INSERT INTO prompts(id,bank_id,text) VALUES (1,1,'Be {{tone}} and {{Tone}}.'),(2,1,'Say {{Tone}} then {{ tone }}');"
        "INSERT INTO blocks(id,prompt_id,key,mode) VALUES (10,NULL,'Tone','one'),(20,1,'tone','one');"
        "INSERT INTO block_options(id,block_id,position,text) VALUES (11,10,0,'shared'),(21,20,0,'own');"
        "INSERT INTO block_choices VALUES (1,11),(1,21),(2,11);");
    const Snapshot snapshot = read_ok();
    const Prompt* own = find_prompt(snapshot, 1);
    ASSERT_NE(own, nullptr);
    // Two markers lead to the same block, yet its id is listed once.
    EXPECT_EQ(own->used_block_ids, (Ids{20}));
    EXPECT_EQ(own->composed, "Be own and own.");
    ASSERT_EQ(own->blocks.size(), 1u);
    EXPECT_FALSE(own->blocks[0].shared);

    const Prompt* user = find_prompt(snapshot, 2);
    // A marker matches a key whatever its ASCII case and whatever spaces stand inside the braces,
    // so both {{Tone}} and {{ tone }} find block 10.
    EXPECT_EQ(user->used_block_ids, (Ids{10}));
    EXPECT_EQ(user->composed, "Say shared then shared");
    const LibraryBlock* shared = find_shared(snapshot, 10);
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(shared->block.shared);
    // Prompt 1 contains the marker but is no user of the shared block, because its own block fills
    // it.
    EXPECT_EQ(user_ids(*shared), (Ids{2}));
}

TEST_F(SnapshotTest, ChoicesAndUnknownMarkers) {
    // Option ids run against their positions (13, 12, 11 at 0, 1, 2), so sorting by id and sorting
    // by position give different results. Block 20 has a choice, but its key does not occur in the
    // text.
    execute("INSERT INTO prompts(id,bank_id,text) VALUES (1,1,'{{missing}} pick {{many}}!');"
        "INSERT INTO blocks(id,prompt_id,key,mode) VALUES (10,1,'many','many'),(20,1,'gone','one');"
        "INSERT INTO block_options(id,block_id,position,text) VALUES (13,10,0,'c'),(12,10,1,'b'),(11,10,2,'a'),"
        " (21,20,0,'stale');"
        "INSERT INTO block_choices VALUES (1,11),(1,21),(1,13);");
    const Snapshot snapshot = read_ok();
    ASSERT_EQ(snapshot.prompts.size(), 1u);
    const Prompt& prompt = snapshot.prompts[0];
    // Chosen ids are sorted by id and include 21, the choice in the block the text does not use.
    EXPECT_EQ(prompt.chosen_option_ids, (Ids{11, 13, 21}));
    EXPECT_EQ(prompt.used_block_ids, (Ids{10}));
    // The chosen options 13 and 11 are joined in position order as "c a". The marker no block
    // answers to disappears together with the space after it.
    EXPECT_EQ(prompt.composed, "pick c a!");
    ASSERT_EQ(prompt.blocks.size(), 2u);
    // Own blocks sort by key, so "gone" precedes "many" despite its higher id.
    EXPECT_EQ(prompt.blocks[0].key, "gone");
    ASSERT_EQ(prompt.blocks[1].options.size(), 3u);
    EXPECT_EQ(prompt.blocks[1].options[0].id, 13);
}

TEST_F(SnapshotTest, SharedBlocksListUsersFromEveryBankAndOwnBlocksStayWithTheirView) {
    // Prompt 2 sits in another bank and uses both the shared block and a block of its own, so the
    // one read shows which of the two reaches across banks.
    execute("INSERT INTO banks(id,name) VALUES (2,'Work'),(3,'Empty');"
        "INSERT INTO prompts(id,bank_id,name,text) VALUES (1,1,'here','{{style}}'),(2,2,'there','{{style}} {{own}}');"
        "INSERT INTO blocks(id,prompt_id,key,mode) VALUES (10,NULL,'style','fixed'),(20,2,'own','fixed');"
        "INSERT INTO block_options(id,block_id,position,text) VALUES (11,10,0,'plain'),(21,20,0,'mine');");
    const Snapshot filtered = read_ok();
    EXPECT_EQ(prompt_ids(filtered), (Ids{1}));
    ASSERT_EQ(filtered.shared_blocks.size(), 1u);
    // Users are gathered over the whole library; prompt 2 is listed although the view does not
    // contain it.
    EXPECT_EQ(user_ids(filtered.shared_blocks[0]), (Ids{1, 2}));
    // An own block travels with its prompt, so block 20 has no place in a view that leaves prompt
    // 2 out.
    for (const Prompt& prompt : filtered.prompts)
        for (const Block& block : prompt.blocks) EXPECT_NE(block.id, 20);

    // An empty view must not shorten the shared blocks: their options and users do not depend on
    // any prompt being shown.
    execute("UPDATE preferences SET bank_id=3");
    const Snapshot empty = read_ok();
    EXPECT_TRUE(empty.prompts.empty());
    ASSERT_EQ(empty.shared_blocks.size(), 1u);
    EXPECT_EQ(user_ids(empty.shared_blocks[0]), (Ids{1, 2}));
    ASSERT_EQ(empty.shared_blocks[0].block.options.size(), 1u);
    EXPECT_EQ(empty.shared_blocks[0].block.options[0].text, "plain");
}

TEST_F(SnapshotTest, UsersAreLabelledAndSortedByLowerCasedLabel) {
    // The names and texts cover each source of a label: a plain name, a padded name, and an empty
    // name where the first line with visible text counts, with either kind of line ending. Prompt
    // 10 has a different marker and must stay off the list.
    execute("INSERT INTO blocks(id,prompt_id,key,mode) VALUES (10,NULL,'topic','many');"
        "INSERT INTO prompts(id,bank_id,name,text) VALUES"
        " (1,1,'beta','{{topic}}'),(2,1,'alpha','{{topic}}'),(3,1,'Alpha','{{topic}}'),"
        " (4,1,'  Daily  ','{{topic}}'),"
        " (5,1,'',char(10)||'   '||char(10)||'  Summarise {{topic}}  '||char(10)||'More'),"
        " (6,1,'','{{topic}}'||char(10)||'   '||char(10)),"
        " (7,1,'','  '||char(13)||char(10)||char(9)||'Crlf {{topic}}'||char(13)||char(10)||'x'),"
        " (8,1,'Ärger','{{topic}}'),(9,1,'Zebra','{{topic}}'),(10,1,'unused','{{other}}');");
    const Snapshot snapshot = read_ok();
    ASSERT_EQ(snapshot.shared_blocks.size(), 1u);
    std::vector<std::string> labels;
    // Id and label are joined in one string so that a mismatch shows both at once.
    for (const BlockUser& user : snapshot.shared_blocks[0].used_by)
        labels.push_back(std::to_string(user.prompt_id) + ":" + user.label);
    // Lower-cased labels compare by UTF-8 bytes: "{" sorts after "z", and "ä" after every ASCII byte.
    EXPECT_EQ(labels, (std::vector<std::string>{"2:alpha", "3:Alpha", "1:beta", "7:Crlf {{topic}}", "4:Daily",
                                                "5:Summarise {{topic}}", "9:Zebra", "6:{{topic}}", "8:Ärger"}));
    // shared_users answers the same question for a single key by its own call; the loop below
    // holds both answers to the same users, labels and order.
    auto users = shared_users(connection(), "topic");
    ASSERT_TRUE(users) << users.error().debug_string();
    ASSERT_EQ(users->size(), snapshot.shared_blocks[0].used_by.size());
    for (std::size_t index = 0; index < users->size(); ++index) {
        EXPECT_EQ((*users)[index].prompt_id, snapshot.shared_blocks[0].used_by[index].prompt_id);
        EXPECT_EQ((*users)[index].label, snapshot.shared_blocks[0].used_by[index].label);
    }
}

// Calls prompt_label directly and needs no library. White space is meant in the wide sense: a name
// made of a space, a tab and a no-break space counts as blank and gives way to the text.
TEST(PromptLabel, NameElseFirstNonBlankLineElseUntitled) {
    const struct {
        const char* name;
        std::string_view prompt_name;
        std::string_view text;
        std::string_view label;
    } cases[] = {
        {"trimmed name", "  Daily  ", "text", "Daily"},
        {"name of white space", " \t\u00a0", "Body", "Body"},
        {"first non-blank line", "", "\n   \n  Summarise {{topic}}  \nMore", "Summarise {{topic}}"},
        {"carriage return", "", "\r\n Line\r\nNext", "Line"},
        {"only white space", "", "  \n\t\r\n \n", "Untitled prompt"},
        {"empty", "", "", "Untitled prompt"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(prompt_label(row.prompt_name, row.text), row.label);
    }
}

// SQL decides whether a prompt has its own block of a shared key with SQLite's lower(trim(key)),
// which folds only ASCII letters and strips only spaces, while the used block of a marker is chosen
// with the full Unicode rule. Both results must come out as those rules give them, and the snapshot's
// users must match what shared_users answers for each key.
TEST_F(SnapshotTest, SharedUsersFollowSqliteFoldingWhileUsedBlocksFollowUnicodeFolding) {
    // Blocks 10 and 13 have keys that SQLite keeps apart but Unicode folding makes equal, so a
    // marker for either can be filled by just one of them while both keep their own user lists.
    execute("INSERT INTO blocks(id,prompt_id,key,mode) VALUES"
        " (10,NULL,'Ärger','fixed'),(11,NULL,'tone','fixed'),(12,NULL,'MOOD','fixed'),(13,NULL,'ärger','fixed');"
        "INSERT INTO block_options(block_id,position,text) VALUES (10,0,'shared A'),(11,0,'shared tone'),"
        " (12,0,'shared mood'),(13,0,'shared a');"
        "INSERT INTO prompts(id,bank_id,name,text) VALUES"
        " (1,1,'p1','{{ärger}} {{tone}} {{mood}}'),"
        " (2,1,'p2','{{ÄRGER}} {{Tone}} {{Mood}}'),"
        " (3,1,'p3','{{ärger}} {{TONE}}'),"
        " (4,1,'p4','no markers');"
        // Prompt 1: own 'ÄRGER' (the same key as both shared ärger keys; SQLite folds it to 'Ärger'),
        // own tab-padded 'tone' (the same key, but SQLite's trim keeps the tab), own ' mood ' (the same
        // key both ways).
        "INSERT INTO blocks(id,prompt_id,key,mode) VALUES (20,1,'ÄRGER','fixed'),(21,1,char(9)||'tone','fixed'),"
        " (22,1,' mood ','fixed'),"
        // Prompt 3: own 'ärger', which SQLite leaves as it is.
        " (30,3,'ärger','fixed');"
        "INSERT INTO block_options(block_id,position,text) VALUES (20,0,'own A'),(21,0,'own tone'),(22,0,'own mood'),"
        " (30,0,'own a');");
    const Snapshot snapshot = read_ok();
    // All three markers are filled by own blocks, since Unicode folding joins ÄRGER with ärger and
    // its trimming also removes the tab before tone.
    EXPECT_EQ(find_prompt(snapshot, 1)->used_block_ids, (Ids{20, 21, 22}));
    EXPECT_EQ(find_prompt(snapshot, 1)->composed, "own A own tone own mood");
    // Without own blocks the first shared block of the key in list order wins (lower(key) then id;
    // SQLite leaves Ä as it is, so 'Ärger' and 'ärger' order by their bytes).
    EXPECT_EQ(find_prompt(snapshot, 2)->used_block_ids, (Ids{10, 11, 12}));
    EXPECT_EQ(find_prompt(snapshot, 2)->composed, "shared A shared tone shared mood");
    // The own block 30 fills the first marker, and {{TONE}} falls to the shared block 11. The ids
    // come in marker order, not sorted.
    EXPECT_EQ(find_prompt(snapshot, 3)->used_block_ids, (Ids{30, 11}));

    const struct {
        std::int64_t block;
        Ids users;
    } cases[] = {
        {10, {2, 3}},     // prompt 1's 'ÄRGER' folds to 'Ärger'; prompt 3's 'ärger' does not
        {11, {1, 2, 3}},  // the tab keeps prompt 1's own block apart under SQLite's trim
        {12, {2}},        // ' mood ' is 'mood' both ways
        {13, {1, 2}},     // prompt 3's 'ärger' matches; prompt 1 is listed although its own block fills it
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.block);
        const LibraryBlock* shared = find_shared(snapshot, row.block);
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(user_ids(*shared), row.users);
        // Asked with the key as it is stored, such as 'MOOD', so shared_users has to fold it
        // itself.
        auto users = shared_users(connection(), shared->block.key);
        ASSERT_TRUE(users) << users.error().debug_string();
        Ids direct;
        for (const BlockUser& user : *users) direct.push_back(user.prompt_id);
        EXPECT_EQ(direct, row.users);
    }
}

// The snapshot composes with the blocks it has already matched to each marker; the result must be
// what composition::compose gives for the same prompt.
TEST_F(SnapshotTest, ComposedTextsMatchComposition) {
    // A template's place in this list, counted from 1, is its prompt id, and the checks at the end
    // refer to prompts 10, 20, 22 and 23. Add new templates at the end. They are pasted into SQL
    // between single quotes, so none may contain one.
    const char* templates[] = {
        "A {{empty}} B",
        "{{empty}} B",
        "A {{empty}}",
        "A {{empty}}, B",
        "x {{empty}} {{none}} y",
        "x {{empty}}{{none}} y",
        "A\t{{empty}}",
        "Intro\n{{list}}\nEnd",
        "  {{list}}",
        "Use {{list}} words {{LIST}}",
        "Intro\n\n{{empty}}\n\nBody",
        "Intro\n\n{{empty}}\nBody",
        "{{empty}}\n\nBody",
        "Intro\r\n{{empty}}\r\nBody",
        "A\n{{empty}}\n{{none}}\nB",
        "A\n{{empty}}\n",
        "Title\n\n{{empty}}",
        "{{empty}}",
        "{{}} and {{a}b}} {{{{fixed}}}",
        "{{ shared }} {{Shared}} {{fixed}}\n  {{fixed}}  \nend {{one}}",
        "long line {{one}} {{one}} {{empty}} {{one}} {{none}} {{shared}} tail",
        "A {{quiet}} B {{fixed}}",
        "Intro\n{{quiet}}\n{{Quiet}}\nEnd",
    };
    // 'quiet' is a shared block that no prompt has a choice in.
    execute("INSERT INTO blocks(id,prompt_id,key,mode) VALUES (1,NULL,'shared','many'),(2,NULL,'fixed','fixed'),"
        " (3,NULL,'quiet','one');"
        "INSERT INTO block_options(id,block_id,position,text) VALUES (1,1,0,'s1'),(2,1,1,'s2'),(3,2,0,'F'),"
        " (4,3,0,'q');");
    // Own blocks get the ids prompt * 10, + 1 and + 2, so prompt 10 has 100, 101 and 102. The
    // lowest is 10, clear of the shared blocks 1 to 3.
    std::int64_t id = 1;
    for (const char* text : templates) {
        const std::string prompt = std::to_string(id);
        const std::string block = std::to_string(id * 10);
        // Each prompt gets the same three blocks: list with both options chosen, empty with none
        // chosen, and one with o2 chosen. AND binds tighter than OR in the last condition, so
        // options 1 and 2 of the shared block are chosen for each prompt, whatever the block ids
        // say.
        execute("INSERT INTO prompts(id,bank_id,text) VALUES (" + prompt + ",1,'" + std::string(text) + "');"
            "INSERT INTO blocks(id,prompt_id,key,mode) VALUES (" + block + "," + prompt + ",'list','many'),(" +
            block + "+1," + prompt + ",'empty','one'),(" + block + "+2," + prompt + ",'one','one');"
            "INSERT INTO block_options(block_id,position,text) VALUES (" + block + ",0,'l1'),(" + block +
            ",1,'l2'),(" + block + "+1,0,'never'),(" + block + "+2,0,'o1'),(" + block + "+2,1,'o2');"
            "INSERT INTO block_choices(prompt_id,option_id) SELECT " + prompt + ",o.id FROM block_options o"
            " WHERE o.block_id IN (" + block + "," + block + "+2) AND o.text IN ('l1','l2','o2') OR o.id IN (1,2);");
        ++id;
    }
    const Snapshot snapshot = read_ok();
    ASSERT_EQ(snapshot.prompts.size(), std::size(templates));
    // compose takes plain blocks, so the user lists are dropped and the snapshot's order is kept.
    std::vector<Block> shared;
    for (const LibraryBlock& block : snapshot.shared_blocks) shared.push_back(block.block);
    for (const Prompt& prompt : snapshot.prompts) {
        SCOPED_TRACE(prompt.text);
        EXPECT_EQ(prompt.composed, composition::compose(prompt.text, prompt.blocks, shared, prompt.chosen_option_ids));
    }
    // Fixed texts beside the comparison: without them, the test would still pass if both ways of
    // composing went wrong in the same manner.
    EXPECT_EQ(find_prompt(snapshot, 10)->composed, "Use l1 l2 words l1 l2");
    EXPECT_EQ(find_prompt(snapshot, 20)->composed, "s1 s2 s1 s2 F\n  F  \nend o2");
    // A marker that yields nothing takes one neighbouring space with it, so "A {{quiet}} B" leaves
    // a single space between A and B.
    EXPECT_EQ(find_prompt(snapshot, 22)->composed, "A B F");
    // Lines that hold only an empty marker vanish along with their line breaks.
    EXPECT_EQ(find_prompt(snapshot, 23)->composed, "Intro\nEnd");
}

TEST_F(SnapshotTest, LoadBlocksListsSharedBlocksFirstWithOptionsInPositionOrder) {
    // Insertion order, ids and keys all disagree, so only the intended sort gives the expected
    // list.
    execute("INSERT INTO prompts(id,bank_id,text) VALUES (1,1,'x'),(2,1,'y');"
        "INSERT INTO blocks(id,prompt_id,key,mode) VALUES (1,2,'b','many'),(2,NULL,'Z','fixed'),(3,1,'A','one'),"
        " (4,NULL,'a','one'),(5,1,'c','one');"
        "INSERT INTO block_options(id,block_id,position,name,text,flagged) VALUES"
        " (1,4,2,'late','third',1),(2,4,0,'','first',0),(3,4,1,'mid','second',0);");
    auto blocks = load_blocks(connection());
    ASSERT_TRUE(blocks) << blocks.error().debug_string();
    std::vector<std::int64_t> ids;
    for (const Block& block : *blocks) ids.push_back(*block.id);
    // Shared blocks come first by key without ASCII case: a (4), Z (2). The own blocks then sort
    // by key across prompts, A (3), b (1), c (5), so prompt 2's block lands between the two of
    // prompt 1.
    EXPECT_EQ(ids, (Ids{4, 2, 3, 1, 5}));
    EXPECT_TRUE((*blocks)[0].shared);
    EXPECT_FALSE((*blocks)[2].shared);
    EXPECT_EQ((*blocks)[1].mode, BlockMode::fixed);
    EXPECT_EQ((*blocks)[3].mode, BlockMode::many);
    // The fields are id, name, text and flagged. The positions 0, 1 and 2 belong to options 2, 3
    // and 1.
    const std::vector<BlockOption> expected{{2, "", "first", false}, {3, "mid", "second", false}, {1, "late", "third", true}};
    EXPECT_EQ((*blocks)[0].options, expected);
}

TEST_F(SnapshotTest, UnknownModeTextReadsAsOne) {
    // The table's checks would refuse 'Many', so they are suspended for this one insert.
    execute("PRAGMA ignore_check_constraints=1;"
        "INSERT INTO blocks(id,prompt_id,key,mode) VALUES (1,NULL,'k','Many');"
        "PRAGMA ignore_check_constraints=0;");
    auto blocks = load_blocks(connection());
    ASSERT_TRUE(blocks);
    ASSERT_EQ(blocks->size(), 1u);
    // Mode texts are matched exactly, capitals included, and an unknown one falls back instead of
    // failing the read. Stored preferences are treated more strictly.
    EXPECT_EQ((*blocks)[0].mode, BlockMode::one);
}

TEST_F(SnapshotTest, InvalidStoredPreferencesAreRefusedInOrder) {
    // The rows with two bad values fix the order of the checks: scale, then theme, then view mode,
    // then grouping, then prompt order. Only the first problem is reported.
    const struct {
        const char* name;
        const char* assignments;
        const char* sentence;
    } cases[] = {
        {"scale", "interface_scale=85", "The stored interface scale preference is invalid."},
        {"scale before theme", "interface_scale=85, theme='blue'", "The stored interface scale preference is invalid."},
        {"theme case", "theme='Dark'", "The stored theme preference is invalid."},
        {"theme before view", "theme=' dark', view_mode='x'", "The stored theme preference is invalid."},
        {"view mode", "view_mode='Use'", "The stored view mode preference is invalid."},
        {"grouping", "group_by='tag', order_by='x'", "The stored grouping preference is invalid."},
        {"order", "order_by='names'", "The stored prompt order is invalid."},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The first UPDATE puts valid values back, because nothing undoes the previous case;
        // otherwise an earlier bad scale would hide the later errors.
        execute("PRAGMA ignore_check_constraints=1;"
            "UPDATE preferences SET interface_scale=100,theme='light',view_mode='use',group_by=NULL,order_by='date';"
            "UPDATE preferences SET " + std::string(row.assignments) + ";PRAGMA ignore_check_constraints=0;");
        // Preferences are checked the same way whether or not they are used to filter.
        for (bool filtered : {true, false}) {
            auto result = read(filtered);
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().to_string(), row.sentence);
        }
    }
    // Sets all the checked columns at once, which also replaces the bad order left by the last
    // case, and picks values other than the defaults so that a column that was never read would
    // show.
    execute("PRAGMA ignore_check_constraints=1;"
        "UPDATE preferences SET interface_scale=120,theme='dark',view_mode='manage',group_by='type',order_by='name',"
        " show_variations=1;");
    const Preferences preferences = read_ok().preferences;
    EXPECT_EQ(preferences.interface_scale, 120);
    EXPECT_EQ(preferences.theme, Theme::dark);
    EXPECT_EQ(preferences.view_mode, ViewMode::manage);
    EXPECT_EQ(preferences.group_by, GroupField::type);
    EXPECT_EQ(preferences.order_by, SortOrder::name);
    EXPECT_TRUE(preferences.show_variations);
}

// A value read as an integer or a text must be stored as one: anything else fails the read with a
// database error naming the column, while values that the reads never take (rows outside the view,
// link rows that join nothing, option positions) do not.
TEST_F(SnapshotTest, ValuesOfAnotherKindFailOnlyWhereTheyAreRead) {
    // Prompt 1 is in the selected bank and prompt 2 is not; both carry the tag. A corrupted row
    // can thus be placed inside or outside the view.
    execute("INSERT INTO banks(id,name) VALUES (2,'Work');"
        "INSERT INTO prompts(id,bank_id,name,text) VALUES (1,1,'here','{{k}}'),(2,2,'there','{{k}}');"
        "INSERT INTO tags(id,name) VALUES (1,'t');"
        "INSERT INTO prompt_tags VALUES (1,1),(2,1);");
    // Prompt 2's text is needed only to find users of a shared block, and only if prompt 2 has no
    // own block of that key, which three of the cases tell apart. The messages carry the column's
    // index, so reordering the columns of a read changes the expected sentences. tag_count is 2
    // because both prompts are tagged.
    const struct {
        const char* name;
        const char* corruption;
        const char* error;  // empty: the read succeeds
        std::int64_t tag_count = 2;
    } cases[] = {
        // copy_count's CHECK(copy_count >= 0) lets texts and fractions through.
        {"text count", "UPDATE prompts SET copy_count='many' WHERE id=1",
         "Invalid column type Text at index: 6, name: copy_count"},
        {"fractional count", "UPDATE prompts SET copy_count=2.5 WHERE id=1",
         "Invalid column type Real at index: 6, name: copy_count"},
        {"blob creation time", "UPDATE prompts SET created_at=X'00' WHERE id=1",
         "Invalid column type Blob at index: 7, name: created_at"},
        {"count outside the view", "UPDATE prompts SET copy_count='many' WHERE id=2", ""},
        {"text outside the view, no shared block", "UPDATE prompts SET text=X'7B7B6B7D7D' WHERE id=2", ""},
        {"text outside the view, read for a shared block's users",
         "UPDATE prompts SET text=X'7B7B6B7D7D' WHERE id=2; INSERT INTO blocks(prompt_id,key,mode) VALUES (NULL,'k','one')",
         "Invalid column type Blob at index: 3, name: text"},
        {"text outside the view, own block covers the shared key",
         "UPDATE prompts SET text=X'7B7B6B7D7D' WHERE id=2; INSERT INTO blocks(prompt_id,key,mode) VALUES"
         " (NULL,'k','one'),(2,'K','one')",
         ""},
        {"bank id that is no integer, filtered out", "UPDATE prompts SET bank_id='x' WHERE id=2", ""},
        {"bank id that is no integer, in the view", "UPDATE prompts SET bank_id='x' WHERE id=2; UPDATE preferences SET bank_id=NULL",
         "Invalid column type Text at index: 1, name: bank_id"},
        {"tag name", "UPDATE tags SET name=X'41' WHERE id=1", "Invalid column type Blob at index: 1, name: name"},
        {"option of a block outside the view", "INSERT INTO blocks(id,prompt_id,key,mode) VALUES (9,2,'k','one');"
         " INSERT INTO block_options(block_id,position,name,text) VALUES (9,0,X'41','a')",
         "Invalid column type Blob at index: 3, name: name"},
        {"block key", "INSERT INTO blocks(prompt_id,key,mode) VALUES (2,X'6B','one')",
         "Invalid column type Blob at index: 2, name: key"},
        {"collapsed group", "INSERT INTO collapsed_groups VALUES (X'41')",
         "Invalid column type Blob at index: 0, name: group_key"},
        {"tag link to no tag", "INSERT INTO prompt_tags VALUES (1,'x'),(1,1.5)", ""},
        // A tag counts every link row of its own, whatever the row's prompt id holds.
        {"tag link from no prompt", "INSERT INTO prompt_tags VALUES ('x',1)", "", 3},
        {"choice of no prompt", "INSERT INTO block_choices VALUES ('x',5)", ""},
        {"stored preference of another kind before an invalid one",
         "UPDATE preferences SET interface_scale=85, show_variations='yes'",
         "Invalid column type Text at index: 6, name: show_variations"},
    };
    // Each case runs inside its own savepoint, so the damage of one never reaches the next.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // foreign_keys cannot change inside a transaction.
        execute("PRAGMA foreign_keys=0; PRAGMA ignore_check_constraints=1; SAVEPOINT corrupt;");
        execute(row.corruption);
        // Calls snapshot directly and not through read(), because the savepoint has already opened
        // a transaction and SQLite does not allow a BEGIN inside one.
        auto result = snapshot(connection(), true);
        // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE closes it, and
        // only then can foreign_keys be switched back on. The result is a value of its own, so it
        // can be checked after the rows are restored.
        execute("ROLLBACK TO corrupt; RELEASE corrupt; PRAGMA ignore_check_constraints=0; PRAGMA foreign_keys=1;");
        if (std::string_view(row.error).empty()) {
            ASSERT_TRUE(result) << result.error().debug_string();
            ASSERT_EQ(result->tags.size(), 1u);
            // Prompt 2's link counts here although that prompt is outside the view.
            EXPECT_EQ(result->tags[0].prompt_count, row.tag_count);
            // Links that join no tag add nothing to the prompt, so its one real tag is all that
            // remains.
            for (const Prompt& prompt : result->prompts) EXPECT_EQ(prompt.tag_ids, (Ids{1}));
            for (const Prompt& prompt : result->prompts) EXPECT_TRUE(prompt.chosen_option_ids.empty());
        } else {
            ASSERT_FALSE(result);
            // Checks the kind of error as well as its sentence, since other kinds also turn into
            // text through to_string.
            ASSERT_TRUE(std::holds_alternative<Error::Database>(result.error().value));
            EXPECT_EQ(result.error().to_string(), row.error);
        }
    }
}

// Positions are only ordered by, never read, so a position of another kind (the schema asks only
// that it be at least 0) is ordered as SQLite orders values: integers and reals by value, then texts.
TEST_F(SnapshotTest, OptionsOfOddPositionsFollowSqliteValueOrder) {
    execute("INSERT INTO blocks(id,prompt_id,key,mode) VALUES (1,NULL,'k','many');"
        "INSERT INTO block_options(id,block_id,position,text) VALUES (1,1,'b','t1'),(2,1,1.5,'t2'),(3,1,2,'t3'),"
        " (4,1,0,'t4'),(5,1,'a','t5');");
    auto blocks = load_blocks(connection());
    ASSERT_TRUE(blocks) << blocks.error().debug_string();
    ASSERT_EQ(blocks->size(), 1u);
    Ids order;
    for (const BlockOption& option : (*blocks)[0].options) order.push_back(*option.id);
    Ids expected;
    // Asks SQLite for the order of the same rows, as the prompt order test does.
    auto statement = prepare(connection(), "SELECT id FROM block_options ORDER BY block_id,position");
    ASSERT_TRUE(statement);
    while (statement->step().value_or(false)) expected.push_back(statement->integer(0));
    EXPECT_EQ(order, expected);
    // The written-out list, 0, 1.5, 2, 'a', 'b' by position, also guards against the query ending
    // early with too few rows.
    EXPECT_EQ(order, (Ids{4, 2, 3, 5, 1}));
}

TEST_F(SnapshotTest, MissingPreferencesRowIsADatabaseError) {
    // The library is expected to hold one preferences row. Without it the read fails and does not
    // fall back to default preferences.
    execute("DELETE FROM preferences");
    auto result = read(true);
    ASSERT_FALSE(result);
    EXPECT_TRUE(std::holds_alternative<Error::Database>(result.error().value));
}

}  // namespace
}  // namespace vellum_quills::library
