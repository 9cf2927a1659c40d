/*
 * Checks that Library::read returns a snapshot of committed data without waiting for a writer, and
 * that a failed read leaves the connection fit for use. The fixture opens a fresh library for each
 * test, while a raw connection to the same file plays the other program that locks or damages it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "library/library.h"
#include "library_file_support.h"

namespace vellum_quills::library {
namespace {

using test_support::raw_connection;
using test_support::TemporaryFolder;

std::vector<std::string> bank_names(const Snapshot& snapshot) {
    std::vector<std::string> names;
    for (const auto& bank : snapshot.banks) names.push_back(bank.name);
    return names;
}

struct LibraryRead : ::testing::Test {
    TemporaryFolder folder;
    std::filesystem::path path = folder / "library.sqlite3";
    std::optional<Library> library;

    void SetUp() override {
        auto opened = Library::open(path);
        ASSERT_TRUE(opened) << opened.error().debug_string();
        library = std::move(*opened);
    }
};

TEST_F(LibraryRead, DoesNotWaitForAnotherWritersLock) {
    auto writer = raw_connection(path);
    // IMMEDIATE takes the write lock at once but still lets others read, so the snapshot must come
    // back without the uncommitted bank.
    ASSERT_TRUE(writer.execute("BEGIN IMMEDIATE; INSERT INTO banks(name) VALUES ('Uncommitted');"));

    const auto started = std::chrono::steady_clock::now();
    auto snapshot = library->read();
    const auto waited = std::chrono::steady_clock::now() - started;

    ASSERT_TRUE(snapshot) << snapshot.error().debug_string();
    // One second is well under the 3000 ms busy time-out, so a read that waited for the lock would
    // fail here.
    EXPECT_LT(waited, std::chrono::seconds(1));
    EXPECT_EQ(bank_names(*snapshot), std::vector<std::string>{"Personal"});
    EXPECT_FALSE(library->connection().in_transaction());
    ASSERT_TRUE(writer.execute("ROLLBACK"));
}

TEST_F(LibraryRead, FailureEndsTheTransactionAndLeavesTheLibraryUsable) {
    auto other = raw_connection(path);
    ASSERT_TRUE(other.execute("DROP TABLE collapsed_groups"));

    auto failed = library->read();

    ASSERT_FALSE(failed);
    EXPECT_TRUE(std::holds_alternative<Error::Database>(failed.error().value)) << failed.error().debug_string();
    EXPECT_FALSE(library->connection().in_transaction());

    // This commit needs the failed read to have released its lock. The same connection must then
    // notice the changed schema and read again.
    ASSERT_TRUE(other.execute("CREATE TABLE collapsed_groups(group_key TEXT PRIMARY KEY CHECK(length(group_key) > 0))"));
    auto snapshot = library->read();
    ASSERT_TRUE(snapshot) << snapshot.error().debug_string();
    EXPECT_EQ(bank_names(*snapshot), std::vector<std::string>{"Personal"});
}

}  // namespace
}  // namespace vellum_quills::library
