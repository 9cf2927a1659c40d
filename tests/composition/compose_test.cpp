/*
 * Checks how a template becomes finished text: which markers in double braces count, which block a
 * marker finds, what that block inserts, and what happens to the space or line around a marker
 * that inserts nothing. `option`, `block` and `tone` build the input, and `ComposeCase` rows go
 * through `check`, which compares the whole text `compose` returns. The key tests come first,
 * because marker search, lookup and renaming depend on the same key rules.
 */
#include "composition/compose.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellum_quills::composition {
namespace {

BlockOption option(std::int64_t id, std::string text) { return BlockOption{id, "", std::move(text), false}; }

Block block(std::string key, BlockMode mode, std::vector<BlockOption> options, bool shared = false) {
    return Block{std::nullopt, std::move(key), mode, shared, std::move(options)};
}

// The block most rows use: three options with ids 1 to 3.
Block tone(BlockMode mode = BlockMode::many) {
    // Ids follow the option order, so a choice such as 3, 1 shows whether the output follows the
    // block or the choice.
    return block("tone", mode, {option(1, "calm"), option(2, "warm"), option(3, "dry")});
}

// The key is trimmed first and judged after: 1 to 40 characters, with no braces or line breaks
// inside. So "\ntone\n" passes and "a\nb" does not. Length counts characters, not bytes: 40
// accented letters pass although they take 80 bytes in UTF-8.
TEST(Compose, ValidKey) {
    const struct {
        std::string_view name;
        std::string key;
        bool valid;
    } cases[] = {
        {"surrounding spaces are trimmed", " tone ", true},
        {"40 characters", std::string(40, 'k'), true},
        {"41 characters", std::string(41, 'k'), false},
        {"40 two-byte characters", [] { std::string key; for (int i = 0; i < 40; ++i) key += "\u00E9"; return key; }(), true},
        {"41 two-byte characters", [] { std::string key; for (int i = 0; i < 41; ++i) key += "\u00E9"; return key; }(), false},
        {"40 characters padded with white space", " \u3000" + std::string(40, 'k') + "\t\n", true},
        {"inner space", "a b", true},
        {"inner line feed", "a\nb", false},
        {"inner carriage return", "a\rb", false},
        {"line breaks at the ends are trimmed", "\ntone\n", true},
        {"opening brace", "a{b", false},
        {"closing brace", "a}", false},
        {"empty", "", false},
        {"blank", " \t\u3000 ", false},
        {"other characters are allowed", "ton\u00E9 #1 \U0001F600", true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(valid_key(row.key), row.valid);
    }
}

// Keys match after trimming Unicode white space and lower-casing. Lower-casing can change the
// length or depend on the place in the word: U+0130 becomes i plus U+0307, and a capital sigma at
// the end becomes U+03C2, not U+03C3. Nothing more is folded, so composed and decomposed accents
// stay different.
TEST(Compose, SameKey) {
    const struct {
        std::string_view name;
        std::string_view left;
        std::string_view right;
        bool same;
    } cases[] = {
        {"case and trimming", " Tone ", "TONE", true},
        {"inner spaces are not collapsed", "to ne", "tone", false},
        {"different keys", "tone", "style", false},
        {"non-ascii case", "\u00C9T\u00C9", "\u00E9t\u00E9", true},
        {"capital I with dot above maps to two characters", "\u0130", "i\u0307", true},
        {"capital I with dot above is not a plain i", "\u0130", "i", false},
        {"final sigma", "\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2", true},
        {"medial sigma at the end is not final", "\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C3", false},
        {"no case folding beyond lower-casing", "STRASSE", "stra\u00DFe", false},
        {"no normalisation", "\u00E9", "e\u0301", false},
        {"unicode white space is trimmed", "\u3000tone\u00A0", "Tone", true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(same_key(row.left, row.right), row.same);
        EXPECT_EQ(same_key(row.right, row.left), row.same);
        // The template scan groups keys by their folded form, so it must draw the same lines.
        EXPECT_EQ(folded_key(row.left) == folded_key(row.right), row.same);
    }
}

// `end` lies just past the closing braces, so "{{tone}}" spans 0 to 8. After an opening fails, the
// search goes on behind both of its braces. So "{{{a}}" gives nothing, because only "{a}}" is
// left, while "{{{{a}}" has a second pair at 2 and gives a marker from 2 to 7.
TEST(Compose, Markers) {
    const struct {
        std::string_view name;
        std::string text;
        std::vector<Marker> expected;
    } cases[] = {
        {"plain marker", "{{tone}}", {{"tone", 0, 8}}},
        {"spaces inside are trimmed", "{{ tone }}", {{"tone", 0, 10}}},
        {"case and inner spacing kept", "x {{ Tone  Of Voice }} y", {{"Tone  Of Voice", 2, 22}}},
        {"empty", "{{}}", {}},
        {"blank", "{{ }}", {}},
        {"third opening brace", "{{{a}}", {}},
        {"fourth opening brace opens at the second pair", "{{{{a}}", {{"a", 2, 7}}},
        {"failed candidate lets a later opening close", "{{a {{b}}", {{"b", 4, 9}}},
        {"third closing brace stays text", "{{a}}}", {{"a", 0, 5}}},
        {"single closing brace inside", "{{a}b}}", {}},
        {"line feed inside", "{{a\nb}}", {}},
        {"never closes", "{{tone and more", {}},
        {"closing before opening", "}} {{a}}", {{"a", 3, 8}}},
        {"line breaks around the key", "{{\ntone\r\n}}", {{"tone", 0, 11}}},
        {"key too long", "{{" + std::string(41, 'k') + "}} {{b}}", {{"b", 46, 51}}},
        {"several in order", "{{a}}{{b}} {{a}}", {{"a", 0, 5}, {"b", 5, 10}, {"a", 11, 16}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Keys come back trimmed but otherwise as typed. In the long-key row the rejected marker
        // takes 45 characters and a space follows, so the next one starts at 46.
        EXPECT_EQ(markers(row.text), row.expected);
    }
}

TEST(Compose, TemplateKeysKeepTheFirstSpellingOfEachKey) {
    EXPECT_EQ(template_keys("{{Tone}} and {{tone}} and {{Style}}"), (std::vector<std::string>{"Tone", "Style"}));
    EXPECT_EQ(template_keys("{{ \u0130 }} {{i\u0307}} {{}} {{a}b}}"), (std::vector<std::string>{"\u0130"}));
    EXPECT_TRUE(template_keys("no markers").empty());
}

// What `block` inserts for `chosen`, read back through `compose`: alone on its line, or inside one
// (between brackets the helper takes off again).
std::string inserted(const Block& block, std::span<const std::int64_t> chosen, bool alone) {
    const std::string marker = "{{" + block.key + "}}";
    // The angle brackets put other text on the line, so options join with spaces and not line
    // feeds. They also keep spaces away from the marker: an empty block leaves "<>", which strips
    // to an empty string.
    std::string text = compose(alone ? marker : "<" + marker + ">", std::span(&block, 1), {}, chosen);
    return alone ? text : text.substr(1, text.size() - 2);
}

TEST(Compose, BlockText) {
    std::vector<BlockOption> many_options;
    std::vector<std::int64_t> reversed_ids;
    std::string all_texts;
    // Builds ids 10 to 200 with the texts 1 to 20, and the same ids from last to first. Ids differ
    // from positions, so in the row that skips options only 200, 10 and 100 match, giving "1 10
    // 20" in block order.
    for (std::int64_t id = 1; id <= 20; ++id) {
        many_options.push_back(option(id * 10, std::to_string(id)));
        reversed_ids.insert(reversed_ids.begin(), id * 10);
        all_texts += fmt::format("{}{}", id == 1 ? "" : " ", id);
    }
    // Output follows the option order: with 3 and 2 chosen, a `one` block gives "warm", since
    // option 2 stands before option 3. Ids the block does not have are passed over.
    const struct {
        std::string_view name;
        Block block;
        std::vector<std::int64_t> chosen;
        bool alone;
        std::string expected;
    } cases[] = {
        {"one: first chosen in option order", tone(BlockMode::one), {3, 2}, false, "warm"},
        {"one: nothing chosen", tone(BlockMode::one), {}, false, ""},
        {"one: ids of other blocks are ignored", tone(BlockMode::one), {7, 3}, false, "dry"},
        {"many: inline", tone(), {1, 3}, false, "calm dry"},
        {"many: alone", tone(), {3, 1}, true, "calm\ndry"},
        {"many: nothing chosen", tone(), {9}, false, ""},
        {"many: long unsorted choice", block("n", BlockMode::many, many_options), reversed_ids, false, all_texts},
        {"many: long choice skipping options", block("n", BlockMode::many, many_options),
         {200, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 100}, false, "1 10 20"},
        {"fixed: first option, nothing chosen", tone(BlockMode::fixed), {}, false, "calm"},
        {"fixed: choices do not matter", tone(BlockMode::fixed), {2}, false, "calm"},
        {"fixed: no options", block("f", BlockMode::fixed, {}), {}, false, ""},
        {"option without id is never chosen", block("t", BlockMode::one, {BlockOption{std::nullopt, "", "x", false}}),
         {0}, false, ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(inserted(row.block, row.chosen, row.alone), row.expected);
    }
}

struct ComposeCase {
    std::string_view name;
    std::string_view text;
    std::string_view expected;
    std::vector<std::int64_t> chosen = {};
    std::vector<Block> own = {};
    std::vector<Block> shared = {};
};

void check(const ComposeCase& row) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(compose(row.text, row.own, row.shared, row.chosen), row.expected);
}

// A marker that inserts nothing takes at most one ordinary space from beside it. "A  {{x}}  B" has
// four spaces and keeps three. Two adjacent markers each take one, so "x {{a}}{{b}} y" closes up
// to "xy". An unknown key, no choice and an empty option text all count as inserting nothing.
TEST(Compose, EmptyMarkersInsideALineTakeOneSpaceWithThem) {
    const ComposeCase cases[] = {
        {"between words", "A {{x}} B", "A B"},
        {"at the start", "{{x}} B", "B"},
        {"at the end", "A {{x}}", "A"},
        {"no spaces around", "A{{x}}B", "AB"},
        {"before punctuation", "A {{x}}, B", "A, B"},
        {"two separated by a space", "x {{a}} {{b}} y", "x y"},
        {"two adjacent", "x {{a}}{{b}} y", "xy"},
        {"a tab is kept", "A\t{{x}}", "A\t"},
        {"only one space goes", "A  {{x}}  B", "A   B"},
        {"a block with nothing chosen", "Use {{tone}} words", "Use words", {}, {tone()}},
        {"a chosen option with empty text", "Use {{e}} words", "Use words", {5}, {block("e", BlockMode::one, {option(5, "")})}},
        {"a fixed block without options", "Use {{f}} words", "Use words", {}, {block("f", BlockMode::fixed, {})}},
    };
    for (const auto& row : cases) check(row);
}

// A marker is alone when only white space shares its line. Its options then join with line feeds,
// even in CR LF text, and the line's own ending stays.
TEST(Compose, FilledMarkers) {
    // The block is settled before the choice is looked at: own blocks first, in list order, then
    // shared ones. In the last row the own block wins though only the shared one has option 2, so
    // the marker comes out empty and "A {{tone}} B" becomes "A B".
    const ComposeCase cases[] = {
        {"inline joins with spaces", "Use {{tone}} words", "Use calm warm words", {1, 2}, {tone()}},
        {"each occurrence inserts, whatever its spelling", "{{tone}} and {{TONE}}", "calm and calm", {1}, {tone()}},
        {"inner spaces of the marker", "{{ Tone }}!", "warm!", {2}, {tone(BlockMode::one)}},
        {"alone joins with line feeds", "Intro\n{{tone}}\nEnd", "Intro\ncalm\nwarm\nEnd", {1, 2}, {tone()}},
        {"indent stays before the first line only", "  {{tone}}", "  calm\nwarm", {1, 2}, {tone()}},
        {"alone on a line ending in CR LF", "Intro\r\n{{tone}}\r\nEnd", "Intro\r\ncalm\nwarm\r\nEnd", {1, 2}, {tone()}},
        {"alone with trailing white space", "A\n {{tone}}\u00A0\nB", "A\n calm\nwarm\u00A0\nB", {1, 2}, {tone()}},
        {"fixed block", "Be {{tone}}.", "Be calm.", {}, {tone(BlockMode::fixed)}},
        {"non-ascii key matched without regard to case", "{{\u03BF\u03B4\u03BF\u03C2}}", "calm", {1},
         {block("\u039F\u0394\u039F\u03A3", BlockMode::one, {option(1, "calm")})}},
        {"shared block when no own block has the key", "Say {{tone}}", "Say dry", {3}, {},
         {block(" Tone ", BlockMode::one, {option(3, "dry")}, true)}},
        {"first own block of a key wins", "{{tone}}", "first", {1},
         {block("tone", BlockMode::fixed, {option(8, "first")}), block("TONE", BlockMode::fixed, {option(9, "second")})}},
        {"own hides shared when the own block has the choice", "{{tone}}", "own", {1},
         {block("tone", BlockMode::one, {option(1, "own")})}, {block("tone", BlockMode::one, {option(2, "shared")}, true)}},
        {"own hides shared when only the shared block has a choice", "A {{tone}} B", "A B", {2},
         {block("tone", BlockMode::one, {option(1, "own")})}, {block("tone", BlockMode::one, {option(2, "shared")}, true)}},
    };
    for (const auto& row : cases) check(row);
}

// A line goes, with its ending, when its markers inserted nothing and only white space is left.
// Blank lines of the template stay, unless the removal would leave one at the top or double it:
// "Intro\n\n{{x}}\n\nBody" keeps one of its two blank lines.
TEST(Compose, LinesLeftEmptyAreRemoved) {
    // A removed last line without a line feed of its own takes the break before it, so "A\n{{x}}"
    // ends as "A", while "A\n{{x}}\n" keeps its final line feed.
    const ComposeCase cases[] = {
        {"between lines", "Intro\n{{x}}\nBody", "Intro\nBody"},
        {"between blank lines", "Intro\n\n{{x}}\n\nBody", "Intro\n\nBody"},
        {"after a blank line", "Intro\n\n{{x}}\nBody", "Intro\n\nBody"},
        {"first paragraph", "{{x}}\n\nBody", "Body"},
        {"indented", "  {{x}}\nBody", "Body"},
        {"CR LF lines", "Intro\r\n{{x}}\r\nBody", "Intro\r\nBody"},
        {"two in a row", "A\n{{x}}\n{{y}}\nB", "A\nB"},
        {"last line", "A\n{{x}}", "A"},
        {"last line with its line feed", "A\n{{x}}\n", "A\n"},
        {"last paragraph", "Title\n\n{{x}}", "Title\n"},
        {"whole text", "{{x}}", ""},
        {"whole text with a line feed", "{{x}}\n", ""},
        {"two paragraphs removed at the top", "{{x}}\n\n{{y}}\n\nBody", "Body"},
        {"marker spanning lines", "A\n{{\nx\n}}\nB", "A\nB"},
        {"a filled marker on the same line is not alone", "A\n{{x}} {{tone}}\nB", "A\ncalm\nB", {1}, {tone()}},
        {"filled and empty lines mixed", "Intro\n{{tone}}\n{{x}}\nEnd", "Intro\ncalm\nEnd", {1}, {tone()}},
        {"a blank line without a marker stays", "A\n\n\n{{x}}\nB", "A\n\n\nB"},
    };
    for (const auto& row : cases) check(row);
}

TEST(Compose, TextsWithoutMarkersComeBackUnchanged) {
    const ComposeCase cases[] = {
        {"empty template", "", ""},
        {"plain text", "Just text\n", "Just text\n"},
        {"only invalid marker-like text", "{{}} and {{a}b}}", "{{}} and {{a}b}}"},
        {"unclosed marker", "A {{x\n", "A {{x\n"},
    };
    for (const auto& row : cases) check(row);
}

TEST(Compose, RemoveEmptiedLinesOnlyTouchesLinesHoldingAnOffset) {
    // An offset at the very end of the text belongs to no line; the last line break still goes.
    EXPECT_EQ(remove_emptied_lines("A\n\n", std::vector<std::size_t>{3}, false), "A\n");
    // With the last argument true the closing line break is kept, so the same text comes back
    // whole.
    EXPECT_EQ(remove_emptied_lines("A\n\n", std::vector<std::size_t>{3}, true), "A\n\n");
    // A line with text is never removed, even when it holds an offset.
    EXPECT_EQ(remove_emptied_lines("A\nB\n", std::vector<std::size_t>{2}, true), "A\nB\n");
    // Offset 3 is the carriage return of the line that starts at 2. That line holds just a space,
    // so it goes together with both characters of its ending.
    EXPECT_EQ(remove_emptied_lines("A\n \r\nB", std::vector<std::size_t>{3}, false), "A\nB");
}

// Markers of the old key are found whatever their case or padding, and each is written anew around
// the new key without padding. In "{{{{tone}}}}" only the inner braces belong to the marker, so
// the outer ones stay.
TEST(Compose, RenameMarkers) {
    const struct {
        std::string_view name;
        std::string_view text;
        std::string_view old_key;
        std::string_view new_key;
        std::string_view expected;
    } cases[] = {
        {"every spelling of the key", "Say {{ tone }} and {{TONE}} and {{style}}", "tone", "mood",
         "Say {{mood}} and {{mood}} and {{style}}"},
        {"no marker of the key", "Say {{style}} {{tone}b}} {{to ne}}", "tone", "mood", "Say {{style}} {{tone}b}} {{to ne}}"},
        {"new key exactly as given", "{{tone}}\n", " Tone ", "Mood Two", "{{Mood Two}}\n"},
        {"non-ascii key", "{{\u0130}}!", "i\u0307", "i", "{{i}}!"},
        {"text around kept byte for byte", "\u00E9 {{{{tone}}}} \r\n", "tone", "m", "\u00E9 {{{{m}}}} \r\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(rename_markers(row.text, row.old_key, row.new_key), row.expected);
    }
}

// Each text is built so that a scan going back over text it has already read takes about n^2
// steps (minutes at this size, past the test time-out); the linear scan takes a fraction of a second.
TEST(Compose, AdversarialTextsStayLinear) {
    constexpr std::size_t count = 600'000;
    std::string openings;
    std::string single_closings;
    for (std::size_t i = 0; i < count; ++i) {
        openings += "{{";
        // Single braces split by spaces close no marker, but a search for "}}" from any opening
        // has to cross all of them.
        single_closings += " }";
    }
    // Every opening is a failed candidate closed by the same far "}}".
    const std::string many_failed = openings + single_closings + "}}";
    // Results are compared with EXPECT_TRUE so a failure does not print megabytes.
    EXPECT_TRUE(markers(many_failed).empty());
    EXPECT_TRUE(compose(many_failed, {}, {}, {}) == many_failed);

    // Markers sharing one line with long white space on both sides: none stands alone, and the
    // empty ones take one space each from the ends.
    std::string one_line = std::string(count, ' ');
    for (std::size_t i = 0; i < count; ++i) one_line += "{{x}}";
    one_line += std::string(count, ' ');
    // Only the first and last marker touch a space; the others have markers on both sides. Of
    // 1,200,000 spaces, 1,199,998 remain.
    EXPECT_TRUE(compose(one_line, {}, {}, {}) == std::string(2 * count - 2, ' '));

    // A long run of emptied lines at the top: each removed line looks past the whole run.
    std::string emptied_lines;
    for (std::size_t i = 0; i < count; ++i) emptied_lines += "{{x}}\n";
    // The blank line before "End" would become the first line, so it goes too.
    EXPECT_EQ(compose(emptied_lines + "\nEnd", {}, {}, {}), "End");

    std::string inline_markers;
    for (std::size_t i = 0; i < count; ++i) inline_markers += "w {{tone}} ";
    const std::vector<Block> own{tone()};
    const std::vector<std::int64_t> chosen{3};
    // Each piece "w {{tone}} " has 11 characters. Option 3 replaces the 8 of the marker with the 3
    // of "dry", so each piece shrinks by 5.
    EXPECT_EQ(compose(inline_markers, own, {}, chosen).size(), inline_markers.size() - count * 5);
}

}  // namespace
// The snapshot scans every template into one reused list; that scan must find exactly the markers
// `markers` finds.
TEST(FindMarkers, FindsWhatMarkersFinds) {
    // One character over the limit: whole, it makes an invalid marker; with its first character
    // cut off, a valid one of 40.
    const std::string forty_one(41, 'k');
    std::string accented;
    for (int index = 0; index < 40; ++index) accented += "\u00e9";
    // In the last text the openings at 1 and 3 fail and the one at 5 succeeds, so the marker runs
    // from 5 to 10 and the other braces are text.
    const std::string texts[] = {
        "",
        "no markers",
        "{{tone}}",
        "{{ tone }} and {{Tone}}",
        "{{}} {{ }} {{{a}}",
        "{{{{a}}",
        "{{a {{b}}",
        "{{a}}}",
        "{{a}b}}",
        "{{a\nb}}",
        "{{\ntone\n}}",
        "{{open and never closed",
        "{{a}} {{",
        "}} {{b}}{{c}}",
        "{{" + forty_one + "}} {{" + forty_one.substr(1) + "}}",
        "{{" + accented + "}}",
        "{{\u00a0wide\u3000}}",
        "x{{{{{{y}}}}}}z",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        std::vector<MarkerView> found;
        find_markers(text, found);
        const std::vector<Marker> expected = markers(text);
        // A different count ends the test here, since the loop indexes `expected` up to the size
        // of `found`.
        ASSERT_EQ(found.size(), expected.size());
        for (std::size_t index = 0; index < found.size(); ++index) {
            EXPECT_EQ(found[index].key, expected[index].key);
            EXPECT_EQ(found[index].start, expected[index].start);
            EXPECT_EQ(found[index].end, expected[index].end);
        }
    }
}

}  // namespace vellum_quills::composition
