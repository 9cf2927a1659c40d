// What overview, list and get print for a small library.

#include <gtest/gtest.h>

#include "cli/cli.h"
#include "cli_fixture.h"

namespace vellum_quills::testing {
namespace {

namespace changes = library::changes;
using library::Block;
using library::BlockMode;
using nlohmann::json;

// Banks Personal (1), Work (2), "1" (3) and "7" (4); the seeded types Code (1), Video (2), Image (3);
// the shared block "tone"; prompts 1 to 3, listed newest first.
class CliViews : public CliFixture {
protected:
    // Two banks have numbers as names to tell ids from names: `1` is the id of Personal and also
    // the name of bank 3, while `7` is a name but no bank's id. Prompt 2 has no name and starts
    // with blank lines, so its label must come from its text. Prompt 3 writes `{{ Tone }}` with
    // blanks and a capital, and must still reach the shared block.
    void SetUp() override {
        CliFixture::SetUp();
        apply({
            changes::CreateBank{"Work"},
            changes::CreateBank{"1"},
            changes::CreateBank{"7"},
            changes::SaveSharedBlock{block("tone", BlockMode::one, {"kind", "firm"}, true)},
            new_prompt(1, "Say hi {{tone}}", "Greeting", {"beta", "Alpha", "gamma"}, {}, 1, true),
            new_prompt(2, "\n\n  Hello world  \nmore lines", "", {}, {}, std::nullopt, true),
            new_prompt(2, "Write the REPORT {{len}} {{ Tone }}", " Report ", {"gamma"},
                       {block("len", BlockMode::fixed, {"short"})}, 2),
        });
    }

    // The arguments are taken by value because the command name is put in front. The ids keep the
    // printed order, so comparisons check sorting as well.
    std::vector<std::int64_t> listed(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), "list");
        json shown = answer(arguments);
        std::vector<std::int64_t> ids;
        for (const json& row : shown["prompts"]) ids.push_back(row["id"].get<std::int64_t>());
        return ids;
    }
};

TEST_F(CliViews, OverviewShowsTheWholeLibrary) {
    ProcessResult result = on_library({"overview"});
    EXPECT_EQ(result.status, 0);
    // The comparison is byte for byte, including key order and the final line feed. Tags are
    // sorted by name without regard to case: Alpha comes before beta although beta has the lower
    // id. Types stay in id order: Code, Video, Image.
    EXPECT_EQ(result.out,
              R"({"banks":[{"id":3,"name":"1","promptCount":0},{"id":4,"name":"7","promptCount":0},)"
              R"({"id":1,"name":"Personal","promptCount":1},{"id":2,"name":"Work","promptCount":2}],)"
              R"("sharedBlocks":[{"id":1,"key":"tone","mode":"one","options":[)"
              R"({"flagged":false,"id":1,"name":"","text":"kind"},{"flagged":false,"id":2,"name":"","text":"firm"}],)"
              R"("shared":true,"usedBy":[{"label":"Greeting","promptId":1},{"label":"Report","promptId":3}]}],)"
              R"("tags":[{"id":2,"name":"Alpha","promptCount":1},{"id":1,"name":"beta","promptCount":1},)"
              R"({"id":3,"name":"gamma","promptCount":2}],)"
              R"("types":[{"icon":"code-2","id":1,"name":"Code"},{"icon":"video","id":2,"name":"Video"},)"
              R"({"icon":"image","id":3,"name":"Image"}]})"
              "\n");
}

TEST_F(CliViews, ListRowsSummarisePrompts) {
    ProcessResult result = on_library({"list"});
    EXPECT_EQ(result.status, 0);
    // `blocks` counts own and shared blocks together: prompt 3 has its own `len` and uses `tone`,
    // giving 2, while prompt 1 just uses `tone`.
    EXPECT_EQ(result.out,
              R"({"prompts":[)"
              R"({"bank":"Work","blocks":2,"copyCount":0,"flagged":false,"id":3,"label":"Report","tags":["gamma"],)"
              R"("type":"Video"},)"
              R"({"bank":"Work","blocks":0,"copyCount":0,"flagged":true,"id":2,"label":"Hello world","tags":[],)"
              R"("type":null},)"
              R"({"bank":"Personal","blocks":1,"copyCount":0,"flagged":true,"id":1,"label":"Greeting",)"
              R"("tags":["Alpha","beta","gamma"],"type":"Code"}]})"
              "\n");
}

// List rows are written without going through JSON values; they must still read back as the JSON
// library prints them: keys in byte order, the same escapes, broken UTF-8 replaced.
TEST_F(CliViews, ListRowsPrintAsTheJsonLibraryDoes) {
    // The new bank gets id 5, which the first prompt relies on. Quotes, a backslash, control
    // characters and multi-byte characters are spread over bank, label and tags.
    apply({
        changes::CreateBank{"Q\"uote\\d \u00e9t\u00e9"},
        new_prompt(5, "body", "tab\there \"quoted\" \x01 caf\u00e9 \xF0\x9F\x98\x80", {"t\u00e4g", "line\nbreak"}),
        new_prompt(1, "first line\r\nsecond", "", {}, {}, 3),
    });
    ProcessResult result = on_library({"list"});
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_FALSE(result.out.empty());
    const std::string printed = result.out.substr(0, result.out.size() - 1);
    // Parsing and printing again sorts the keys and applies the library's own escapes and spacing,
    // so equal text means the rows were already in that form.
    EXPECT_EQ(json::parse(printed).dump(), printed);
    // The round trip cannot notice a character lost before printing, so one label is also checked
    // in full: the tab and 0x01 are escaped, while the accent and the emoji stay raw UTF-8.
    EXPECT_NE(printed.find("\"label\":\"tab\\there \\\"quoted\\\" \\u0001 caf\u00e9 \xF0\x9F\x98\x80\""),
              std::string::npos)
        << printed;
}

TEST_F(CliViews, ListFilters) {
    struct Row {
        std::string name;
        std::vector<std::string> options;
        std::vector<std::int64_t> ids;
    };
    // A prompt must pass each filter given. `--bank 1` means id 1, Personal, and so finds prompt 1
    // rather than the empty bank named 1; `7` is no id, falls back to the name and finds an empty
    // bank, which is no error. `Short` is in prompt 3's option but not in its stored text, so it
    // is found through the composed text. `lines ` finds nothing because prompt 2 ends right after
    // `lines`.
    const Row rows[] = {
        {"no filter, newest first", {}, {3, 2, 1}},
        {"bank by name in other case, with blanks", {"--bank", " wORK "}, {3, 2}},
        {"an id wins over a name", {"--bank", "1"}, {1}},
        {"a number that is no id is a name", {"--bank", "7"}, {}},
        {"bank by signed id", {"--bank", "+2"}, {3, 2}},
        {"type by id drops prompts without a type", {"--type", "2"}, {3}},
        {"type by name", {"--type", "code"}, {1}},
        {"flagged", {"--flagged"}, {2, 1}},
        {"flagged within a bank", {"--flagged", "--bank", "Work"}, {2}},
        {"search in the name and text, any case", {"--search", "REPORT"}, {3}},
        {"search in tag names", {"--search", "ALPHA"}, {1}},
        {"search in the composed text", {"--search", "Short"}, {3}},
        {"search is not trimmed", {"--search", "lines"}, {2}},
        {"a trailing blank must match too", {"--search", "lines "}, {}},
        {"empty search keeps everything", {"--search", ""}, {3, 2, 1}},
        {"every filter at once", {"--bank", "personal", "--type", "Code", "--flagged", "--search", "hi"}, {1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(listed(row.options), row.ids);
    }
}

TEST_F(CliViews, UnknownFiltersAreNamed) {
    struct Row {
        std::vector<std::string> options;
        std::string message;
    };
    // A bank of only blanks is an unknown bank, not an absent filter, whereas an empty search
    // keeps everything. In the last row both names are unknown, and the bank is reported even
    // though the type comes first on the command line. Names are trimmed and then quoted with JSON
    // escapes.
    const Row rows[] = {
        {{"--bank", " Nope "}, R"(There is no bank "Nope". Run `overview` to see what exists.)"},
        {{"--bank", "  "}, R"(There is no bank "". Run `overview` to see what exists.)"},
        {{"--type", "Work"}, R"(There is no prompt type "Work". Run `overview` to see what exists.)"},
        {{"--type", "x", "--bank", "y\"z"}, R"(There is no bank "y\"z". Run `overview` to see what exists.)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        std::vector<std::string> arguments = row.options;
        arguments.insert(arguments.begin(), "list");
        EXPECT_EQ(failure(on_library(arguments)), row.message);
    }
}

TEST_F(CliViews, GetShowsOnePromptInFull) {
    ProcessResult result = on_library({"get", "3"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The printed order of the top-level keys is recorded while parsing.
    std::vector<std::string> keys;
    // The library's objects keep their keys sorted, so the parsed value could not show the printed
    // order. Depth 1 selects the members of the outermost object, and returning true keeps every
    // value in the result.
    json shown = json::parse(result.out, [&](int depth, json::parse_event_t event, json& parsed) {
        if (depth == 1 && event == json::parse_event_t::key) keys.push_back(parsed.get<std::string>());
        return true;
    });
    EXPECT_EQ(keys, (std::vector<std::string>{"bank", "blocks", "chosenOptionIds", "composed", "copyCount",
                                              "createdAt", "flagged", "id", "name", "sharedBlocksUsed", "tags",
                                              "text", "type", "updatedAt"}));
    EXPECT_EQ(shown["createdAt"].get<std::string>().size(), 24u);
    EXPECT_EQ(shown["updatedAt"].get<std::string>().size(), 24u);
    shown.erase("createdAt");
    shown.erase("updatedAt");
    // The fixed block `len` fills its marker by itself. No option of `tone` is chosen, so its
    // marker yields nothing and the blank before it goes too: the composed text ends at `short`,
    // while `text` keeps both markers as typed.
    EXPECT_EQ(shown, json::parse(R"({
        "bank": "Work",
        "blocks": [{"id": 2, "key": "len", "mode": "fixed", "shared": false,
                    "options": [{"flagged": false, "id": 3, "name": "", "text": "short"}]}],
        "chosenOptionIds": [],
        "composed": "Write the REPORT short",
        "copyCount": 0,
        "flagged": false,
        "id": 3,
        "name": "Report",
        "sharedBlocksUsed": [{"id": 1, "key": "tone", "mode": "one", "shared": true,
                              "options": [{"flagged": false, "id": 1, "name": "", "text": "kind"},
                                          {"flagged": false, "id": 2, "name": "", "text": "firm"}]}],
        "tags": ["gamma"],
        "text": "Write the REPORT {{len}} {{ Tone }}",
        "type": "Video"
    })"));

    json plain = answer({"get", "2"});
    EXPECT_EQ(plain["sharedBlocksUsed"], json::array());
    EXPECT_EQ(plain["blocks"], json::array());
    EXPECT_EQ(plain["type"], nullptr);
    EXPECT_EQ(plain["name"], "");
}

TEST(CliLabels, PromptLabel) {
    struct Row {
        std::string name;
        std::string prompt_name;
        std::string text;
        std::string label;
    };
    // Trimming covers Unicode white space: U+3000 before the name and U+00A0 in the text count as
    // blank. A blank name falls through to the text, and a text without a visible line to the
    // fixed label.
    const Row rows[] = {
        {"trimmed name", " \u3000Report\t", "text", "Report"},
        {"first non-blank line, trimmed", "  ", "\n\r\n  Hello world \r\nmore", "Hello world"},
        {"last line without a line feed", "", "\n \n last", "last"},
        {"nothing but white space", " ", " \t\n\u00a0\n", "Untitled prompt"},
        {"empty", "", "", "Untitled prompt"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        library::Prompt prompt;
        prompt.name = row.prompt_name;
        prompt.text = row.text;
        EXPECT_EQ(cli::prompt_label(prompt), row.label);
    }
}

TEST(CliLabels, TagNamesSortByLowerCaseAndKeepTies) {
    library::Snapshot snapshot;
    // SQLite's NOCASE folds only ASCII, so "É" and "é" may both exist.
    snapshot.tags = {{1, "b", 1}, {2, "É", 1}, {3, "A", 1}, {4, "é", 1}, {5, "c", 1}};
    cli::Names names = cli::Names::of(snapshot);
    const std::vector<std::int64_t> ids = {4, 1, 99, 2, 3, 5};
    // Id 99 has no tag and is skipped. `é` and `É` are equal once lowered, so they keep the order
    // of `ids`, where 4 precedes 2, and not that of the snapshot.
    EXPECT_EQ(names.tag_names(ids), (std::vector<std::string>{"A", "b", "c", "é", "É"}));
}

}  // namespace
}  // namespace vellum_quills::testing
