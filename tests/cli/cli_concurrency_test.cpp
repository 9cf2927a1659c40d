// Several processes on one library file at once: what each reports must match what it stored, and no
// change may undo another's.

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli.h"
#include "cli_fixture.h"
#include "library/sqlite.h"

namespace vellum_quills::testing {
namespace {

namespace changes = library::changes;
using library::BlockMode;
using nlohmann::json;

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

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

// A newer program may upgrade the file after a command opened it and before the command takes the
// write lock. Each writing command reads the file's version again with the lock held and writes
// nothing into the upgraded file; reading commands still answer.
TEST_F(CliConcurrency, NoCommandWritesIntoAFileANewerAppUpgradedAfterItOpened) {
    apply({new_prompt(1, "Hello", "", {"urgent"})});
    library::Connection newer = other_connection();
    const std::vector<std::vector<std::string>> writes = {
        {"save", R"({"bank":"Personal","text":"New"})"}, {"save", R"({"id":1,"name":"Renamed"})"},
        {"delete-prompt", "1", "--yes"},   {"bank-create", "Work"},
        {"bank-rename", "1", "Home"},      {"bank-delete", "1", "--yes"},
        {"tag-rename", "1", "later"},      {"tag-delete", "1", "--yes"},
        {"type-create", "Notes", "file"},  {"type-update", "1", "Programs", "code-2"},
    };
    for (const std::vector<std::string>& arguments : writes) {
        SCOPED_TRACE(arguments.front() + " " + arguments[1]);
        auto library = open();
        ASSERT_TRUE(library.has_value());
        ASSERT_TRUE(newer.execute("PRAGMA user_version=29").has_value());
        const std::string before = file_bytes(path_);
        auto args = cli::parse_arguments(arguments);
        ASSERT_TRUE(args.has_value());
        cli::Leftovers leftovers;
        auto answer = cli::run_opened(*library, *args, -1, leftovers);
        ASSERT_FALSE(answer.has_value()) << *answer;
        EXPECT_EQ(answer.error().to_string(), "This library was created by a newer app. It has not been changed.");
        EXPECT_EQ(file_bytes(path_), before);
        for (const std::vector<std::string>& reading : {std::vector<std::string>{"overview"}, {"get", "1"}}) {
            auto read_args = cli::parse_arguments(reading);
            ASSERT_TRUE(read_args.has_value());
            auto read = cli::run_opened(*library, *read_args, -1, leftovers);
            EXPECT_TRUE(read.has_value()) << reading.front() << ": " << read.error().to_string();
        }
        ASSERT_TRUE(newer.execute("PRAGMA user_version=28").has_value());
    }
    // Back at the version this program knows, the same connection writes again.
    auto library = open();
    ASSERT_TRUE(library.has_value());
    cli::Leftovers leftovers;
    auto args = cli::parse_arguments(std::vector<std::string>{"bank-create", "Work"});
    ASSERT_TRUE(args.has_value());
    EXPECT_TRUE(cli::run_opened(*library, *args, -1, leftovers).has_value());
}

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

TEST_F(CliConcurrency, TwoPartialSavesOfOnePromptBothLand) {
    apply({new_prompt(1, "Hello")});
    for (int round = 0; round < 8; ++round) {
        const std::string tag = "t" + std::to_string(round);
        ASSERT_EQ(answer({"save", R"({"id":1,"flagged":false,"tags":[]})"})["flagged"], false);
        const auto results = all_at_once({{"save", R"({"id":1,"flagged":true})"},
                                          {"save", R"({"id":1,"tags":[")" + tag + R"("]})"}});
        for (const ProcessResult& result : results) ASSERT_EQ(result.status, 0) << result.err;
        const json stored = answer({"get", "1"});
        EXPECT_EQ(stored["flagged"], true) << "round " << round;
        EXPECT_EQ(stored["tags"], json::array({tag})) << "round " << round;
    }
}

TEST_F(CliConcurrency, ASaveRacingATagDeletionNeverBringsTheTagBack) {
    apply({new_prompt(1, "Hello")});
    for (int round = 0; round < 8; ++round) {
        answer({"save", R"({"id":1,"tags":["gone"]})"});
        const json tags = answer({"overview"})["tags"];
        ASSERT_EQ(tags.size(), 1u);
        const std::string id = std::to_string(tags[0]["id"].get<std::int64_t>());
        const auto results = all_at_once({{"save", R"({"id":1,"name":"Round )" + std::to_string(round) + R"("})"},
                                          {"tag-delete", id, "--yes"}});
        for (const ProcessResult& result : results) ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(answer({"overview"})["tags"], json::array()) << "round " << round;
    }
}

// Whether another process holds SQLite's write lock on the file: its lock on the reserved byte, which
// the unix VFS places just after the pending byte at 1 GiB.
bool write_lock_held_elsewhere(int descriptor) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0x40000001;
    probe.l_len = 1;
    return ::fcntl(descriptor, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

TEST_F(CliConcurrency, AStoredChangeIsNeverReportedAsFailed) {
    // Enough prompts that the change holds the write lock long enough to be seen.
    library::Connection contender = other_connection();
    ASSERT_TRUE(contender
                    .execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<500) "
                             "INSERT INTO prompts(bank_id,text) SELECT 1,'Prompt '||i FROM n")
                    .has_value());
    ASSERT_TRUE(contender.set_busy_timeout(0).has_value());
    const int descriptor = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);

    // As soon as the command's change holds the write lock, the contender asks for the exclusive lock
    // without pause, gets it the moment the change commits, and keeps it past the busy timeout. A run
    // whose lock the poll missed (a busy machine) is tried again under another name.
    bool seen = false;
    for (int attempt = 0; attempt < 3 && !seen; ++attempt) {
        const std::string name = "Work " + std::to_string(attempt);
        auto command = std::async(std::launch::async, [this, name] { return on_library({"bank-create", name}); });
        while (!seen && command.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            seen = write_lock_held_elsewhere(descriptor);
        bool held = false;
        while (seen && !held && command.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            held = sqlite3_exec(contender.raw(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (held) {
            std::this_thread::sleep_for(std::chrono::milliseconds(3300));
            ASSERT_TRUE(contender.execute("COMMIT").has_value());
        }
        const ProcessResult result = command.get();
        const json overview = answer({"overview"});
        const bool stored = std::any_of(overview["banks"].begin(), overview["banks"].end(),
                                        [&](const json& bank) { return bank["name"] == name; });
        EXPECT_EQ(result.status == 0, stored) << result.err;
    }
    ::close(descriptor);
    EXPECT_TRUE(seen) << "no change was seen holding the write lock";
}

}  // namespace
}  // namespace vellum_quills::testing
