// The snapshot is the answer to every click in the panel and every command-line read, so these
// measure what one click costs as the library grows.

#include <benchmark/benchmark.h>

#include <optional>

#include "library/library.h"
#include "library/snapshot.h"
#include "library_fixture.h"

namespace vellum_quills::bench {
namespace {

std::optional<library::Library> open_library(benchmark::State& state, bool writable) {
    const auto prompt_count = static_cast<std::size_t>(state.range(0));
    auto path = writable ? writable_library(prompt_count) : generated_library(prompt_count);
    if (!path) {
        state.SkipWithError(path.error().to_string().c_str());
        return std::nullopt;
    }
    auto opened = library::Library::open(*path);
    if (!opened) {
        state.SkipWithError(opened.error().to_string().c_str());
        return std::nullopt;
    }
    return std::move(*opened);
}

// One read as the page and the command line make it: a deferred transaction around the snapshot.
void read_snapshot(benchmark::State& state, bool filtered) {
    auto opened = open_library(state, false);
    if (!opened) return;
    library::Connection& connection = opened->connection();
    std::size_t listed = 0;
    for (auto _ : state) {
        auto transaction = library::begin(connection, library::TransactionKind::deferred);
        auto snapshot = library::snapshot(connection, filtered);
        if (!transaction || !snapshot) {
            state.SkipWithError("the snapshot failed");
            return;
        }
        listed = snapshot->prompts.size();
        benchmark::DoNotOptimize(snapshot);
    }
    state.counters["listed"] = static_cast<double>(listed);
}

void BM_SnapshotFiltered(benchmark::State& state) { read_snapshot(state, true); }
void BM_SnapshotUnfiltered(benchmark::State& state) { read_snapshot(state, false); }

// A click that changes a preference: the change, the closing snapshot and the commit.
void BM_ChangeAndSnapshot(benchmark::State& state) {
    auto opened = open_library(state, true);
    if (!opened) return;
    bool enabled = false;
    for (auto _ : state) {
        enabled = !enabled;
        auto changed = opened->apply(library::changes::SetShowVariations{enabled}, true);
        if (!changed) {
            state.SkipWithError(changed.error().to_string().c_str());
            return;
        }
        benchmark::DoNotOptimize(changed);
    }
}

void BM_SharedUsersOfOneKey(benchmark::State& state) {
    auto opened = open_library(state, false);
    if (!opened) return;
    for (auto _ : state) {
        auto users = library::shared_users(opened->connection(), "shared07");
        if (!users) {
            state.SkipWithError(users.error().to_string().c_str());
            return;
        }
        benchmark::DoNotOptimize(users);
    }
}

void prompt_counts(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(1'000)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_SnapshotFiltered)->Apply(prompt_counts);
BENCHMARK(BM_SnapshotUnfiltered)->Apply(prompt_counts);
BENCHMARK(BM_ChangeAndSnapshot)->Apply(prompt_counts);
BENCHMARK(BM_SharedUsersOfOneKey)->Apply(prompt_counts);

}  // namespace
}  // namespace vellum_quills::bench
