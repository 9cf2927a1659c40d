/*
 * Checks how a Database opens its library file, words the store's errors and comes back from a
 * failure. Each test makes its own temporary folder and Database, then reaches the library through
 * access(), which passes the open Library to a callback and returns either the callback's result
 * or the error of a failed open.
 */
#include "panel_core/database.h"

#include <gtest/gtest.h>

#include <fstream>

#include <stdexcept>
#include <string>

#include "common/result.h"
#include "library/sqlite.h"
#include "temporary_folder.h"

namespace vellum_quills {
namespace {

TEST(Database, OpensOnFirstAccessAndMapsStoreErrorsToText) {
    testing::TemporaryFolder folder;
    Database database(folder / "nested/library.sqlite3", true);
    // Must run before the first access(), which is what creates the file and its "nested" folder.
    EXPECT_FALSE(std::filesystem::exists(database.library_path()));
    EXPECT_TRUE(database.testing());

    auto created = database.access([](library::Library& library) {
        return library.apply(library::changes::CreateBank{"Work"}, true);
    });
    ASSERT_TRUE(created) << created.error().to_string();
    EXPECT_TRUE(std::filesystem::exists(database.library_path()));

    struct Case {
        const char* name;
        library::Change change;
        std::string expected;
    };
    // The rows run against the "Work" bank created above: "work" and "WORK" collide with it
    // because names are compared without letter case.
    const Case cases[] = {
        {"duplicate bank", library::changes::CreateBank{"work"}, "A bank with that name already exists."},
        {"renamed onto another bank", library::changes::RenameBank{1, "WORK"}, "A bank with that name already exists."},
        {"sentence", library::changes::CreateBank{" "}, "Enter a name."},
        {"missing", library::changes::DeleteTag{42}, "This item no longer exists. Reload the library."},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto answer = database.access([&](library::Library& library) { return library.apply(row.change, true); });
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().to_string(), row.expected);
    }
}

TEST(Database, AFailedOpenIsRetriedByTheNextAccess) {
    testing::TemporaryFolder folder;
    { std::ofstream(folder / "data") << "not a folder"; }
    // "data" is a regular file here, so it cannot serve as the library's folder and the open
    // fails.
    Database database(folder / "data/library.sqlite3", false);
    bool ran = false;
    auto answer = database.access([&](library::Library& library) {
        ran = true;
        return library.data_version();
    });
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().to_string().starts_with("Could not open " + database.library_path().string() + ": "))
        << answer.error().to_string();
    EXPECT_FALSE(ran);

    // Same Database object as before: a remembered failure would make this access fail too.
    std::filesystem::remove(folder / "data");
    EXPECT_TRUE(database.access([](library::Library& library) { return library.data_version(); }));
}

TEST(Database, TheLockIsReleasedWhenAnOperationThrows) {
    testing::TemporaryFolder folder;
    Database database(folder / "library.sqlite3", false);
    // The return type is spelled out because a lambda that only throws would be deduced as void.
    EXPECT_THROW((void)database.access([](library::Library&) -> Result<int> {
        throw std::runtime_error("fault");
    }),
                 std::runtime_error);
    // Another thread gets the lock, and the library stayed open.
    Result<std::int64_t> version;
    // join() comes before the read of `version`, so the thread's write is finished by then.
    std::thread([&] { version = database.access([](library::Library& library) { return library.data_version(); }); })
        .join();
    EXPECT_TRUE(version) << version.error().to_string();
}

}  // namespace
}  // namespace vellum_quills
