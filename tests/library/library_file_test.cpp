/*
 * Checks what Library::open does to the disk when it creates, reopens or refuses a file, and how
 * copy_for_testing duplicates one. Each test works in a temporary folder, and the tests for
 * reopening and refusal compare folder_state before and after the call, so a changed byte, a
 * leftover journal or a stray file fails them. Outside writes and locks go through raw_connection,
 * a second SQLite connection beside the Library under test. The copy tests share a fixture that
 * closes its source file and marks it with an older version before the test body runs.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "library/library.h"
#include "library_file_support.h"

namespace vellum_quills::library {
namespace {

using test_support::file_bytes;
using test_support::query_number;
using test_support::query_texts;
using test_support::raw_connection;
using test_support::TemporaryFolder;
using test_support::write_file;

// The refusal has this wording for unsupported versions below the current 28 as well, such as 9,
// 20 and -1, not just for 29.
constexpr std::string_view newer_app = "This library was created by a newer app. It has not been changed.";

// Every file and folder below `root` with the bytes of each file: a failed open must leave all of it
// as it was, journal files included.
std::map<std::string, std::string> folder_state(const std::filesystem::path& root) {
    std::map<std::string, std::string> state;
    std::error_code ignored;
    // With an error code the iterator starts at its end when the root cannot be read, so such a
    // root gives an empty map instead of an exception.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ignored)) {
        const std::string name = std::filesystem::relative(entry.path(), root).string();
        // Folders get a marker instead of bytes, so an empty folder that appears or vanishes still
        // makes two states differ.
        state[name] = entry.is_directory() ? "<folder>" : file_bytes(entry.path()).value_or("<unreadable>");
    }
    return state;
}

// A library file at `path` that holds one prompt besides the seed rows; closed again on return.
void create_library_with_a_prompt(const std::filesystem::path& path) {
    // A failed ASSERT returns from this helper only; the calling test is marked as failed but
    // carries on.
    auto library = Library::open(path);
    ASSERT_TRUE(library) << library.error().debug_string();
    ASSERT_TRUE(library->connection().execute("INSERT INTO prompts(bank_id,name,text) VALUES (1,'Greeting','Hello {{name}}')"));
}

void set_user_version(const std::filesystem::path& path, std::int64_t version) {
    auto connection = raw_connection(path);
    ASSERT_TRUE(connection.execute("PRAGMA user_version=" + std::to_string(version)));
}

TEST(LibraryFile, NewFileIsCreatedAtCurrentVersionWithItsConnectionSettings) {
    TemporaryFolder folder;
    const auto path = folder / "several/missing/folders/library.sqlite3";

    auto library = Library::open(path);
    ASSERT_TRUE(library) << library.error().debug_string();
    EXPECT_TRUE(std::filesystem::is_regular_file(path));

    Connection& connection = library->connection();
    // Creating the schema must leave no transaction open, or later callers could not begin their
    // own.
    EXPECT_FALSE(connection.in_transaction());
    EXPECT_EQ(query_number(connection, "PRAGMA user_version"), 28);
    // json_array packs both columns into one text for query_texts. The join yields a row only if
    // the preferences point to a bank that exists.
    EXPECT_EQ(query_texts(connection, "SELECT json_array(p.bank_id, b.name) FROM preferences p JOIN banks b ON b.id=p.bank_id"),
              std::vector<std::string>{R"([1,"Personal"])"});
    EXPECT_EQ(query_texts(connection, "SELECT name FROM prompt_types ORDER BY position"),
              (std::vector<std::string>{"Code", "Video", "Image"}));

    // Foreign keys, the synchronous level and the busy time-out belong to a connection and are not
    // stored in the file, so they are read through the library's own connection, not a raw one.
    EXPECT_EQ(query_number(connection, "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(query_number(connection, "PRAGMA synchronous"), 2);  // FULL
    EXPECT_EQ(query_number(connection, "PRAGMA busy_timeout"), 3000);
    EXPECT_EQ(query_texts(connection, "PRAGMA journal_mode"), std::vector<std::string>{"delete"});
    // Callers serialise their use of the connection, so it carries no mutex of its own.
    EXPECT_EQ(sqlite3_db_mutex(connection.raw()), nullptr);
}

TEST(LibraryFile, BareFileNameIsCreatedInTheWorkingFolder) {
    TemporaryFolder folder;
    std::error_code code;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path(), code);
    ASSERT_FALSE(code) << code.message();

    // A bare name has an empty parent path, so opening must cope with having no folder to create.
    auto library = Library::open("library.sqlite3");
    // Restored before the first assertion on the result, because a failed ASSERT leaves the test
    // and would strand later tests in the temporary folder.
    std::filesystem::current_path(previous, code);

    ASSERT_TRUE(library) << library.error().debug_string();
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "library.sqlite3"));
}

TEST(LibraryFile, ReopeningACurrentFileChangesNothing) {
    TemporaryFolder folder;
    const auto path = folder / "library.sqlite3";
    create_library_with_a_prompt(path);
    const auto before = folder_state(folder.path());

    {
        // The inner scope closes the library before the folder is compared, so anything written on
        // closing counts too.
        auto library = Library::open(path);
        ASSERT_TRUE(library) << library.error().debug_string();
        EXPECT_EQ(query_number(library->connection(), "PRAGMA user_version"), 28);
        // The history starts at 8 even in a new file, which gives 21 rows up to version 28.
        EXPECT_EQ(query_texts(library->connection(), "SELECT group_concat(version) FROM schema_migrations"),
                  std::vector<std::string>{"8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28"});
    }

    EXPECT_EQ(folder_state(folder.path()), before);
}

TEST(LibraryFile, RefusedVersionsLeaveTheFileUnchanged) {
    // 29 is one past the current version, 20 and 9 lie below it but are no accepted starting
    // points, and -1 is out of range.
    for (const std::int64_t version : {29, 20, 9, -1}) {
        SCOPED_TRACE(version);
        TemporaryFolder folder;
        const auto path = folder / "library.sqlite3";
        create_library_with_a_prompt(path);
        set_user_version(path, version);
        // Taken after the version is altered, so that edit is not mistaken for a change made by
        // the open.
        const auto before = folder_state(folder.path());

        auto library = Library::open(path);

        ASSERT_FALSE(library);
        EXPECT_TRUE(std::holds_alternative<Error::Invalid>(library.error().value)) << library.error().debug_string();
        EXPECT_EQ(library.error().to_string(), newer_app);
        EXPECT_EQ(folder_state(folder.path()), before);
    }
}

TEST(LibraryFile, FilesThatCannotBeOpenedAsALibraryAreLeftAlone) {
    struct Row {
        const char* name;
        // Arranges the folder and answers the path to open.
        std::function<std::filesystem::path(const TemporaryFolder&)> arrange;
        // The three rows whose text comes from SQLite expect index 0; the row with a file system
        // error expects index 1.
        std::size_t variant;  // index in Error::value
        std::string text;
    };
    const std::vector<Row> rows = {
        {"a folder stands at the path",
         [](const TemporaryFolder& folder) {
             std::filesystem::create_directory(folder / "library.sqlite3");
             return folder / "library.sqlite3";
         },
         0, "unable to open database file"},
        {"a file stands where the parent folder belongs",
         [](const TemporaryFolder& folder) {
             // A plain file named data makes it impossible to create a folder of that name. The
             // expected text is asked of the standard library because its wording differs between
             // platforms.
             write_file(folder / "data", "plain file");
             return folder / "data" / "library.sqlite3";
         },
         1, std::make_error_code(std::errc::not_a_directory).message()},
        {"the file is not an SQLite database",
         [](const TemporaryFolder& folder) {
             std::string text;
             // 100 lines of 31 bytes make 3100 bytes, well past the 100-byte header by which
             // SQLite recognises its files.
             for (int line = 0; line < 100; ++line) text += "these are notes, not a library\n";
             write_file(folder / "library.sqlite3", text);
             return folder / "library.sqlite3";
         },
         0, "file is not a database"},
        {"an unversioned database already has a table of the schema",
         [](const TemporaryFolder& folder) {
             auto connection = Connection::open((folder / "library.sqlite3").string(), 0x6 /* read-write, create */);
             // EXPECT rather than ASSERT, because a fatal assertion returns nothing and this
             // lambda must return a path. The database keeps user_version 0, so opening it starts
             // to create the schema and collides with tags.
             EXPECT_TRUE(connection && connection->execute("CREATE TABLE tags(label TEXT); INSERT INTO tags VALUES ('mine');"));
             return folder / "library.sqlite3";
         },
         0, "table tags already exists"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryFolder folder;
        const auto path = row.arrange(folder);
        const auto before = folder_state(folder.path());

        auto library = Library::open(path);

        ASSERT_FALSE(library);
        EXPECT_EQ(library.error().value.index(), row.variant) << library.error().debug_string();
        EXPECT_EQ(library.error().to_string(), row.text);
        // For the row with the tags table this also shows that schema statements run before the
        // collision were undone.
        EXPECT_EQ(folder_state(folder.path()), before);
    }
}

TEST(LibraryFile, ALockedFileFailsAfterTheBusyTimeOutAndOpensOnceReleased) {
    TemporaryFolder folder;
    const auto path = folder / "library.sqlite3";
    create_library_with_a_prompt(path);
    auto writer = raw_connection(path);
    // A file at the current version is only read on opening, so only the exclusive lock keeps it out.
    ASSERT_TRUE(writer.execute("BEGIN EXCLUSIVE"));
    const auto before = folder_state(folder.path());

    const auto started = std::chrono::steady_clock::now();
    auto library = Library::open(path);
    const auto waited = std::chrono::steady_clock::now() - started;

    ASSERT_FALSE(library);
    EXPECT_EQ(library.error().to_string(), "database is locked");
    EXPECT_EQ(library.error().extended_code(), 5);  // SQLITE_BUSY
    // The connection's busy time-out is 3000 ms; the bounds allow 100 ms less and several seconds
    // more for a slow machine.
    EXPECT_GE(waited, std::chrono::milliseconds(2900));
    EXPECT_LT(waited, std::chrono::seconds(10));
    EXPECT_EQ(folder_state(folder.path()), before);

    ASSERT_TRUE(writer.execute("ROLLBACK"));
    EXPECT_TRUE(Library::open(path));
}

TEST(LibraryFile, DataVersionMovesOnlyForCommitsOfOtherConnections) {
    TemporaryFolder folder;
    const auto path = folder / "library.sqlite3";
    auto library = Library::open(path);
    ASSERT_TRUE(library) << library.error().debug_string();

    auto first = library->data_version();
    ASSERT_TRUE(first) << first.error().debug_string();
    // A failed read becomes -1 and so shows up as a mismatch with the first value.
    EXPECT_EQ(library->data_version().value_or(-1), *first);

    ASSERT_TRUE(library->connection().execute("INSERT INTO banks(name) VALUES ('Own')"));
    EXPECT_EQ(library->data_version().value_or(-1), *first);

    auto other = raw_connection(path);
    ASSERT_TRUE(other.execute("INSERT INTO banks(name) VALUES ('Other')"));
    auto after_other = library->data_version();
    ASSERT_TRUE(after_other);
    // SQLite promises a different value after another connection's commit, not a larger one, so
    // only inequality is checked.
    EXPECT_NE(*after_other, *first);
    // A read transaction left open would hold a shared lock and keep other connections from
    // committing.
    EXPECT_FALSE(library->connection().in_transaction());
}

struct LibraryCopyForTesting : ::testing::Test {
    TemporaryFolder folder;
    // Uses folder in its initialiser, so it must stay declared after it.
    std::filesystem::path source = folder / "normal/library.sqlite3";

    void SetUp() override {
        {
            // The scope closes the library before the raw connection below rewrites the version.
            // If an ASSERT fails in here, googletest skips the test body.
            auto library = Library::open(source);
            ASSERT_TRUE(library) << library.error().debug_string();
            ASSERT_TRUE(library->connection().execute("INSERT INTO banks(name) VALUES ('Work')"));
        }
        // An older version shows that the copy keeps it instead of upgrading.
        set_user_version(source, 27);
    }
};

TEST_F(LibraryCopyForTesting, CopiesContentAndVersionIntoMissingFolders) {
    const auto destination = folder / "testing/nested/library.sqlite3";
    const auto source_before = file_bytes(source);

    auto copied = copy_for_testing(source, destination);

    ASSERT_TRUE(copied) << copied.error().debug_string();
    EXPECT_EQ(file_bytes(source), source_before);
    // Read through a raw connection because Library::open would take version 27 as a file to
    // upgrade.
    auto copy = raw_connection(destination);
    EXPECT_EQ(query_number(copy, "PRAGMA user_version"), 27);
    EXPECT_EQ(query_texts(copy, "SELECT name FROM banks ORDER BY id"), (std::vector<std::string>{"Personal", "Work"}));
}

TEST_F(LibraryCopyForTesting, NonUtf8DestinationIsWrittenUnderItsRepairedName) {
    // The byte FF never occurs in UTF-8. It is replaced by U+FFFD, whose UTF-8 bytes EF BF BD
    // appear in the name expected below.
    auto copied = copy_for_testing(source, folder / "copy-\xff.sqlite3");

    ASSERT_TRUE(copied) << copied.error().debug_string();
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "copy-\xef\xbf\xbd.sqlite3"));
}

TEST_F(LibraryCopyForTesting, NeverOverwritesAnExistingFile) {
    const auto destination = folder / "testing/library.sqlite3";
    std::filesystem::create_directories(destination.parent_path());
    write_file(destination, "an earlier testing library");

    auto copied = copy_for_testing(source, destination);

    ASSERT_FALSE(copied);
    EXPECT_TRUE(std::holds_alternative<Error::Database>(copied.error().value)) << copied.error().debug_string();
    EXPECT_EQ(file_bytes(destination), "an earlier testing library");
}

TEST_F(LibraryCopyForTesting, MissingSourceCreatesNoDatabase) {
    const auto missing = folder / "absent/library.sqlite3";
    const auto destination = folder / "testing/library.sqlite3";

    auto copied = copy_for_testing(missing, destination);

    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().to_string(), "unable to open database file");
    // Opening a missing path with SQLite's create flag would leave a new database at the source,
    // so both ends are checked.
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_FALSE(std::filesystem::exists(destination));
}

}  // namespace
}  // namespace vellum_quills::library
