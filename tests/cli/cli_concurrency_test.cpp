// Several processes on one library file at once: what each reports must match what it stored, and no
// change may undo another's.

#include <future>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cli_fixture.h"
#include "library/sqlite.h"

namespace vellum_quills::testing {
namespace {

namespace changes = library::changes;
using library::BlockMode;
using nlohmann::json;

// sqlite3_open_v2's SQLITE_OPEN_READWRITE: another program's own connection to the file.
constexpr int read_write_flags = 0x2;

class CliConcurrency : public CliFixture {
protected:
    // Runs every command line at once, each in a process of its own, and answers in the same order.
    std::vector<ProcessResult> all_at_once(const std::vector<std::vector<std::string>>& commands) const {
        std::vector<std::future<ProcessResult>> running;
        for (const auto& arguments : commands)
            running.push_back(std::async(std::launch::async, [this, arguments] { return on_library(arguments); }));
        std::vector<ProcessResult> results;
        for (auto& result : running) results.push_back(result.get());
        return results;
    }

    // A second connection to the file, as another program holds it.
    library::Connection other_connection() const {
        auto opened = library::Connection::open(path_, read_write_flags);
        EXPECT_TRUE(opened.has_value()) << opened.error().debug_string();
        return opened ? std::move(*opened) : library::Connection();
    }
};

TEST_F(CliConcurrency, ReadingCommandsRunWhileAnotherProgramReads) {
    apply({new_prompt(1, "Hello")});
    library::Connection reader = other_connection();
    // The SELECT takes the shared lock, and the open transaction keeps it.
    ASSERT_TRUE(reader.execute("BEGIN; SELECT COUNT(*) FROM prompts;").has_value());
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"list"}, {"overview"}, {"get", "1"}}) {
        const ProcessResult result = on_library(command);
        EXPECT_EQ(result.status, 0) << command.front() << ": " << result.err;
    }
    ASSERT_TRUE(reader.execute("COMMIT").has_value());
}

}  // namespace
}  // namespace vellum_quills::testing
