/*
 * Checks the updater's log, which holds one JSON object per line. The first test calls record_line
 * with a fixed time and process id, so that it can compare exact text. The others write through
 * UpdaterDiagnostics into a temporary folder and read the file back, to check the modes of what is
 * created, appending, system errors and writing from several threads. They rely on a record being
 * one whole line, with line feeds in the detail escaped.
 */
#include "updater_diagnostics/updater_diagnostics.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "temporary_folder.h"

namespace vellum_quills::updater_diagnostics {
namespace {

namespace fs = std::filesystem;

// A missing file gives no lines, and a line feed at the end of the file adds no empty one, so the
// size is the number of records.
std::vector<std::string> lines_of(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(UpdaterDiagnosticsLine, EscapesOnlyWhatJsonRequires) {
    struct Case {
        const char* name;
        std::string event;
        std::optional<std::string> detail;
        std::string expected;
    };
    // The control character row passes a length of 3 and expects 0x7f unescaped, as JSON requires
    // escapes only below 0x20. In the last row the literal is split after \xff because the b would
    // otherwise be read as another hex digit.
    const std::vector<Case> cases = {
        {"no detail", "check.current", std::nullopt,
         R"({"timestamp_ms":1700000000123,"pid":4242,"event":"check.current","detail":null})"},
        {"quote, backslash, line feed", "check.failed", "say \"no\" \\ then\nstop",
         R"({"timestamp_ms":1700000000123,"pid":4242,"event":"check.failed","detail":"say \"no\" \\ then\nstop"})"},
        {"named control characters", "e", std::string("\b\t\n\f\r"),
         R"({"timestamp_ms":1700000000123,"pid":4242,"event":"e","detail":"\b\t\n\f\r"})"},
        {"other control characters", "e", std::string("\x01\x1f\x7f", 3),
         "{\"timestamp_ms\":1700000000123,\"pid\":4242,\"event\":\"e\",\"detail\":\"\\u0001\\u001f\x7f\"}"},
        {"non-ASCII unchanged", "prüfung.é", "über — ✓ 🪶",
         R"({"timestamp_ms":1700000000123,"pid":4242,"event":"prüfung.é","detail":"über — ✓ 🪶"})"},
        {"ill-formed UTF-8 replaced", "e", std::string("a\xff" "b"),
         R"({"timestamp_ms":1700000000123,"pid":4242,"event":"e","detail":"a�b"})"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string line = record_line(1700000000123, 4242, row.event,
                                             row.detail ? std::optional<std::string_view>(*row.detail) : std::nullopt);
        EXPECT_EQ(line, row.expected);
        EXPECT_EQ(line.find('\n'), std::string::npos);
    }
}

TEST(UpdaterDiagnostics, CreatesFolderAndFileWithTheUmasksModesAndAppends) {
    testing::TemporaryFolder folder;
    const fs::path log = folder / "state/local.vellum-quill/updater.jsonl";
    UpdaterDiagnostics diagnostics(log);
    EXPECT_FALSE(fs::exists(log.parent_path()));  // creating it touches nothing

    // With 027, a file asked for as 0666 ends up 0640 and a folder asked for as 0777 ends up 0750,
    // the modes checked below. The mask belongs to the whole process, so it is put back before the
    // first ASSERT that could leave the test.
    const mode_t previous = ::umask(027);
    const std::uint64_t before = now_milliseconds();
    auto first = diagnostics.record("app.started", "version=1.14.0 platform=linux");
    auto second = diagnostics.record("app.exited", std::nullopt);
    const std::uint64_t after = now_milliseconds();
    ::umask(previous);
    ASSERT_TRUE(first) << first.error().to_string();
    ASSERT_TRUE(second) << second.error().to_string();

    struct stat file {};
    struct stat parent {};
    ASSERT_EQ(::stat(log.c_str(), &file), 0);
    ASSERT_EQ(::stat(log.parent_path().c_str(), &parent), 0);
    EXPECT_EQ(file.st_mode & 0777, 0640u);
    EXPECT_EQ(parent.st_mode & 0777, 0750u);

    const auto lines = lines_of(log);
    ASSERT_EQ(lines.size(), 2u);
    // The plain json type sorts its keys; ordered_json keeps them as written, which the comparison
    // of key order needs.
    const auto record = nlohmann::ordered_json::parse(lines[0]);
    std::vector<std::string> keys;
    for (const auto& [key, value] : record.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"timestamp_ms", "pid", "event", "detail"}));
    EXPECT_GE(record["timestamp_ms"].get<std::uint64_t>(), before);
    EXPECT_LE(record["timestamp_ms"].get<std::uint64_t>(), after);
    EXPECT_EQ(record["pid"], static_cast<std::uint32_t>(::getpid()));
    EXPECT_EQ(record["detail"], "version=1.14.0 platform=linux");

    // A later run of the program appends to the same file; a deleted folder is made again.
    UpdaterDiagnostics next_run(log);
    ASSERT_TRUE(next_run.record("app.started", std::nullopt));
    EXPECT_EQ(lines_of(log).size(), 3u);
    fs::remove_all(log.parent_path());
    // Had the earlier record left its file open for reuse, this one would go into the deleted file
    // and the new one would not exist.
    ASSERT_TRUE(next_run.record("check.current", std::nullopt));
    EXPECT_EQ(lines_of(log).size(), 1u);
}

TEST(UpdaterDiagnostics, FailsWithTheSystemsTextAndWritesNothing) {
    testing::TemporaryFolder folder;
    { std::ofstream(folder / "file") << "x"; }
    struct Case {
        const char* name;
        fs::path log;
        std::string expected;
    };
    // Neither failure depends on permissions, so both also occur for root: the first path runs
    // through a regular file, and the second opens a folder for writing.
    const Case cases[] = {
        {"folder is a file", folder / "file/updater.jsonl", "Not a directory"},
        {"log is a folder", folder.path(), "Is a directory"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        UpdaterDiagnostics diagnostics(row.log);
        auto recorded = diagnostics.record("check.current", std::nullopt);
        ASSERT_FALSE(recorded);
        EXPECT_EQ(recorded.error().to_string(), row.expected);
    }
}

TEST(UpdaterDiagnostics, LinesFromManyThreadsStayWhole) {
    testing::TemporaryFolder folder;
    // One object is shared by all the writers, so this tests its own guarding of concurrent calls.
    UpdaterDiagnostics diagnostics(folder / "updater.jsonl");
    constexpr int threads = 8;
    constexpr int records = 60;
    // A long detail, so that an unguarded write would be likely to interleave.
    const std::string padding(3000, 'x');
    std::vector<std::thread> writers;
    for (int thread = 0; thread < threads; ++thread) {
        // The thread number is captured by value because the loop changes it while the writers
        // run.
        writers.emplace_back([&, thread] {
            for (int index = 0; index < records; ++index) {
                // Thread 3 and index 17 give "3:17:" followed by the padding, so each of the 480
                // records can be told apart.
                const std::string detail = std::to_string(thread) + ":" + std::to_string(index) + ":" + padding;
                EXPECT_TRUE(diagnostics.record("update.heartbeat", detail));
            }
        });
    }
    // The file is read only after every writer has finished; otherwise records could still be
    // missing.
    for (std::thread& writer : writers) writer.join();

    std::set<std::string> seen;
    for (const std::string& line : lines_of(folder / "updater.jsonl")) {
        // With exceptions turned off, a torn line gives a discarded value, and the assertion can
        // show its first 80 characters.
        const auto record = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(record.is_discarded()) << line.substr(0, 80);
        const std::string detail = record["detail"];
        // Cuts at the second colon: in "3:17:xxx" it stands at position 4, which leaves "3:17".
        seen.insert(detail.substr(0, detail.find(':', detail.find(':') + 1)));
    }
    // A lost record would leave the set smaller than 8 * 60 = 480.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(threads * records));
}

}  // namespace
}  // namespace vellum_quills::updater_diagnostics
