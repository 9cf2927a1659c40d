// The snapshot is the answer to every click in the panel and every command-line read, so these
// measure what one click costs as the library grows.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "library/library.h"
#include "library/records_json.h"
#include "library/snapshot.h"
#include "library_fixture.h"

namespace vellum_quills::bench {
namespace {

// One read as the page and the command line make it: a deferred transaction around the snapshot.
void read_snapshot(benchmark::State& state, bool filtered) {
    auto opened = open_generated(state, false);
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

// A reload while the prompt editor shows a prompt: listed, it costs nothing more than the view's
// snapshot; hidden by the bank filter, the library is read a second time to find it.
void read_watching(benchmark::State& state, bool hidden) {
    auto opened = open_generated(state, true);
    if (!opened) return;
    auto everything = read_everything(state, *opened);
    if (!everything || everything->banks.size() < 2) {
        state.SkipWithError("the generated library has no second bank");
        return;
    }
    const std::int64_t second_bank = everything->banks[1].id;
    auto watched = std::ranges::find_if(everything->prompts, [&](const library::Prompt& prompt) {
        return (prompt.bank_id == second_bank) != hidden;
    });
    if (watched == everything->prompts.end() || !opened->apply(library::changes::SelectBank{second_bank}, false)) {
        state.SkipWithError("no prompt to watch");
        return;
    }
    for (auto _ : state) {
        auto read = opened->read_watching(watched->id);
        if (!read || read->outside_view.has_value() != hidden) {
            state.SkipWithError("the watched prompt was not read as expected");
            return;
        }
        benchmark::DoNotOptimize(read);
    }
}

void BM_ReadWatchingListed(benchmark::State& state) { read_watching(state, false); }
void BM_ReadWatchingHidden(benchmark::State& state) { read_watching(state, true); }

// A click that changes a preference: the change, the closing snapshot and the commit.
void BM_ChangeAndSnapshot(benchmark::State& state) {
    auto opened = open_generated(state, true);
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

// The answer as the page receives it: a snapshot already read, written as compact JSON.
void BM_SnapshotJson(benchmark::State& state) {
    auto opened = open_generated(state, false);
    if (!opened) return;
    auto read = read_everything(state, *opened);
    if (!read) return;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = library::write_snapshot(*read);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// The answer to a page that holds the snapshot before a click: every record compared with the held
// one, and the one prompt the click changed written.
void BM_SnapshotPatch(benchmark::State& state) {
    auto opened = open_generated(state, false);
    if (!opened) return;
    auto read = read_everything(state, *opened);
    if (!read) return;
    auto held = read_everything(state, *opened);
    if (!held) return;
    held->prompts[held->prompts.size() / 2].copy_count += 1;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = library::write_snapshot_delivery(*read, {.version = 2, .held = &*held, .base = 1});
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// The editor's preview of a prompt being edited: its text composed from the blocks and choices on
// screen, with the library's shared blocks read from the file.
void BM_ComposeDraft(benchmark::State& state) {
    auto opened = open_generated(state, false);
    if (!opened) return;
    auto read = read_everything(state, *opened);
    if (!read) return;
    const library::Prompt& prompt = read->prompts.front();
    for (auto _ : state) {
        auto composed = opened->compose_draft(prompt.text, prompt.blocks, prompt.chosen_option_ids);
        if (!composed) {
            state.SkipWithError(composed.error().to_string().c_str());
            return;
        }
        benchmark::DoNotOptimize(composed);
    }
}

void BM_SharedUsersOfOneKey(benchmark::State& state) {
    auto opened = open_generated(state, false);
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
BENCHMARK(BM_ReadWatchingListed)->Apply(prompt_counts);
BENCHMARK(BM_ReadWatchingHidden)->Apply(prompt_counts);
BENCHMARK(BM_SnapshotJson)->Apply(prompt_counts);
BENCHMARK(BM_SnapshotPatch)->Apply(prompt_counts);
BENCHMARK(BM_ChangeAndSnapshot)->Apply(prompt_counts);
BENCHMARK(BM_ComposeDraft)->Apply(prompt_counts);
BENCHMARK(BM_SharedUsersOfOneKey)->Apply(prompt_counts);

}  // namespace
}  // namespace vellum_quills::bench
