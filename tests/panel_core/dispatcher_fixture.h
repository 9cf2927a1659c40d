#pragma once

// A dispatcher over a fresh library in a temporary folder, with a main loop of its own: replies and
// host requests are posted to a queue that the test thread (standing in for the main thread) runs.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "panel_core/database.h"
#include "panel_core/dispatcher.h"
#include "temporary_folder.h"
#include "updater_diagnostics/updater_diagnostics.h"

namespace vellum_quills::testing {

// The main loop: functions posted from any thread, run on the test thread.
class MainLoop {
public:
    void post(std::function<void()> function) {
        {
            std::lock_guard guard(mutex_);
            queue_.push_back(std::move(function));
        }
        ready_.notify_all();
    }

    // Runs posted functions until `done` holds, waiting for more for at most `limit`.
    bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            std::function<void()> next;
            {
                std::unique_lock lock(mutex_);
                if (!ready_.wait_until(lock, deadline, [this] { return !queue_.empty(); })) return done();
                next = std::move(queue_.front());
                queue_.pop_front();
            }
            next();
        }
        return true;
    }

    // Runs whatever is queued now.
    void run_pending() {
        run_until([this] {
            std::lock_guard guard(mutex_);
            return queue_.empty();
        });
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
};

class RecordingHost : public HostRequests {
public:
    void quit() override { requests.push_back("quit"); }
    void restart() override { requests.push_back("restart"); }
    std::vector<std::string> requests;
};

class DispatcherFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.path().empty());
        database_ = std::make_unique<Database>(folder_ / "data/library.sqlite3", false);
        diagnostics_ =
            std::make_unique<updater_diagnostics::UpdaterDiagnostics>(folder_ / "state/updater.jsonl");
        make_dispatcher(RuntimeFacts{"1.14.0", [this] { return home_result(); },
                                     []() -> Result<std::filesystem::path> {
                                         return std::filesystem::path("/opt/vellum/vellum-quills");
                                     }});
    }

    void TearDown() override { dispatcher_.reset(); }

    void make_dispatcher(RuntimeFacts facts) {
        dispatcher_.reset();
        dispatcher_ = std::make_unique<Dispatcher>(
            *database_, *diagnostics_, host_, [this](std::function<void()> function) { loop_.post(std::move(function)); },
            std::move(facts));
    }

    Result<std::filesystem::path> home_result() const {
        if (!home_) return fail("unknown path");
        return *home_;
    }

    // Dispatches and runs the main loop until the one reply has come.
    Answer call(const std::string& command, const nlohmann::json& args = nlohmann::json::object()) {
        std::optional<Answer> answer;
        int replies = 0;
        const std::thread::id main_thread = std::this_thread::get_id();
        EXPECT_TRUE(dispatcher_->dispatch(command, args, [&](Answer given) {
            EXPECT_EQ(std::this_thread::get_id(), main_thread) << command << " replied off the main thread";
            answer = std::move(given);
            ++replies;
        })) << command;
        EXPECT_TRUE(loop_.run_until([&] { return replies > 0; })) << command << " never answered";
        loop_.run_pending();
        EXPECT_EQ(replies, 1) << command;
        return answer.value_or(fail("no answer"));
    }

    // The library's snapshot as the page receives it.
    nlohmann::ordered_json library_json() {
        Answer answer = call("load_library");
        EXPECT_TRUE(answer) << answer.error().to_string();
        return answer ? nlohmann::ordered_json::parse(*answer)["library"] : nlohmann::ordered_json();
    }

    Answer change(const nlohmann::json& change) { return call("change_library", {{"change", change}}); }

    TemporaryFolder folder_;
    std::optional<std::filesystem::path> home_;
    std::unique_ptr<Database> database_;
    std::unique_ptr<updater_diagnostics::UpdaterDiagnostics> diagnostics_;
    RecordingHost host_;
    MainLoop loop_;
    std::unique_ptr<Dispatcher> dispatcher_;
};

}  // namespace vellum_quills::testing
