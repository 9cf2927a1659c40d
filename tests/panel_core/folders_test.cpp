/*
 * Checks how the library and log paths follow from the home folder, the account's home and the two
 * XDG folders. The rules are tried by handing values straight to resolve, which keeps the
 * environment out of the table; home_folder and current_executable are then run against the real
 * process.
 */
#include "panel_core/folders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vellum_quills::folders {
namespace {

TEST(Folders, FollowTheHomeAndXdgRules) {
    using Text = std::optional<std::string_view>;
    // An empty optional stands for a value that is not set, which the rows keep apart from one
    // that is set but empty.
    struct Case {
        const char* name;
        Text home, account, data_home, state_home;
        std::string library, log;
    };
    const Case cases[] = {
        {"defaults", "/home/ada", "/home/other", std::nullopt, std::nullopt,
         "/home/ada/.local/share/local.vellum-quill/library.sqlite3",
         "/home/ada/.local/state/local.vellum-quill/updater.jsonl"},
        {"empty HOME falls back to the account", "", "/home/account", std::nullopt, std::nullopt,
         "/home/account/.local/share/local.vellum-quill/library.sqlite3",
         "/home/account/.local/state/local.vellum-quill/updater.jsonl"},
        {"absolute XDG folders", "/home/ada", std::nullopt, "/data", "/state",
         "/data/local.vellum-quill/library.sqlite3", "/state/local.vellum-quill/updater.jsonl"},
        {"relative and empty XDG folders are ignored", "/home/ada", std::nullopt, "data", "",
         "/home/ada/.local/share/local.vellum-quill/library.sqlite3",
         "/home/ada/.local/state/local.vellum-quill/updater.jsonl"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto folders = resolve(row.home, row.account, row.data_home, row.state_home);
        ASSERT_TRUE(folders) << folders.error().to_string();
        EXPECT_EQ(library_path(*folders, "local.vellum-quill"), row.library);
        EXPECT_EQ(log_path(*folders, "local.vellum-quill"), row.log);
    }
    auto folders = resolve("/home/ada", std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(folders);
    // The identifier becomes the folder name, while normal_library_path takes none and still names
    // the normal build's library.
    EXPECT_EQ(library_path(*folders, "local.vellum-quill.testing"),
              "/home/ada/.local/share/local.vellum-quill.testing/library.sqlite3");
    EXPECT_EQ(normal_library_path(*folders), "/home/ada/.local/share/local.vellum-quill/library.sqlite3");
}

TEST(Folders, NoHomeAtAllIsAnUnknownPath) {
    // Two absolute XDG folders would be enough to build both paths, yet resolve fails as long as
    // it has no home.
    auto folders = resolve("", std::nullopt, "/data", "/state");
    ASSERT_FALSE(folders);
    EXPECT_EQ(folders.error().to_string(), "unknown path");
}

TEST(Folders, AnEmptyHomeVariableReadsTheAccount) {
    const char* saved = std::getenv("HOME");
    // The value is copied because setenv may invalidate the pointer that getenv returned. It is
    // put back before the assertions, since a failed ASSERT leaves the test at once and later
    // tests would see an empty HOME.
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("HOME", "", 1);
    auto home = home_folder();
    if (previous) ::setenv("HOME", previous->c_str(), 1);
    const passwd* account = ::getpwuid(::getuid());
    ASSERT_NE(account, nullptr);
    ASSERT_TRUE(home) << home.error().to_string();
    EXPECT_EQ(*home, account->pw_dir);
}

TEST(Folders, TheRunningExecutableIsKnown) {
    auto executable = current_executable();
    ASSERT_TRUE(executable) << executable.error().to_string();
    // This is the name of the test program itself, so renaming its build target means changing it
    // here too.
    EXPECT_EQ(executable->filename(), "vellum_quills_tests");
}

}  // namespace
}  // namespace vellum_quills::folders
