// The watcher against a real file and a second connection, at a short interval so each case takes a
// second or two; the watcher is stopped and joined at the end of every case.

#include "common/result.h"
#include "panel_core/change_watcher.h"

#include <gtest/gtest.h>

#include <fstream>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "library/sqlite.h"
#include "temporary_folder.h"

namespace vellum_quills {
namespace {

using namespace std::chrono_literals;

constexpr auto interval = 100ms;

library::Connection other_connection(const std::filesystem::path& path) {
    auto connection = library::Connection::open(path.string(), 0x2 /* read-write */);
    EXPECT_TRUE(connection) << connection.error().debug_string();
    if (!connection) return {};
    EXPECT_TRUE(connection->set_busy_timeout(5000));
    return std::move(*connection);
}

class ChangeWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.path().empty());
        database_ = std::make_unique<Database>(folder_ / "library.sqlite3", false);
        // Opened before the watcher starts, so its first poll finds the file.
        ASSERT_TRUE(database_->access([](library::Library& library) { return library.data_version(); }));
    }

    void start() {
        watcher_ = std::make_unique<ChangeWatcher>(*database_, [this] { ++announced_; }, interval);
    }

    // Long enough for several polls.
    static void let_it_poll() { std::this_thread::sleep_for(interval * 5); }

    void commit_elsewhere(const std::string& name) {
        library::Connection other = other_connection(database_->library_path());
        ASSERT_TRUE(other.execute("INSERT INTO banks (name) VALUES ('" + name + "')"));
    }

    testing::TemporaryFolder folder_;
    std::unique_ptr<Database> database_;
    std::atomic<int> announced_ = 0;
    std::unique_ptr<ChangeWatcher> watcher_;
};

TEST_F(ChangeWatcherTest, ACommitOfAnotherConnectionIsAnnouncedOnce) {
    start();
    let_it_poll();
    commit_elsewhere("Outside");
    let_it_poll();
    watcher_->stop();
    EXPECT_EQ(announced_, 1);
}

TEST_F(ChangeWatcherTest, ABurstOfCommitsBetweenTwoPollsIsOneAnnouncement) {
    start();
    let_it_poll();
    // Holding the Database's lock keeps the watcher from polling while the five commits land.
    auto burst = database_->access([this](library::Library&) -> Result<void> {
        for (int index = 0; index < 5; ++index) commit_elsewhere("Burst " + std::to_string(index));
        std::this_thread::sleep_for(interval * 2);
        return {};
    });
    ASSERT_TRUE(burst);
    let_it_poll();
    watcher_->stop();
    EXPECT_EQ(announced_, 1);
}

TEST_F(ChangeWatcherTest, ThePanelsOwnChangesAreNotAnnounced) {
    start();
    let_it_poll();
    auto changed = database_->access([](library::Library& library) {
        return library.apply(library::changes::CreateBank{"Mine"}, true);
    });
    ASSERT_TRUE(changed) << changed.error().to_string();
    let_it_poll();
    watcher_->stop();
    EXPECT_EQ(announced_, 0);
}

TEST_F(ChangeWatcherTest, ACommitBeforeAnySnapshotWasHandedOutIsNotAnnounced) {
    start();
    commit_elsewhere("Early");
    let_it_poll();
    watcher_->stop();
    EXPECT_EQ(announced_, 0);
}

// The page's first snapshot is read before the watcher's first poll, and the outside commit lands
// in between: the poll compares with the snapshot's version, not with nothing.
TEST_F(ChangeWatcherTest, ACommitAfterTheSnapshotButBeforeTheFirstPollIsAnnounced) {
    struct Row {
        const char* name;
        bool by_change;  // the snapshot answers a change of the page rather than a load
    };
    for (const Row row : {Row{"load", false}, Row{"change", true}}) {
        SCOPED_TRACE(row.name);
        announced_ = 0;
        start();
        auto handed = database_->access([&](library::Library& library) -> Result<void> {
            if (row.by_change) {
                VQ_TRY(library.apply(library::changes::CreateBank{std::string("Mine ") + row.name}, true));
            } else {
                VQ_TRY(library.read());
            }
            return {};
        });
        ASSERT_TRUE(handed) << handed.error().to_string();
        commit_elsewhere(std::string("Between ") + row.name);
        let_it_poll();
        watcher_->stop();
        EXPECT_EQ(announced_, 1);
    }
}

// The page drops a reload's answer when a change of its own answered meanwhile, and keeps the
// change's snapshot, which may be the older of the two. The version of that older snapshot still
// counts, so the commit it does not show is announced even though the latest snapshot is current.
TEST_F(ChangeWatcherTest, AnOlderSnapshotHandedOutBetweenTwoPollsStillCounts) {
    start();
    let_it_poll();
    auto handed = database_->access([this](library::Library& library) -> Result<void> {
        VQ_TRY(library.apply(library::changes::CreateBank{"Mine"}, true));
        commit_elsewhere("Outside");
        VQ_TRY(library.read());
        return {};
    });
    ASSERT_TRUE(handed) << handed.error().to_string();
    let_it_poll();
    watcher_->stop();
    EXPECT_EQ(announced_, 1);
}

TEST(OutsideChangeUnseen, AnnouncesWhenAnyVersionTheHolderMayHaveIsNotTheCurrentOne) {
    struct Row {
        const char* name;
        std::optional<std::int64_t> last;
        library::Library::DataVersions versions;
        bool announce;
    };
    const Row rows[] = {
        {"first poll, nothing handed out", std::nullopt, {5, {}}, false},
        {"first poll, snapshot current", std::nullopt, {5, {5}}, false},
        {"first poll, snapshot older", std::nullopt, {6, {5}}, true},
        {"unchanged since the last poll", 5, {5, {}}, false},
        {"moved since the last poll", 5, {6, {}}, true},
        {"moved, and the page reloaded at the new version", 5, {6, {6}}, true},
        {"unchanged, the page reloaded after the last announcement", 6, {6, {6}}, false},
        {"an older snapshot among current ones", 6, {6, {5, 6}}, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(outside_change_unseen(row.last, row.versions), row.announce) << row.name;
    }
}

// While another program holds the write lock past the busy time-out the polls fail: silently, and
// without forgetting the last version, so the commit that ends the lock is still announced once.
TEST_F(ChangeWatcherTest, AHeldWriteLockIsSkippedSilently) {
    ::testing::internal::CaptureStderr();
    start();
    let_it_poll();
    library::Connection other = other_connection(database_->library_path());
    ASSERT_TRUE(other.execute("BEGIN EXCLUSIVE; INSERT INTO banks (name) VALUES ('Locked');"));
    std::this_thread::sleep_for(3500ms);  // past the library's busy time-out of 3 seconds
    EXPECT_EQ(announced_, 0);
    ASSERT_TRUE(other.execute("COMMIT"));
    let_it_poll();
    watcher_->stop();
    EXPECT_EQ(announced_, 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(ChangeWatcherTest, ALibraryThatCannotBeOpenedIsRetriedSilently) {
    // A file where the library's folder should be.
    { std::ofstream(folder_ / "blocked") << "x"; }
    Database blocked(folder_ / "blocked/library.sqlite3", false);
    ::testing::internal::CaptureStderr();
    ChangeWatcher watcher(blocked, [this] { ++announced_; }, interval);
    let_it_poll();
    watcher.stop();
    EXPECT_EQ(announced_, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(ChangeWatcherTest, StoppingDoesNotWaitForTheInterval) {
    const auto started = std::chrono::steady_clock::now();
    {
        ChangeWatcher watcher(*database_, [this] { ++announced_; }, std::chrono::hours(1));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

}  // namespace
}  // namespace vellum_quills
