/*
 * Checks how the data and log folders are derived from an Environment of plain strings, so the
 * process's real variables play no part. An absolute XDG entry wins for its own folder; otherwise
 * the path is built below a home folder, and the application id is its last part.
 */
#include "main/folders.h"

#include <gtest/gtest.h>

namespace vellum_quills {
namespace {

TEST(Folders, FollowTheXdgRulesWithTheAccountAsLastResort) {
    struct Row {
        const char* name;
        // Filled by position: HOME, XDG data, XDG state, account home.
        Environment environment;
        const char* data;
        const char* log;
    };
    const Row rows[] = {
        {"home only", {"/home/ada", "", "", "/home/acct"}, "/home/ada/.local/share/id", "/home/ada/.local/state/id"},
        {"empty HOME uses the account", {"", "", "", "/home/acct"}, "/home/acct/.local/share/id",
         "/home/acct/.local/state/id"},
        {"absolute XDG folders win", {"/home/ada", "/data", "/state", ""}, "/data/id", "/state/id"},
        {"relative XDG folders are ignored", {"/home/ada", "data", "state", ""}, "/home/ada/.local/share/id",
         "/home/ada/.local/state/id"},
        {"XDG folders need no home", {"", "/data", "/state", ""}, "/data/id", "/state/id"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(application_data_folder(row.environment, "id").value(), row.data);
        EXPECT_EQ(log_folder(row.environment, "id").value(), row.log);
    }
}

TEST(Folders, NoHomeAtAllIsAnUnknownPath) {
    // Value-initialised, so no field offers a home, and the folder functions report the same error
    // text as home_folder.
    const Environment nothing{};
    EXPECT_EQ(home_folder(nothing).error(), "unknown path");
    EXPECT_EQ(application_data_folder(nothing, "id").error(), "unknown path");
    EXPECT_EQ(log_folder(nothing, "id").error(), "unknown path");
}

}  // namespace
}  // namespace vellum_quills
