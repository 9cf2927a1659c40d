// The command-line front end as a user meets it: arguments in, one JSON line or one error line out.

#include <chrono>
#include <fstream>
#include <iterator>

#include <cstdlib>

#include <gtest/gtest.h>

#include "cli/cli.h"
#include "cli_fixture.h"
#include "library/sqlite.h"

namespace vellum_quills::testing {
namespace {

namespace changes = library::changes;
// Held as a std::string so that the expected messages can be joined to it with +.
const std::string usage(cli::USAGE);

// Lets the tables name paths that are not known until SetUp has made the temporary folder.
// Expected messages go through the same replacement as the arguments, so the usage text must not
// contain LIB or DIR in capitals, or the comparison would fail.
class CliFrontEnd : public CliFixture {
protected:
    // Replaces LIB with the fixture's library path and DIR with its folder.
    std::vector<std::string> expand(std::vector<std::string> arguments) const {
        // Works on a copy of the row's words, so the constant table keeps its placeholders.
        for (std::string& argument : arguments) argument = expand(argument);
        return arguments;
    }
    std::string expand(std::string text) const {
        for (auto [word, value] : {std::pair{"LIB", path_}, std::pair{"DIR", folder_.string()}}) {
            // The search goes on behind the inserted value, so a path that contains the word
            // itself is not expanded again without end. With the folder /tmp/x, "DIR/none" becomes
            // "/tmp/x/none" and the search resumes at offset 6.
            for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + value.size()))
                text.replace(at, 3, value);
        }
        return text;
    }
};

// The groups of rows follow the order in which a run can fail: parsing, the library path, the
// command word, the confirmation, the operands, and last the store itself. The rows share one
// library, which works because a refused command must leave it as it was; the checks after the
// loop make sure of that.
TEST_F(CliFrontEnd, RefusalsNameTheFault) {
    apply({new_prompt(1, "Keep me")});
    struct Row {
        std::string name;
        std::vector<std::string> arguments;
        std::string message;
        // Standard input for the run. The last row alone sets it, to an empty text, so that the
        // operand "-" reads nothing and the JSON parser reports the end of input.
        std::optional<std::string> input = std::nullopt;
    };
    // The rows PERSONAL and work differ from the stored names in letter case alone and still
    // expect the database's own constraint text. A check for duplicates placed ahead of the store
    // would change these messages.
    const Row rows[] = {
        // Parsing comes first, before anything is looked up or opened.
        {"no argument at all", {}, "--library PATH is required.\n" + usage},
        {"a command without a library", {"overview"}, "--library PATH is required.\n" + usage},
        {"library as the last argument", {"overview", "--library"}, "--library needs a value."},
        {"unknown option after a valid command", {"--library", "LIB", "list", "--nope"},
         "Unknown option --nope.\n" + usage},
        {"unknown option before the path is looked at", {"--library", "DIR/none", "--"},
         "Unknown option --.\n" + usage},
        {"a directory is no library", {"--library", "DIR", "overview"}, "There is no library at DIR."},
        {"a missing file is no library", {"--library", "DIR/none.sqlite3", "overview"},
         "There is no library at DIR/none.sqlite3."},
        {"the second library option wins", {"--library", "LIB", "--library", "DIR/none", "overview"},
         "There is no library at DIR/none."},
        // The command is chosen once the library is open.
        {"options only", {"--library", "LIB", "--yes", "--flagged"}, usage},
        {"unknown command", {"--library", "LIB", "Overview"}, "Unknown command Overview.\n" + usage},
        {"a single hyphen is a command word", {"--library", "LIB", "-"}, "Unknown command -.\n" + usage},
        // Number operands.
        {"fraction", {"--library", "LIB", "get", "7.0"}, "\"7.0\" is not a prompt id."},
        {"beyond 64 bits", {"--library", "LIB", "get", "9223372036854775808"},
         "\"9223372036854775808\" is not a prompt id."},
        {"inner blank", {"--library", "LIB", "get", "1 2"}, "\"1 2\" is not a prompt id."},
        {"empty", {"--library", "LIB", "get", ""}, "\"\" is not a prompt id."},
        {"letters after digits", {"--library", "LIB", "get", "5x"}, "\"5x\" is not a prompt id."},
        {"missing", {"--library", "LIB", "get"}, "Missing a prompt id.\n" + usage},
        {"a tag id", {"--library", "LIB", "tag-rename", "one", "x"}, "\"one\" is not a tag id."},
        {"a type id", {"--library", "LIB", "type-update", "-", "x", "code-2"}, "\"-\" is not a type id."},
        // Confirmation is asked before any operand is read.
        {"delete without --yes", {"--library", "LIB", "delete-prompt", "1"},
         "Refusing to delete a prompt without --yes. Ask the owner first, then repeat with --yes."},
        {"delete without --yes and a malformed id", {"--library", "LIB", "delete-prompt", "x"},
         "Refusing to delete a prompt without --yes. Ask the owner first, then repeat with --yes."},
        {"bank delete without --yes", {"--library", "LIB", "bank-delete"},
         "Refusing to delete a bank and all of its prompts without --yes. Ask the owner first, then repeat "
         "with --yes."},
        {"tag delete without --yes", {"--library", "LIB", "tag-delete", "1"},
         "Refusing to remove a tag from every prompt without --yes. Ask the owner first, then repeat with --yes."},
        {"delete with --yes and no id", {"--library", "LIB", "delete-prompt", "--yes"},
         "Missing a prompt id.\n" + usage},
        // Missing operands, in the order they are read.
        {"bank name", {"--library", "LIB", "bank-rename", "1"}, "Missing a bank name.\n" + usage},
        {"type name before icon", {"--library", "LIB", "type-create"}, "Missing a type name.\n" + usage},
        {"icon", {"--library", "LIB", "type-update", "1", "Code"}, "Missing an icon name.\n" + usage},
        {"save text", {"--library", "LIB", "save"}, "Missing a JSON object.\n" + usage},
        // The store's own refusals pass through unchanged.
        {"a prompt that does not exist", {"--library", "LIB", "delete-prompt", "999", "--yes"},
         "A selected prompt no longer exists. Reload the library."},
        {"get of a missing prompt", {"--library", "LIB", "get", "999"}, "There is no prompt 999."},
        {"negative id", {"--library", "LIB", "get", "-3"}, "There is no prompt -3."},
        {"duplicate bank", {"--library", "LIB", "bank-create", "Personal"}, "UNIQUE constraint failed: banks.name"},
        {"duplicate bank in capitals", {"--library", "LIB", "bank-create", "PERSONAL"},
         "UNIQUE constraint failed: banks.name"},
        {"rename onto an existing bank", {"--library", "LIB", "bank-rename", "1", "work"},
         "UNIQUE constraint failed: banks.name"},
        {"icon outside the picker", {"--library", "LIB", "type-create", "Notes", "pencil"},
         "Choose an icon from the prompt type picker."},
        {"blank bank name", {"--library", "LIB", "bank-create", "  "}, "Enter a name."},
        {"missing tag", {"--library", "LIB", "tag-rename", "99", "x"},
         "This item no longer exists. Reload the library."},
        {"empty standard input", {"--library", "LIB", "save", "-"},
         "Invalid prompt JSON: EOF while parsing a value at line 1 column 1", ""},
    };
    // "rename onto an existing bank" needs a second bank first.
    apply({changes::CreateBank{"Work"}});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Uses cli() and not on_library(), because the rows decide for themselves whether and
        // where --library appears. failure() also checks for status 1 and an empty standard output
        // before it cuts off "error: ".
        EXPECT_EQ(failure(cli(expand(row.arguments), row.input)), expand(row.message));
    }
    // Nothing above changed the library or created a file.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "none.sqlite3"));
    // Rows above named both of these paths. SQLite creates a missing file when it is opened with
    // the create flag, which would turn a mistyped path into a new, empty library.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "none"));
    nlohmann::json listed = answer({"list"});
    // An ASSERT, since the next line reads the first element.
    ASSERT_EQ(listed["prompts"].size(), 1u);
    // The prompt was stored without a name, so its label comes from its text.
    EXPECT_EQ(listed["prompts"][0]["label"], "Keep me");
    // Personal and Work. A third bank would mean that one of the refused bank-create rows had
    // written.
    EXPECT_EQ(answer({"overview"})["banks"].size(), 2u);
}

TEST_F(CliFrontEnd, PrintsOneCompactLineWithKeysInByteOrder) {
    // A change command answers with the overview of the library after the change.
    ProcessResult result = on_library({"bank-create", "Caf\xc3\xa9 \x01\"\\"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // Compared as text, because parsing would hide blanks, key order and escapes. Characters
    // beyond ASCII stay as they are, while the control character, the quote and the backslash are
    // escaped. The new bank has id 2 but comes first, as banks are listed by name.
    EXPECT_EQ(result.out,
              "{\"banks\":[{\"id\":2,\"name\":\"Caf\xc3\xa9 \\u0001\\\"\\\\\",\"promptCount\":0},"
              "{\"id\":1,\"name\":\"Personal\",\"promptCount\":0}],\"sharedBlocks\":[],\"tags\":[],"
              "\"types\":[{\"icon\":\"code-2\",\"id\":1,\"name\":\"Code\"},{\"icon\":\"video\",\"id\":2,\"name\":"
              "\"Video\"},{\"icon\":\"image\",\"id\":3,\"name\":\"Image\"}]}\n");
}

// Words that get has no use for do not disturb it: a further operand is ignored, and so is --bank
// with a name that no bank has. A sign or leading zero in the id leads to the same prompt.
TEST_F(CliFrontEnd, NumberOperandsAndOptionPlacement) {
    apply({new_prompt(1, "Text", "Seven")});
    const std::vector<std::vector<std::string>> spellings = {
        {"get", "1"},
        {"get", "+1"},
        {"get", "01"},
        {"get", "1", "extra"},
        {"get", "--flagged", "1", "--bank", "nope"},
    };
    for (const auto& arguments : spellings) {
        SCOPED_TRACE(arguments[1]);
        EXPECT_EQ(answer(arguments)["name"], "Seven");
    }
    // The library option may follow the command and its operand.
    ProcessResult after = cli({"get", "1", "--library", path_});
    EXPECT_EQ(after.status, 0) << after.err;
    // The keys are in byte order, which puts "bank" first.
    EXPECT_TRUE(after.out.starts_with("{\"bank\":\"Personal\""));
}

TEST_F(CliFrontEnd, DeletingNeedsYesAndReportsTheId) {
    apply({new_prompt(1, "First"), new_prompt(1, "Second")});
    EXPECT_EQ(failure(on_library({"delete-prompt", "1"})),
              "Refusing to delete a prompt without --yes. Ask the owner first, then repeat with --yes.");
    // The refused run must not have deleted anything before it failed.
    EXPECT_EQ(answer({"get", "1"})["text"], "First");

    // The flag stands before the command word here, which parsing allows. Unlike the bank, tag and
    // type commands, this one answers with the id and not with the overview.
    ProcessResult deleted = on_library({"--yes", "delete-prompt", "1"});
    EXPECT_EQ(deleted.status, 0);
    EXPECT_EQ(deleted.out, "{\"deleted\":1}\n");
    EXPECT_EQ(failure(on_library({"get", "1"})), "There is no prompt 1.");
    EXPECT_EQ(answer({"get", "2"})["text"], "Second");
}

// The rows run in order on one library, and later ones use ids that earlier ones made. The bank
// "-" gets id 2 and is renamed to Archive, which sorts before Personal and so stays at index 0.
// The new type gets id 4 and index 3, after the three that a fresh library has. Moving or removing
// a row shifts what the following rows find.
TEST_F(CliFrontEnd, BankTagAndTypeCommandsChangeTheLibrary) {
    apply({new_prompt(1, "Tagged", "", {"draft", "keep"})});
    struct Row {
        std::vector<std::string> arguments;
        std::string check;  // a JSON pointer into the printed overview
        nlohmann::json expected;
    };
    const Row rows[] = {
        {{"bank-create", "-"}, "/banks/0/name", "-"},  // "-" is an ordinary operand here
        {{"bank-rename", "2", "  Archive "}, "/banks/0/name", "Archive"},
        {{"tag-rename", "1", "final"}, "/tags/0/name", "final"},
        {{"tag-delete", "1", "--yes"}, "/tags", nlohmann::json::parse(R"([{"id":2,"name":"keep","promptCount":1}])")},
        {{"type-create", "Notes", "pen-line"}, "/types/3", nlohmann::json::parse(R"({"icon":"pen-line","id":4,"name":"Notes"})")},
        {{"type-update", "4", "Letters", "book-open"}, "/types/3/name", "Letters"},
        {{"bank-delete", "1", "--yes"}, "/banks", nlohmann::json::parse(R"([{"id":2,"name":"Archive","promptCount":0}])")},
        // Deleting the bank deleted its prompt, and with it the last use of the tag.
        {{"overview"}, "/tags", nlohmann::json::array()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments[0]);
        nlohmann::json shown = answer(row.arguments);
        // A path that the answer does not have gives null instead of throwing, so the row fails
        // with the whole answer printed.
        EXPECT_EQ(shown.value(nlohmann::json::json_pointer(row.check), nlohmann::json()), row.expected) << shown;
    }
}

// The stored selection, bank 1 and type 2, matches neither the prompt added in bank 2 nor the one
// saved there with type Code. Commands must neither filter by that selection nor move it to what
// they have just changed.
TEST_F(CliFrontEnd, ChangesLeaveTheDesktopSelectionAlone) {
    // Order matters: the bank Work has to exist as id 2 before a prompt can be put into it.
    apply({changes::CreateBank{"Work"}, changes::SelectBank{1}, changes::SelectPromptTypes{{2}},
           new_prompt(2, "Hidden by the filters")});
    EXPECT_EQ(answer({"list"})["prompts"].size(), 1u);
    EXPECT_EQ(answer({"bank-create", "Later"})["banks"].size(), 3u);
    EXPECT_EQ(answer({"save", R"({"bank":"Work","text":"Also hidden","type":"Code"})"})["type"], "Code");

    // The selection is not part of the answers printed above, so it is read from the file through
    // the library itself.
    auto library = open();
    ASSERT_TRUE(library.has_value());
    auto read = library->read();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->preferences.bank_id, 1);
    EXPECT_EQ(read->preferences.prompt_type_ids, std::vector<std::int64_t>{2});
}

TEST_F(CliFrontEnd, FirstArgumentChoosesTheMode) {
    // Without a display the desktop program stops before it touches the bus, which tells the two
    // modes apart here.
    ::unsetenv("DISPLAY");
    // The command line is chosen when the first argument is exactly "cli". Other letter case, a
    // longer word or "cli" in second place leads to the desktop program.
    const std::vector<std::vector<std::string>> desktop = {{}, {"CLI"}, {"cli2"}, {"x", "cli"}, {"--library", "cli"}};
    for (const auto& arguments : desktop) {
        SCOPED_TRACE(arguments.empty() ? "none" : arguments[0]);
        // Started directly, because cli() would put "cli" in front.
        ProcessResult result = run_process(VQ_EXECUTABLE, arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "could not build vellum-quills: cannot open display: \n");
    }
    // DISPLAY is still unset, so this also shows that the command line works without a display.
    EXPECT_EQ(answer({"overview"})["banks"][0]["name"], "Personal");
}

TEST_F(CliFrontEnd, ArgumentsThatAreNotTextAreRefused) {
    // The byte FF cannot occur in UTF-8. The message shows the replacement character U+FFFD in its
    // place, so the error line is valid text itself.
    EXPECT_EQ(failure(on_library({"bank-create", "Bad\xff"})), "The argument \"Bad\xef\xbf\xbd\" is not valid UTF-8 text.");
    EXPECT_EQ(answer({"overview"})["banks"].size(), 1u);
}

TEST_F(CliFrontEnd, OpensTheFileItChecked) {
    // Relative names that SQLite would otherwise read as a URI or as an in-memory database.
    for (std::string name : {"file:copy.sqlite3", "file:copy.sqlite3?mode=memory", ":memory:"}) {
        SCOPED_TRACE(name);
        std::filesystem::copy_file(path_, folder_ / name);
        // The shell changes into the folder so that the name can be passed as a relative one. The
        // words after the script become $0, $1 and $2: the executable, the folder and the name.
        // With exec the program takes the shell's place, and status and output are its own.
        ProcessResult result =
            run_process("/bin/sh", {"-c", "cd \"$1\" && exec \"$0\" cli --library \"$2\" bank-create Work",
                                    VQ_EXECUTABLE, folder_.string(), name});
        EXPECT_EQ(result.status, 0) << result.err;

        // With the folder in front, the name no longer begins with "file:" or ":memory:", so this
        // looks at the file on disk.
        auto copy = library::Library::open(folder_ / name);
        ASSERT_TRUE(copy.has_value());
        auto read = copy->read();
        ASSERT_TRUE(read.has_value());
        // Had the command worked on another file or in memory, this copy would still hold Personal
        // alone.
        ASSERT_EQ(read->banks.size(), 2u);
        EXPECT_EQ(read->banks[1].name, "Work");
    }
    // This is the file that "file:copy.sqlite3" means when it is read as a URI.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "copy.sqlite3"));
}

TEST_F(CliFrontEnd, RefusesNewerLibrariesAndUpgradesOlderOnes) {
    {
        // The block closes this connection before the command runs. Version 29 is one above the 28
        // that this program writes.
        auto connection = library::Connection::open(path_, 0x2);
        ASSERT_TRUE(connection.has_value());
        ASSERT_TRUE(connection->execute("PRAGMA user_version = 29;"));
    }
    EXPECT_EQ(failure(on_library({"overview"})), "This library was created by a newer app. It has not been changed.");

    // An older file is upgraded when opened, even when the command then fails.
    std::string old_path = (folder_ / "old.sqlite3").string();
    {
        std::ifstream script(std::filesystem::path(VQ_TEST_DATA) / "migrations" / "v27.sql");
        // The extra parentheses around the first iterator keep this from being read as the
        // declaration of a function.
        std::string sql((std::istreambuf_iterator<char>(script)), std::istreambuf_iterator<char>());
        // A script that could not be opened reads as an empty text, and running that would succeed
        // and leave an empty database.
        ASSERT_FALSE(sql.empty());
        // 0x4 is SQLITE_OPEN_CREATE, needed because old.sqlite3 does not exist yet.
        auto connection = library::Connection::open(old_path, 0x2 | 0x4);
        ASSERT_TRUE(connection.has_value());
        ASSERT_TRUE(connection->execute(sql));
    }
    // The command word is judged after the library is open, so this refusal comes when the upgrade
    // is already done.
    EXPECT_EQ(failure(cli({"--library", old_path, "nope"})), "Unknown command nope.\n" + usage);
    // Opened read-only (0x1), so that the check cannot change the version it reads.
    auto connection = library::Connection::open(old_path, 0x1);
    ASSERT_TRUE(connection.has_value());
    EXPECT_EQ(library::query_integer(*connection, "PRAGMA user_version").value_or(-1), 28);
}

TEST_F(CliFrontEnd, WaitsForALockedLibraryThenGivesUp) {
    auto holder = library::Connection::open(path_, 0x2);
    ASSERT_TRUE(holder.has_value());
    // BEGIN IMMEDIATE takes the write lock at once, and the open transaction keeps it while the
    // command tries to write.
    ASSERT_TRUE(holder->execute("BEGIN IMMEDIATE; INSERT INTO banks(name) VALUES ('Pending');"));

    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(failure(on_library({"bank-create", "Work"})), "database is locked");
    auto waited = std::chrono::steady_clock::now() - started;
    // The lower bound shows that the command kept trying for about three seconds. The upper one
    // catches a wait that is repeated for several statements or never ends.
    EXPECT_GE(waited, std::chrono::milliseconds(2900));
    EXPECT_LT(waited, std::chrono::seconds(10));

    ASSERT_TRUE(holder->execute("COMMIT;"));
    // The lock is gone, and the same command now succeeds. By name the banks are Pending, Personal
    // and Work, which puts the new one at index 2.
    nlohmann::json banks = answer({"bank-create", "Work"})["banks"];
    ASSERT_EQ(banks.size(), 3u);
    EXPECT_EQ(banks[1]["name"], "Personal");
    EXPECT_EQ(banks[2]["name"], "Work");
}

// Writes to /dev/full fail with ENOSPC. Buffered output may not meet that error until it is
// flushed, so the program has to check the flush as well before it reports success.
TEST_F(CliFrontEnd, ALostAnswerIsAFailure) {
    // Standard output goes to a device that is always full.
    ProcessResult result = run_process(
        "/bin/sh", {"-c", "exec \"$0\" cli --library \"$1\" bank-create Work > /dev/full", VQ_EXECUTABLE, path_});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "error: Could not write the answer: No space left on device\n");
}

TEST_F(CliFrontEnd, RunningOutOfMemoryIsAFailureLikeAnyOther) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here allows";
#else
    std::ifstream file(path_, std::ios::binary);
    const std::string before{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // A prompt of 96 MiB read from standard input, in a process limited to 640 MiB of address space (the
    // executable maps the desktop panel's libraries too, which alone take most of 400 MiB).
    const std::string request = R"({"bank":"Personal","text":")" + std::string(96u << 20, 'a') + R"("})";
    // ulimit counts in KiB, and 655360 of them are 640 MiB. The limit is set in the shell and
    // passes through exec to the program, while the test process keeps its own.
    ProcessResult result = run_process(
        "/bin/sh", {"-c", "ulimit -v 655360; exec \"$0\" cli --library \"$1\" save -", VQ_EXECUTABLE, path_},
        request);
    // failure() expects status 1 and a complete error line, so a process that aborts on the failed
    // allocation does not pass.
    EXPECT_EQ(failure(result), "out of memory");
    std::ifstream after_file(path_, std::ios::binary);
    const std::string after{std::istreambuf_iterator<char>(after_file), std::istreambuf_iterator<char>()};
    // A plain comparison, since EXPECT_EQ would print the bytes of both files when they differ.
    EXPECT_TRUE(after == before) << "the file changed";
#endif
}

}  // namespace
}  // namespace vellum_quills::testing
