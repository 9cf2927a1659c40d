// What the page's two most frequent calls cost through the dispatcher, beside the same store call
// with its answer written as JSON: the difference is what the dispatcher adds (reading the
// arguments, the hand-over to a worker and back, the lock).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <future>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "library/library.h"
#include "library/records_json.h"
#include "library_fixture.h"
#include "panel_core/allocator.h"
#include "panel_core/database.h"
#include "panel_core/dispatcher.h"
#include "updater_diagnostics/updater_diagnostics.h"

namespace vellum_quills::bench {
namespace {

class NoHost : public HostRequests {
public:
    void quit() override {}
    void restart() override {}
};

// A dispatcher over the generated library of the benchmark's size. Replies run on the worker that
// answers, which stands in for the host's main loop.
struct DispatchedLibrary {
    explicit DispatchedLibrary(const std::filesystem::path& path)
        : tuned((tune_allocator(), true)),
          database(path, false),
          diagnostics(std::filesystem::temp_directory_path() / "vellum-quills-bench-updater.jsonl"),
          dispatcher(database, diagnostics, host, [](std::function<void()> function) { function(); },
                     RuntimeFacts{"bench", nullptr, nullptr}) {}

    // The lazy open, outside the measured loop.
    void open() { (void)database.access([](library::Library& library) { return library.data_version(); }); }

    // One call, waited for as the page waits for its promise.
    Answer call(std::string_view command, const nlohmann::json& args) {
        std::promise<Answer> answered;
        auto future = answered.get_future();
        dispatcher.dispatch(command, args, [&answered](Answer answer) { answered.set_value(std::move(answer)); });
        return future.get();
    }

    bool tuned;  // the allocator set up as the desktop program sets it, before the workers start
    Database database;
    updater_diagnostics::UpdaterDiagnostics diagnostics;
    NoHost host;
    Dispatcher dispatcher;
};

// Minor page faults of the whole process per iteration: fresh memory is what costs most on a virtual
// machine, and the count, unlike the time, does not swing with the machine's load.
class FaultCounter {
public:
    explicit FaultCounter(benchmark::State& state) : state_(state), start_(faults()) {}
    ~FaultCounter() {
        state_.counters["faults"] =
            benchmark::Counter(static_cast<double>(faults() - start_), benchmark::Counter::kAvgIterations);
    }
    FaultCounter(const FaultCounter&) = delete;
    FaultCounter& operator=(const FaultCounter&) = delete;

private:
    static long faults() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_minflt;
    }
    benchmark::State& state_;
    long start_;
};

std::optional<std::filesystem::path> library_file(benchmark::State& state, bool writable) {
    const auto size = static_cast<std::size_t>(state.range(0));
    auto path = writable ? writable_library(size) : generated_library(size);
    if (!path) {
        state.SkipWithError(path.error().to_string().c_str());
        return std::nullopt;
    }
    return *path;
}

void BM_LoadLibraryDispatched(benchmark::State& state) {
    auto path = library_file(state, false);
    if (!path) return;
    DispatchedLibrary dispatched(*path);
    dispatched.open();
    std::size_t bytes = 0;
    FaultCounter counter(state);
    for (auto _ : state) {
        Answer answer = dispatched.call("load_library", nlohmann::json::object());
        if (!answer) {
            state.SkipWithError(answer.error().to_string().c_str());
            return;
        }
        bytes = answer->size();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// The same read and the same JSON, called directly.
void BM_LoadLibraryDirect(benchmark::State& state) {
    auto opened = open_generated(state, false);
    if (!opened) return;
    FaultCounter counter(state);
    for (auto _ : state) {
        auto snapshot = opened->read();
        if (!snapshot) {
            state.SkipWithError(snapshot.error().to_string().c_str());
            return;
        }
        std::string text = library::write_snapshot(*snapshot);
        benchmark::DoNotOptimize(text);
    }
}

// A click that changes a preference, as the page sends it.
void BM_ChangeLibraryDispatched(benchmark::State& state) {
    auto path = library_file(state, true);
    if (!path) return;
    DispatchedLibrary dispatched(*path);
    dispatched.open();
    bool enabled = false;
    FaultCounter counter(state);
    for (auto _ : state) {
        enabled = !enabled;
        Answer answer = dispatched.call(
            "change_library", {{"change", {{"type", "setShowVariations"}, {"enabled", enabled}}}});
        if (!answer) {
            state.SkipWithError(answer.error().to_string().c_str());
            return;
        }
        benchmark::DoNotOptimize(answer);
    }
}

// The same click from a page that holds the snapshot before it: the answer carries only what differs.
void BM_ChangeLibraryPatched(benchmark::State& state) {
    auto path = library_file(state, true);
    if (!path) return;
    DispatchedLibrary dispatched(*path);
    dispatched.open();
    Answer first = dispatched.call("load_library", {{"held", nullptr}});
    if (!first) {
        state.SkipWithError(first.error().to_string().c_str());
        return;
    }
    std::uint64_t held = nlohmann::json::parse(*first)["version"];
    bool enabled = false;
    std::size_t bytes = 0;
    FaultCounter counter(state);
    for (auto _ : state) {
        enabled = !enabled;
        Answer answer = dispatched.call(
            "change_library", {{"change", {{"type", "setShowVariations"}, {"enabled", enabled}}}, {"held", held}});
        if (!answer) {
            state.SkipWithError(answer.error().to_string().c_str());
            return;
        }
        held = nlohmann::json::parse(*answer)["version"];
        bytes = answer->size();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_ChangeLibraryDirect(benchmark::State& state) {
    auto opened = open_generated(state, true);
    if (!opened) return;
    bool enabled = false;
    FaultCounter counter(state);
    for (auto _ : state) {
        enabled = !enabled;
        auto changed = opened->apply(library::changes::SetShowVariations{enabled}, true);
        if (!changed) {
            state.SkipWithError(changed.error().to_string().c_str());
            return;
        }
        std::string text = library::write_changed(*changed);
        benchmark::DoNotOptimize(text);
    }
}

void prompt_counts(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(1'000)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
}

BENCHMARK(BM_LoadLibraryDispatched)->Apply(prompt_counts);
BENCHMARK(BM_LoadLibraryDirect)->Apply(prompt_counts);
BENCHMARK(BM_ChangeLibraryDispatched)->Apply(prompt_counts);
BENCHMARK(BM_ChangeLibraryPatched)->Apply(prompt_counts);
BENCHMARK(BM_ChangeLibraryDirect)->Apply(prompt_counts);

}  // namespace
}  // namespace vellum_quills::bench
