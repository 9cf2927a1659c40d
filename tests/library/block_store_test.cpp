/*
 * Exercises saving a prompt's own blocks, saving shared blocks, choosing options and composing a
 * draft, against a real library file. Tests set up rows through the ChangeFixture helpers, call
 * the function under test, mostly inside a transaction, then read the tables back with SQL.
 * Refusal tests compare the error text, and several also compare the bytes of the file before and
 * after, so a half-finished write shows up. Key matching runs through all groups: keys are
 * trimmed, compared without regard to letter case even outside ASCII, and a prompt's own block
 * hides a shared block of the same key.
 */
#include "library/block_store.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "library/change_fixture.h"

namespace vellum_quills::library::change_test {
namespace {

// The defaults describe an option that is not stored yet. Passing an id means the stored option
// with that id is to be kept and updated, which is what lets its choices survive a save.
BlockOption option(std::string text, std::optional<std::int64_t> id = std::nullopt, std::string name = {}) {
    return BlockOption{.id = id, .name = std::move(name), .text = std::move(text)};
}

// Without an id the block is new. The mode comes before the id, so a test that updates a stored
// block has to spell out the mode too.
Block block(std::string key, std::vector<BlockOption> options, BlockMode mode = BlockMode::one,
            std::optional<std::int64_t> id = std::nullopt, bool shared = false) {
    return Block{.id = id, .key = std::move(key), .mode = mode, .shared = shared, .options = std::move(options)};
}

// Query results are compared as text, so expected ids are turned into strings here. The order is
// kept as given and has to match the ORDER BY of the query.
std::vector<std::string> strings(std::initializer_list<std::int64_t> values) {
    std::vector<std::string> out;
    for (std::int64_t value : values) out.push_back(std::to_string(value));
    return out;
}

// Each helper opens its own transaction around one call, so a returned error should leave neither
// changed rows nor an open transaction behind.
class BlockStore : public ChangeFixture {
protected:
    Result<void> save_blocks_of(std::int64_t prompt_id, const std::vector<Block>& blocks) {
        // The marker checks work on the text passed in, so it is read back from the stored prompt.
        // A test therefore picks the markers through the text it gives add_prompt.
        const std::string prompt_text = text("SELECT text FROM prompts WHERE id=" + std::to_string(prompt_id));
        return in_transaction([&](Connection& c) { return save_blocks(c, prompt_id, prompt_text, blocks); });
    }
    Result<std::int64_t> save_shared(const Block& shared_block) {
        // The transaction body returns no value, so the new id leaves it through this captured
        // variable. VQ_TRY returns the error first, so the initial 0 is not handed out as an id
        // when the save is refused.
        std::int64_t id = 0;
        VQ_TRY(in_transaction([&](Connection& c) -> Result<void> {
            VQ_TRY_ASSIGN(id, save_shared_block(c, shared_block));
            return {};
        }));
        return id;
    }
    Result<void> choose_option(std::int64_t prompt_id, std::int64_t option, bool chosen) {
        return in_transaction([&](Connection& c) { return set_choice(c, prompt_id, option, chosen); });
    }
    // Sorted by option id, not by position, so expected lists must be in rising id order.
    std::vector<std::string> choices_of(std::int64_t prompt_id) {
        return texts("SELECT option_id FROM block_choices WHERE prompt_id=" + std::to_string(prompt_id) +
                     " ORDER BY option_id");
    }
};

// Refusals of a prompt's own blocks, each in a fresh library holding the prompt "{{tone}} {{style}}"
// (id 1) with an own block tone (options calm, warm), another prompt (id 2) with an own block
// "mood", and a shared block "Voice".
struct BlocksRefusal {
    const char* name;
    // The first prompt is stored with this text, so each row decides which markers its blocks are
    // checked against.
    std::string text;
    // The complete list sent for the prompt. A stored block missing from it counts as dropped.
    std::vector<Block> blocks;
    std::string_view message;
};

// The rows are built before any library exists, so they need ids known in advance. These hold
// because a fresh library numbers its rows from 1 in the order the test adds them; the test
// asserts the block ids and the mood option before using them.
constexpr std::int64_t tone_id = 1, mood_id = 2, voice_id = 3;
constexpr std::int64_t calm_id = 1, warm_id = 2, mood_option_id = 3;

constexpr std::string_view invalid_key = "Block names need 1 to 40 characters without braces.";

// Several rows break two rules at once to pin down the order of checks. For tone followed by TONE
// with a blank option, the blank option is reported, not the repeated name. For two blocks called
// other in a text with only {{tone}}, the missing marker of the first is reported before the
// repeat. Changing the order of checks changes which message the user sees.
std::vector<BlocksRefusal> blocks_refusals() {
    // The missing_row_text rows cover ids that exist but belong elsewhere: a block of another
    // prompt, a shared block sent as own, an option of another block, and a stored option inside a
    // new block. Existing in the table is not enough; the owner must match. The last row omits the
    // stored tone block and sends a new TONE, which is refused although the old one would be
    // dropped by the same save.
    return {
        {"key of 41 characters", "{{tone}}", {block(std::string(41, 'k'), {option("a")})}, invalid_key},
        {"key with a brace", "{{tone}}", {block("to{ne", {option("a")})}, invalid_key},
        {"key with a line break inside", "{{tone}}", {block("to\nne", {option("a")})}, invalid_key},
        {"blank key", "{{tone}}", {block(" \t", {option("a")})}, invalid_key},
        {"option of spaces only", "{{tone}}", {block("tone", {option("calm"), option("  \n")})},
         "Enter some text for every block option."},
        {"fixed without option", "{{tone}}", {block("tone", {}, BlockMode::fixed)}, "A fixed block has exactly one text."},
        {"fixed with two options", "{{tone}}", {block("tone", {option("a"), option("b")}, BlockMode::fixed)},
         "A fixed block has exactly one text."},
        {"same key in two blocks", "{{tone}}", {block("Tone", {option("a")}), block(" tone ", {option("b")})},
         "Two blocks have the same name."},
        {"same key only under the full lower-case mapping", "{{Ärger}}",
         {block("Ärger", {option("a")}), block("ärger", {option("b")})}, "Two blocks have the same name."},
        {"the second block's own checks come before the repeat", "{{tone}}",
         {block("tone", {option("a")}), block("TONE", {option(" ")})}, "Enter some text for every block option."},
        {"the first block's marker check comes before the repeat", "{{tone}}",
         {block("other", {option("a")}), block("other", {option("b")})},
         "Every block must appear as {{name}} in the prompt text."},
        {"block without marker", "{{tone}}", {block("tone", {option("a")}), block("style", {option("b")})},
         "Every block must appear as {{name}} in the prompt text."},
        {"marker without block", "{{tone}} {{style}}", {block("tone", {option("a")})},
         "Every {{name}} in the prompt text needs a block."},
        {"own block with a shared block's key", "{{voice}}", {block("VOICE", {option("a")})},
         "A shared block already has that name. Use it, or choose another name."},
        {"stored own block renamed to a shared block's key", "{{voice}}",
         {block("voice", {option("calm", calm_id)}, BlockMode::one, tone_id)},
         "A shared block already has that name. Use it, or choose another name."},
        {"block of another prompt", "{{mood}}", {block("mood", {option("a")}, BlockMode::one, mood_id)}, missing_row_text},
        {"shared block sent as own", "{{Voice}}", {block("Voice", {option("a")}, BlockMode::one, voice_id)},
         missing_row_text},
        {"new block with a stored option", "{{fresh}}", {block("fresh", {option("calm", calm_id)})}, missing_row_text},
        {"option of another block", "{{tone}}",
         {block("tone", {option("calm", calm_id), option("x", mood_option_id)}, BlockMode::one, tone_id)}, missing_row_text},
        {"dropped block's key taken by a new block", "{{tone}}", {block("TONE", {option("a")})},
         "A shared block already has that name. Use it, or choose another name."},
    };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BlocksRefusal. It makes a failure show the row's name instead of a dump of the object.
void PrintTo(const BlocksRefusal& row, std::ostream* out) { *out << row.name; }

class RefusedBlocks : public BlockStore, public ::testing::WithParamInterface<BlocksRefusal> {};

TEST_P(RefusedBlocks, ChangeNothing) {
    const BlocksRefusal& row = GetParam();
    const std::int64_t prompt = add_prompt(row.text);
    const std::int64_t other = add_prompt("{{mood}}");
    // The order of these additions fixes the ids: tone, mood, Voice become 1, 2, 3, and calm,
    // warm, low become options 1, 2, 3. Adding a block in between would make the rows point at the
    // wrong data.
    ASSERT_EQ(add_block(prompt, "tone", "one", {"calm", "warm"}), tone_id);
    ASSERT_EQ(add_block(other, "mood", "one", {"low"}), mood_id);
    ASSERT_EQ(add_block(std::nullopt, "Voice", "one", {"soft"}), voice_id);
    ASSERT_EQ(option_id(mood_id, 0), mood_option_id);
    // Gives the prompt a choice that a partly applied save could lose.
    choose(prompt, calm_id);
    // Taken after the whole setup, so that any later difference comes from the refused save.
    const std::string before = file_bytes();

    auto saved = save_blocks_of(prompt, row.blocks);

    EXPECT_EQ(error_text(saved), row.message);
    EXPECT_FALSE(connection().in_transaction());
    // Comparing inside EXPECT_TRUE keeps a failure from printing two whole database files.
    EXPECT_TRUE(file_bytes() == before) << "the library file changed";
}

INSTANTIATE_TEST_SUITE_P(OwnBlocks, RefusedBlocks, ::testing::ValuesIn(blocks_refusals()),
                         [](const ::testing::TestParamInfo<BlocksRefusal>& param_info) {
                             std::string name = param_info.param.name;
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, so "key of 41 characters" becomes
                             // "key_of_41_characters". Row names must still differ after this
                             // replacement, since duplicate test names are rejected. The cast is
                             // needed because isalnum is undefined for negative char values.
                             std::replace_if(name.begin(), name.end(),
                                             [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                             return name;
                         });

// Two stored blocks trade keys in one save. Both orders of the list are tried, so the refusal
// cannot depend on which block is handled first.
TEST_F(BlockStore, SwappedKeysAreRefusedBeforeTheUniqueIndexSeesThem) {
    const std::int64_t prompt = add_prompt("{{a}} {{b}}");
    const std::int64_t a = add_block(prompt, "a", "one", {"x"});
    const std::int64_t b = add_block(prompt, "b", "one", {"y"});
    // Keys swapped in other letter case: the index folds them alike and would fail with a
    // uniqueness error, which reads as a bank-name clash to the user.
    for (const auto& blocks : {std::vector<Block>{block("B", {}, BlockMode::many, a), block("A", {}, BlockMode::many, b)},
                               std::vector<Block>{block("A", {}, BlockMode::many, b), block("B", {}, BlockMode::many, a)}}) {
        auto saved = save_blocks_of(prompt, blocks);
        EXPECT_EQ(error_text(saved), "A shared block already has that name. Use it, or choose another name.");
        // A zero extended code shows that the refusal came from the store's own check and not from
        // a failed SQLite constraint. The conditional avoids asking a successful result for its
        // error.
        EXPECT_EQ(saved ? 0 : saved.error().extended_code(), 0);
    }
}

TEST_F(BlockStore, StoresTrimmedKeysAndNamesAndTextsAsGiven) {
    // The longest key allowed. It is sent with two leading spaces and a tab, 43 characters in all,
    // so it passes only if the length is counted after trimming. The second key starts with an
    // ideographic space, so trimming has to cover more than ASCII blanks.
    const std::string forty(40, 'k');
    const std::int64_t prompt = add_prompt("{{" + forty + "}} {{tone}}");
    auto saved = save_blocks_of(prompt, {block("  " + forty + "\t", {option(" spaced text ", std::nullopt, "  Name ")}),
                                         block("\u3000tone\n", {option("calm")}, BlockMode::many)});
    ASSERT_TRUE(saved) << saved.error().debug_string();
    EXPECT_EQ(texts("SELECT key||'|'||mode FROM blocks ORDER BY key"),
              (std::vector<std::string>{forty + "|one", "tone|many"}));
    // The option's name loses its outer spaces while its text keeps them, because spacing in the
    // text is part of what gets inserted into the prompt.
    EXPECT_EQ(text("SELECT name||'|'||text FROM block_options ORDER BY id LIMIT 1"), "Name| spaced text ");
}

// The marker {{STYLE}} has no block in the list but is satisfied by the shared Style, whose key
// differs only in case. The save must not create an own copy of it.
TEST_F(BlockStore, SharedBlockServesAMarkerWithoutOwnBlock) {
    const std::int64_t prompt = add_prompt("{{tone}} {{STYLE}}");
    add_block(std::nullopt, "Style", "one", {"plain"});
    auto saved = save_blocks_of(prompt, {block("tone", {option("calm")})});
    ASSERT_TRUE(saved) << saved.error().debug_string();
    EXPECT_EQ(texts("SELECT key FROM blocks WHERE prompt_id IS NOT NULL"), (std::vector<std::string>{"tone"}));
}

TEST_F(BlockStore, EmptyListDropsEveryOwnBlockWithOptionsAndChoices) {
    // The text has to be free of markers, because an empty list would otherwise be refused for a
    // marker without a block.
    const std::int64_t prompt = add_prompt("No markers");
    const std::int64_t tone = add_block(prompt, "tone", "one", {"calm"});
    const std::int64_t shared = add_block(std::nullopt, "style", "one", {"plain"});
    choose(prompt, option_id(tone, 0));
    auto saved = save_blocks_of(prompt, {});
    ASSERT_TRUE(saved) << saved.error().debug_string();
    EXPECT_EQ(texts("SELECT id FROM blocks"), strings({shared}));
    // The one option left belongs to the shared block, which the prompt's list does not control.
    // The dropped block takes its option and the choice of that option with it.
    EXPECT_EQ(integer("SELECT COUNT(*) FROM block_options"), 1);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM block_choices"), 0);
}

TEST_F(BlockStore, SharedFlagDecidesWhereAnUpdatedBlockBelongs) {
    const std::int64_t prompt = add_prompt("{{tone}} {{voice}}");
    const std::int64_t user = add_prompt("{{voice}}");
    const std::int64_t tone = add_block(prompt, "tone", "one", {"calm"});
    const std::int64_t voice = add_block(std::nullopt, "voice", "one", {"soft"});

    // An own block sent as shared becomes shared; a shared block is updated in place, and a new key
    // given this way rewrites no prompt.
    auto saved = save_blocks_of(prompt, {block("tone", {option("calm", option_id(tone, 0))}, BlockMode::one, tone, true),
                                         block("Voice", {option("loud")}, BlockMode::many, voice, true)});
    ASSERT_TRUE(saved) << saved.error().debug_string();
    EXPECT_EQ(texts("SELECT id||'|'||IFNULL(prompt_id,'shared')||'|'||key||'|'||mode FROM blocks ORDER BY id"),
              (std::vector<std::string>{std::to_string(tone) + "|shared|tone|one",
                                        std::to_string(voice) + "|shared|Voice|many"}));
    // The option loud was sent without an id and the stored soft was not listed, so the save adds
    // the first and removes the second.
    EXPECT_EQ(texts("SELECT text FROM block_options WHERE block_id=" + std::to_string(voice)),
              (std::vector<std::string>{"loud"}));
    // The stored marker may keep its old spelling, since {{voice}} still matches the key Voice.
    EXPECT_EQ(text("SELECT text FROM prompts WHERE id=" + std::to_string(user)), "{{voice}}");
}

// Positions come from the order of the list, not from the stored rows: B moves from 1 to 0, the
// new option takes 1, and A moves from 0 to 2.
TEST_F(BlockStore, ReorderedOptionsTakeTheirNewPositions) {
    const std::int64_t prompt = add_prompt("{{tone}}");
    const std::int64_t tone = add_block(prompt, "tone", "many", {"A", "B", "C"});
    const std::int64_t a = option_id(tone, 0), b = option_id(tone, 1);
    // C is left out, so it goes.
    auto saved = save_blocks_of(prompt, {block("tone", {option("B", b), option("new"), option("A", a)}, BlockMode::many, tone)});
    ASSERT_TRUE(saved) << saved.error().debug_string();
    EXPECT_EQ(texts("SELECT text||'@'||position FROM block_options ORDER BY position"),
              (std::vector<std::string>{"B@0", "new@1", "A@2"}));
}

// Calls save_options directly, so no key or marker checks take part. The block is shared, so one
// save has to prune the choices of two prompts, each on its own: in mode one the first keeps B at
// position 1 and the second keeps C at position 2.
TEST_F(BlockStore, ModePrunesTheChoicesItNoLongerAllows) {
    struct Row {
        const char* name;
        BlockMode mode;
        std::vector<int> first_kept;   // positions (after the save) still chosen by the first prompt
        std::vector<int> second_kept;  // and by the second
    };
    // Options A..D; the first prompt chose B and D, the second C and D. The save keeps the order.
    const Row rows[] = {
        {"one keeps each prompt's earliest", BlockMode::one, {1}, {2}},
        {"many keeps every choice", BlockMode::many, {1, 3}, {2, 3}},
        {"fixed keeps none", BlockMode::fixed, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from empty tables, but ids may differ between rows, which is why
        // expected choices are given as positions and looked up later.
        execute("DELETE FROM prompts; DELETE FROM blocks;");
        const std::int64_t first = add_prompt("{{tone}}");
        const std::int64_t second = add_prompt("{{tone}}");
        const std::int64_t tone = add_block(std::nullopt, "tone", "many", {"A", "B", "C", "D"});
        // Sent with their stored ids, so these are updates. Options without ids would be new ones,
        // and the old choices would vanish whatever the mode.
        std::vector<BlockOption> options;
        for (int position = 0; position < 4; ++position)
            options.push_back(option(std::string(1, static_cast<char>('A' + position)), option_id(tone, position)));
        choose(first, option_id(tone, 1));
        choose(first, option_id(tone, 3));
        choose(second, option_id(tone, 2));
        choose(second, option_id(tone, 3));
        // A fixed block takes exactly one text. D is kept because both prompts chose it: its
        // choices can then disappear only through the mode, not through removal of the option.
        if (row.mode == BlockMode::fixed) options = {options.back()};

        auto saved = in_transaction([&](Connection& c) { return save_options(c, tone, row.mode, options); });
        ASSERT_TRUE(saved) << saved.error().debug_string();

        auto kept = [&](const std::vector<int>& positions) {
            std::vector<std::string> ids;
            // Looks up ids after the save, by the new positions. The order matches choices_of as
            // long as ids rise with positions, so a row that reordered its options would need
            // sorting here.
            for (int position : positions) ids.push_back(std::to_string(option_id(tone, position)));
            return ids;
        };
        EXPECT_EQ(choices_of(first), kept(row.first_kept));
        EXPECT_EQ(choices_of(second), kept(row.second_kept));
    }
}

// Both options are chosen, and the save puts B before A while switching to mode one. B must
// survive although A has the earlier old position, so pruning has to look at the new positions.
TEST_F(BlockStore, OneModeFollowsTheNewOrder) {
    const std::int64_t prompt = add_prompt("{{tone}}");
    const std::int64_t tone = add_block(prompt, "tone", "many", {"A", "B"});
    const std::int64_t a = option_id(tone, 0), b = option_id(tone, 1);
    choose(prompt, a);
    choose(prompt, b);
    auto saved = save_blocks_of(prompt, {block("tone", {option("B", b), option("A", a)}, BlockMode::one, tone)});
    ASSERT_TRUE(saved) << saved.error().debug_string();
    EXPECT_EQ(choices_of(prompt), strings({b}));
}

using SharedBlocks = BlockStore;

TEST_F(SharedBlocks, CreateRefusesAnotherSharedBlocksKeyButNotAnOwnBlocks) {
    const std::int64_t prompt = add_prompt("{{mood}}");
    add_block(prompt, "mood", "one", {"low"});
    add_block(std::nullopt, "Tone", "one", {"calm"});

    // The sent key is trimmed and matched without regard to case, so " tone " collides with the
    // stored Tone.
    EXPECT_EQ(error_text(save_shared(block(" tone ", {option("x")}))), "A shared block already has that name.");
    // The text error_text gives for a result without an error. TÖNE is a different key from Tone,
    // but once stored it blocks töne, which needs case folding beyond ASCII.
    EXPECT_EQ(error_text(save_shared(block("TÖNE", {option("x")}))), "(succeeded)");
    EXPECT_EQ(error_text(save_shared(block("töne", {option("x")}))), "A shared block already has that name.");
    // An own block called mood does not reserve the key for shared blocks. The shared flag is
    // false here, yet the row is stored as shared: this path does not depend on the flag.
    auto created = save_shared(block(" MOOD ", {option("x")}, BlockMode::fixed, std::nullopt, false));
    ASSERT_TRUE(created) << created.error().debug_string();
    EXPECT_EQ(text("SELECT IFNULL(prompt_id,'shared')||'|'||key||'|'||mode FROM blocks WHERE id=" +
                   std::to_string(*created)),
              "shared|MOOD|fixed");
}

// An id must already name a shared block. Turning an own block into a shared one works through
// save_blocks, not here, even with the flag set.
TEST_F(SharedBlocks, UpdateRefusesIdsThatAreNoSharedBlock) {
    const std::int64_t prompt = add_prompt("{{mood}}");
    const std::int64_t own = add_block(prompt, "mood", "one", {"low"});
    EXPECT_EQ(error_text(save_shared(block("mood", {option("x")}, BlockMode::one, own, true))), missing_row_text);
    EXPECT_EQ(error_text(save_shared(block("mood", {option("x")}, BlockMode::one, 99, true))), missing_row_text);
    // The same wrong id with a blank option reports the option, so the content checks run before
    // the id is looked up.
    EXPECT_EQ(error_text(save_shared(block("mood", {option(" ")}, BlockMode::one, own, true))),
              "Enter some text for every block option.");
}

TEST_F(SharedBlocks, RenameRewritesTheMarkersOfEveryUser) {
    // One prompt holds the marker with inner spaces and in capitals; both spellings must become
    // {{mood}}. The {{style}} marker belongs to no renamed block and stays as it is.
    const std::int64_t user = add_prompt("Say {{ tone }} and {{TONE}} and {{style}}");
    const std::int64_t own_tone = add_prompt("{{tone}} stays");
    add_block(own_tone, "tone", "one", {"mine"});
    // An own block that only the full lower-case mapping matches still hides the shared block.
    const std::int64_t own_unicode = add_prompt("{{ärger}} stays");
    add_block(own_unicode, "Ärger", "one", {"mine"});
    const std::int64_t unicode_user = add_prompt("{{ÄRGER}} moves");
    const std::int64_t tone = add_block(std::nullopt, "tone", "one", {"calm"});
    const std::int64_t anger = add_block(std::nullopt, "ärger", "one", {"hot"});
    // Sets one old timestamp everywhere, so a prompt touched by a rename can be recognised by a
    // different value.
    execute("UPDATE prompts SET updated_at='2000-01-01T00:00:00.000Z'");

    ASSERT_TRUE(save_shared(block(" mood ", {option("calm", option_id(tone, 0))}, BlockMode::one, tone, true)));
    ASSERT_TRUE(save_shared(block("wut", {option("hot", option_id(anger, 0))}, BlockMode::one, anger, true)));

    EXPECT_EQ(texts("SELECT text FROM prompts ORDER BY id"),
              (std::vector<std::string>{"Say {{mood}} and {{mood}} and {{style}}", "{{tone}} stays", "{{ärger}} stays",
                                        "{{wut}} moves"}));
    // Only the two prompts whose markers resolve to a renamed shared block get a new timestamp.
    // Those with a hiding own block must keep theirs, as their text did not change.
    EXPECT_EQ(texts("SELECT id FROM prompts WHERE updated_at<>'2000-01-01T00:00:00.000Z' ORDER BY id"),
              strings({user, unicode_user}));
    EXPECT_EQ(texts("SELECT key FROM blocks WHERE prompt_id IS NULL ORDER BY id"), (std::vector<std::string>{"mood", "wut"}));
}

// If the rename went through, the second prompt's {{tone}} would become a marker for its own
// block, and its content would silently switch. One such prompt is enough to refuse the rename for
// all users.
TEST_F(SharedBlocks, RenameRefusedWhenAUserHasAnOwnBlockOfTheNewKey) {
    struct Row {
        const char* name;
        std::string own_key;
        std::string new_key;
    };
    const Row rows[] = {
        {"same ASCII letters", "Mood", "mood"},
        {"same only under the full lower-case mapping", "Ärger", "ärger"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        execute("DELETE FROM prompts; DELETE FROM blocks;");
        // This prompt has no conflict and could be rewritten before the second one is found. The
        // byte comparison below proves that such a rewrite is undone.
        add_prompt("{{tone}} first");
        const std::int64_t second = add_prompt("{{tone}} {{" + row.own_key + "}}");
        add_block(second, row.own_key, "one", {"mine"});
        const std::int64_t tone = add_block(std::nullopt, "tone", "one", {"calm"});
        const std::string before = file_bytes();

        auto saved = save_shared(block(row.new_key, {option("calm", option_id(tone, 0))}, BlockMode::one, tone, true));
        EXPECT_EQ(error_text(saved), "A prompt using this block has its own block with the new name.");
        EXPECT_TRUE(file_bytes() == before) << "the first user's rewrite was kept";
    }
}

// A change of letter case alone leaves existing markers valid, so prompts keep both text and
// timestamp, while the block itself still takes the new key and mode.
TEST_F(SharedBlocks, KeyInOtherCaseRewritesNoPrompt) {
    add_prompt("{{tone}}");
    const std::int64_t tone = add_block(std::nullopt, "tone", "one", {"calm"});
    execute("UPDATE prompts SET updated_at='2000-01-01T00:00:00.000Z'");
    auto saved = save_shared(block("Tone ", {option("calm", option_id(tone, 0))}, BlockMode::many, tone, true));
    ASSERT_TRUE(saved) << saved.error().debug_string();
    EXPECT_EQ(text("SELECT key||'|'||mode FROM blocks"), "Tone|many");
    EXPECT_EQ(text("SELECT text||'|'||updated_at FROM prompts"), "{{tone}}|" + std::string(long_ago));
}

using Choices = BlockStore;

TEST_F(Choices, RefusedUnlessThePromptUsesTheBlock) {
    const std::int64_t prompt = add_prompt("{{tone}} {{voice}} {{fixed}} {{ärger}}");
    const std::int64_t other = add_prompt("{{mood}}");
    const std::int64_t fixed = add_block(prompt, "fixed", "fixed", {"always"});
    const std::int64_t unused = add_block(prompt, "unused", "one", {"x"});
    const std::int64_t mood = add_block(other, "mood", "one", {"low"});
    // Shares its key with the own block added next. Since {{tone}} resolves to the own block, an
    // option of this one is refused even though the marker is present.
    const std::int64_t hidden = add_block(std::nullopt, "tone", "one", {"shared"});
    add_block(prompt, "tone", "one", {"own"});
    const std::int64_t unmarked = add_block(std::nullopt, "style", "one", {"plain"});
    // The own block below differs from this key only in the case of a non-ASCII letter, so an
    // ASCII-only comparison would wrongly accept the choice.
    const std::int64_t anger = add_block(std::nullopt, "ärger", "one", {"hot"});
    add_block(prompt, "Ärger", "one", {"mine"});
    execute("UPDATE prompts SET updated_at='2000-01-01T00:00:00.000Z'");
    struct Row {
        const char* name;
        std::int64_t prompt;
        std::int64_t option;
        bool chosen;
        std::string_view message;
    };
    const std::string_view not_used = "This prompt does not use that block.";
    // The unknown prompt row uses an existing option, so only the prompt is missing. A fixed block
    // refuses both directions, because its single text is used without any choice.
    const Row rows[] = {
        {"unknown option", prompt, 999, true, missing_row_text},
        {"unknown prompt", 999, option_id(mood, 0), true, missing_row_text},
        {"fixed block", prompt, option_id(fixed, 0), true, "A fixed block has nothing to choose."},
        {"fixed block, unchoosing", prompt, option_id(fixed, 0), false, "A fixed block has nothing to choose."},
        {"another prompt's block", prompt, option_id(mood, 0), true, not_used},
        {"own block without marker", prompt, option_id(unused, 0), true, not_used},
        {"shared block hidden by an own block", prompt, option_id(hidden, 0), true, not_used},
        {"shared block hidden under the full lower-case mapping", prompt, option_id(anger, 0), true, not_used},
        {"shared block without marker", prompt, option_id(unmarked, 0), true, not_used},
    };
    // The rows share this one snapshot, since none of them may change anything.
    const std::string before = file_bytes();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(error_text(choose_option(row.prompt, row.option, row.chosen)), row.message);
    }
    EXPECT_TRUE(file_bytes() == before);
}

// In mode one a new choice replaces the old, in mode many it is added, and choices in one block
// leave the other block alone.
TEST_F(Choices, OneReplacesManyAddsAndRepeatsChangeNothing) {
    const std::int64_t prompt = add_prompt("{{tone}} {{style}}");
    const std::int64_t tone = add_block(prompt, "tone", "one", {"calm", "warm"});
    const std::int64_t style = add_block(std::nullopt, "Style", "many", {"terse", "plain"});
    const std::int64_t calm = option_id(tone, 0), warm = option_id(tone, 1);
    const std::int64_t terse = option_id(style, 0), plain = option_id(style, 1);
    execute("UPDATE prompts SET updated_at='2000-01-01T00:00:00.000Z'");
    struct Step {
        std::int64_t option;
        bool chosen;
        std::vector<std::string> after;
    };
    // The steps build on each other, so their order matters. Repeating a choice or its removal
    // succeeds without effect, and the last step unchooses calm, which is no longer chosen, and
    // must not remove warm.
    const Step steps[] = {
        {calm, true, strings({calm})},
        {warm, true, strings({warm})},
        {warm, true, strings({warm})},
        {terse, true, strings({warm, terse})},
        {plain, true, strings({warm, terse, plain})},
        {terse, false, strings({warm, plain})},
        {terse, false, strings({warm, plain})},
        {calm, false, strings({warm, plain})},
    };
    for (std::size_t index = 0; index < std::size(steps); ++index) {
        SCOPED_TRACE("step " + std::to_string(index));
        auto chosen = choose_option(prompt, steps[index].option, steps[index].chosen);
        ASSERT_TRUE(chosen) << chosen.error().debug_string();
        EXPECT_EQ(choices_of(prompt), steps[index].after);
    }
    // Choosing options does not count as editing the prompt, so its timestamp stays old after all
    // steps.
    EXPECT_EQ(text("SELECT updated_at FROM prompts"), long_ago);
}

using ComposeDraft = BlockStore;

TEST_F(ComposeDraft, UsesTheDraftBlocksBeforeTheSharedOnesAndWritesNothing) {
    const std::int64_t saved_prompt = add_prompt("{{own}}");
    // A fixed block would insert its text without being chosen, so if compose_draft looked at
    // saved own blocks, the text would show up in the result.
    const std::int64_t own = add_block(saved_prompt, "own", "fixed", {"stored own text"});
    const std::int64_t tone = add_block(std::nullopt, "Tone", "one", {"shared calm", "shared warm"});
    const std::int64_t style = add_block(std::nullopt, "style", "many", {"terse", "plain", "dry"});
    add_block(std::nullopt, "empty", "many", {});
    const std::int64_t warm = option_id(tone, 1);
    const std::int64_t terse = option_id(style, 0), dry = option_id(style, 2);
    // Deliberately untidy: out of option order, with terse twice, an option of a saved prompt's
    // own block, and an id that matches nothing. Unusable ids are ignored instead of causing an
    // error.
    const std::vector<std::int64_t> chosen = {dry, warm, terse, terse, option_id(own, 0), 12345};
    // These ids need no stored rows. The TONE block is used as a draft block despite its shared
    // flag and hides the stored Tone, so the chosen warm no longer selects anything.
    const std::vector<Block> draft = {
        block("TONE", {option("draft calm", 500), option("draft warm", 501)}, BlockMode::one, 77, true),
        block("fixed", {option("always")}, BlockMode::fixed),
        block("unsaved", {option("never chosen")}, BlockMode::many),
    };
    struct Row {
        const char* name;
        std::string text;
        std::string composed;
    };
    // The chosen style options come out as "terse dry": in option order, once each, joined by a
    // space. A marker that yields nothing also takes surplus spacing with it: "a {{unsaved}} b"
    // becomes "a b", and a line holding only {{empty}} disappears together with its line break.
    const Row rows[] = {
        {"no markers", "Plain {text} }}", "Plain {text} }}"},
        {"the draft block hides the shared one; its unchosen ids insert nothing", "[{{tone}}]", "[]"},
        {"shared many block in option order", "{{style}}.", "terse dry."},
        {"fixed draft block without ids", "{{fixed}}!", "always!"},
        {"a draft option without id is never chosen", "a {{unsaved}} b", "a b"},
        {"a saved prompt's own block is not used", "x {{own}} y", "x y"},
        {"shared block without options", "Intro\n{{empty}}\nEnd", "Intro\nEnd"},
    };
    const std::string before = file_bytes();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto composed = library().compose_draft(row.text, draft, chosen);
        ASSERT_TRUE(composed) << composed.error().debug_string();
        EXPECT_EQ(*composed, row.composed);
    }
    // Choosing 501 picks the draft's second option, which shows that draft ids are matched against
    // the draft itself and not against the tables.
    auto with_draft_choice = library().compose_draft("{{tone}}", draft, {501});
    ASSERT_TRUE(with_draft_choice);
    EXPECT_EQ(*with_draft_choice, "draft warm");
    EXPECT_FALSE(connection().in_transaction());
    EXPECT_TRUE(file_bytes() == before);
}

}  // namespace
}  // namespace vellum_quills::library::change_test
