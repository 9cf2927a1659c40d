/*
 * Calls the argument handling beneath the commands directly: the usage text, the split of words
 * into positionals, options and flags, the reading of number and text operands, a value taken from
 * standard input, and the lookup of a bank or prompt type by id or name. Most tests walk a table
 * that pairs an input with the expected value or refusal, and a failure names its row. Refusals
 * are compared as whole messages, so a change of wording shows up here. No library file is needed,
 * because the lookups run over plain arrays.
 */
#include <fcntl.h>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cli/cli.h"

namespace vellum_quills::cli {
namespace {

// The size counts bytes, and 12 line breaks without one at the end make 13 lines. An edit to the
// usage text has to update these numbers too.
TEST(CliUsage, HasItsFixedShape) {
    EXPECT_EQ(USAGE.size(), 677u);
    EXPECT_FALSE(USAGE.ends_with('\n'));
    EXPECT_EQ(std::count(USAGE.begin(), USAGE.end(), '\n'), 12);
    // Descriptions start in column 45.
    for (std::string_view description : {"banks, prompt types and tags", "prompts without their full text",
                                         "one prompt in full", "create a prompt, or update"}) {
        std::size_t at = USAGE.find(description);
        ASSERT_NE(at, std::string_view::npos) << description;
        // rfind gives the line break before the description, and one past it is the start of the
        // line. On the first line rfind gives npos, which wraps to 0 when 1 is added. The offset
        // counts from 0, so 44 is column 45.
        EXPECT_EQ(at - (USAGE.rfind('\n', at) + 1), 44u) << description;
    }
}

TEST(CliArguments, ParseIntoPositionalsOptionsAndFlags) {
    struct Row {
        std::string name;
        std::vector<std::string> arguments;
        std::vector<std::string> positionals;
        std::map<std::string, std::string> options;
        // Rows that leave out the last two members expect both flags to be off.
        bool yes = false;
        bool flagged = false;
    };
    // A value option takes the next word whatever it is. In the third row --search takes "--yes",
    // so the yes flag stays off and "list" is the one word left as a positional.
    const Row rows[] = {
        {"nothing", {}, {}, {}},
        {"options anywhere",
         {"get", "--library", "a.db", "7", "--yes", "extra"},
         {"get", "7", "extra"},
         {{"--library", "a.db"}},
         true},
        {"values taken verbatim, even when they look like options",
         {"--search", "--yes", "--bank", "", "--type", "-", "list"},
         {"list"},
         {{"--search", "--yes"}, {"--bank", ""}, {"--type", "-"}}},
        {"a later value replaces an earlier one",
         {"--library", "first", "--library", "second"},
         {},
         {{"--library", "second"}}},
        {"repeated flags, single hyphen and empty words are positionals",
         {"--flagged", "-", "--flagged", "-x", "", "--yes", "--yes"},
         {"-", "-x", ""},
         {},
         true,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto args = parse_arguments(row.arguments);
        ASSERT_TRUE(args.has_value()) << args.error().to_string();
        EXPECT_EQ(args->positionals, row.positionals);
        EXPECT_EQ(args->options, row.options);
        EXPECT_EQ(args->yes, row.yes);
        EXPECT_EQ(args->flagged, row.flagged);
    }
}

// Parsing stops at the first fault from the left, so --nope is reported and the missing value of
// --bank after it is not. An unknown option brings the usage text along, a missing value does not.
TEST(CliArguments, RefuseUnknownOptionsAndMissingValues) {
    const std::string usage(USAGE);
    struct Row {
        std::string name;
        std::vector<std::string> arguments;
        std::string message;
    };
    const Row rows[] = {
        {"value option last", {"list", "--bank"}, "--bank needs a value."},
        {"library last", {"get", "7", "--library"}, "--library needs a value."},
        {"two hyphens alone", {"list", "--"}, "Unknown option --.\n" + usage},
        {"value glued with =", {"--library=a.db", "list"}, "Unknown option --library=a.db.\n" + usage},
        {"other letter case", {"--Yes"}, "Unknown option --Yes.\n" + usage},
        {"unknown option before a missing value", {"--nope", "--bank"}, "Unknown option --nope.\n" + usage},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto args = parse_arguments(row.arguments);
        ASSERT_FALSE(args.has_value());
        EXPECT_EQ(args.error().to_string(), row.message);
    }
}

// One sign may precede ASCII digits, and leading zeros are fine. The limits of 64 bits are tried
// from both sides: 9223372036854775807 is accepted and the number after it is refused, not wrapped
// or clamped.
TEST(CliOperands, NumbersInStandardFormOnly) {
    struct Row {
        std::string operand;
        std::optional<std::int64_t> value;
    };
    const Row rows[] = {
        {"7", 7},
        {"+7", 7},
        {"07", 7},
        {"-0", 0},
        {"-12", -12},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"7.0", std::nullopt},
        {"1e3", std::nullopt},
        {" 7", std::nullopt},
        {"7 ", std::nullopt},
        {"1_000", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-7", std::nullopt},
        {"--7", std::nullopt},
        {"", std::nullopt},
        {"0x10", std::nullopt},
        {"\xd9\xa3", std::nullopt},  // an Arabic-Indic digit is no ASCII digit
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.operand);
        auto value = number(row.operand, "a prompt id");
        if (row.value) {
            ASSERT_TRUE(value.has_value()) << value.error().to_string();
            EXPECT_EQ(*value, *row.value);
        } else {
            ASSERT_FALSE(value.has_value());
            // The operand is shown quoted, so that an empty one or one with a blank at its end can
            // still be seen in the message.
            EXPECT_EQ(value.error().to_string(), debug_quoted(row.operand) + " is not a prompt id.");
        }
    }
}

TEST(CliOperands, MessagesNameTheOperand) {
    const std::string usage(USAGE);
    EXPECT_EQ(number(std::nullopt, "a bank id").error().to_string(), "Missing a bank id.\n" + usage);
    EXPECT_EQ(number("5x", "a prompt id").error().to_string(), "\"5x\" is not a prompt id.");
    EXPECT_EQ(number("a\"b\\c\td\x01", "a tag id").error().to_string(), "\"a\\\"b\\\\c\\td\\u{1}\" is not a tag id.");

    // An empty operand counts as present: index 1 gives "", while index 2 lies past the end and is
    // reported as missing.
    const std::vector<std::string> operands = {"7", ""};
    EXPECT_EQ(operand(operands, 1, "a bank name").value(), "");
    EXPECT_EQ(operand(operands, 2, "an icon name").error().to_string(), "Missing an icon name.\n" + usage);
}

TEST(CliOperands, DebugQuotingEscapesOnlyWhatIsInvisibleOrSpecial) {
    struct Row {
        std::string text;
        std::string quoted;
    };
    // The row with the NUL gives its length, 4, because a std::string made from the bare literal
    // would end before that byte. The bytes C2 85 are one character, U+0085, and are escaped as
    // one.
    const Row rows[] = {
        {"plain é ✓", "\"plain é ✓\""},
        {"line\nbreak\r", "\"line\\nbreak\\r\""},
        {std::string("nul\0", 4), "\"nul\\0\""},
        {"del\x7f", "\"del\\u{7f}\""},
        {"c1\xc2\x85", "\"c1\\u{85}\""},
        {"it's", "\"it's\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quoted);
        EXPECT_EQ(debug_quoted(row.text), row.quoted);
    }
}

// Keeps the temporary file open until the test ends, so that the descriptor handed out stays valid
// while it is read. file_ holds one file, so a test calls input_with once.
class CliStdin : public ::testing::Test {
protected:
    // A descriptor positioned at the start of a temporary file holding `text` (a pipe would
    // block the writer once its buffer is full).
    int input_with(const std::string& text) {
        file_ = std::tmpfile();
        EXPECT_NE(file_, nullptr);
        EXPECT_EQ(std::fwrite(text.data(), 1, text.size(), file_), text.size());
        // fwrite leaves the text in the stream's buffer, where a reader of the descriptor would
        // not find it. The flush also moves the shared file offset to the end, hence the seek back
        // to 0.
        EXPECT_EQ(std::fflush(file_), 0);
        EXPECT_EQ(::lseek(fileno(file_), 0, SEEK_SET), 0);
        return fileno(file_);
    }
    void TearDown() override {
        if (file_) std::fclose(file_);
    }
    std::FILE* file_ = nullptr;
};

TEST_F(CliStdin, DashReadsTheWholeInput) {
    std::string big(200000, 'x');
    EXPECT_EQ(value_or_stdin("-", input_with(big)).value(), big);
}

// Reading from descriptor -1 would fail, so a value coming back shows that standard input was left
// alone.
TEST_F(CliStdin, OtherOperandsAreTheValueAndNoneIsMissing) {
    EXPECT_EQ(value_or_stdin("{\"id\":1}", -1).value(), "{\"id\":1}");
    EXPECT_EQ(value_or_stdin("", -1).value(), "");
    EXPECT_EQ(value_or_stdin(std::nullopt, -1).error().to_string(), "Missing a JSON object.\n" + std::string(USAGE));
}

TEST_F(CliStdin, RefusesInputThatIsNotText) {
    EXPECT_EQ(value_or_stdin("-", input_with("{\"text\":\"\xff\"}")).error().to_string(),
              "Could not read stdin: stream did not contain valid UTF-8");
    // A descriptor that cannot be read gives the system's text.
    int directory = ::open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    auto read = value_or_stdin("-", directory);
    ::close(directory);
    // The descriptor is closed before this check because a failed ASSERT leaves the test at once.
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().to_string(), "Could not read stdin: Is a directory");
}

}  // namespace
}  // namespace vellum_quills::cli

namespace vellum_quills::cli {
namespace {

// The value "7" is both the id of Work and the name of bank 3, and the id wins. "ÄRGER" finds id 1
// because folding ASCII letters alone turns it into "Ärger" and leaves the first letter as it is.
// Blanks around " ärger " are ignored.
TEST(CliLookup, AnIdWinsThenTheExactNameThenAnyCase) {
    // "Ärger" and "ärger" differ beyond ASCII case, so the library holds both.
    const library::Bank banks[] = {{1, "Ärger", 0}, {2, "ärger", 0}, {3, "7", 0}, {7, "Work", 0}};
    const library::PromptType types[] = {{1, "Ärger", "code-2"}, {2, "ärger", "video"}, {3, "Code", "image"}};
    struct Row {
        std::string value;
        std::int64_t bank;
        std::int64_t type;
    };
    const Row rows[] = {
        {"ärger", 2, 2}, {"Ärger", 1, 1}, {" ärger ", 2, 2}, {"ÄRGER", 1, 1},
        {"work", 7, 0},  {"code", 0, 3},  {"7", 7, 0},       {"3", 3, 3},
    };
    for (const Row& row : rows) {
        auto bank = find_by_id_or_name(banks, row.value, "bank");
        auto type = find_by_id_or_name(types, row.value, "prompt type");
        // A refusal becomes 0, an id that nothing in the two arrays has, so 0 in a row means not
        // found.
        EXPECT_EQ(bank.value_or(0), row.bank) << row.value;
        EXPECT_EQ(type.value_or(0), row.type) << row.value;
    }
    EXPECT_EQ(find_by_id_or_name(banks, "Home", "bank").error().to_string(),
              "There is no bank \"Home\". Run `overview` to see what exists.");
}

}  // namespace
}  // namespace vellum_quills::cli
