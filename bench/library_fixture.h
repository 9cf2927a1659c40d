#pragma once

// Generated libraries for the benchmarks. Each prompt has two own blocks of three options, uses most
// of the 20 shared blocks, carries two of the 20 tags, mostly has one of five prompt types and has a
// few choices; every tenth prompt lives in a second bank.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <filesystem>
#include <optional>

#include "common/result.h"
#include "library/library.h"
#include "library/records.h"

namespace vellum_quills::bench {

// A library file of `prompt_count` prompts, generated on first use and kept in a temporary folder
// for later runs. Open it only to read: every benchmark of that size shares it.
[[nodiscard]] Result<std::filesystem::path> generated_library(std::size_t prompt_count);

// A private copy of the generated library of that size, for benchmarks that write. Each call
// replaces the previous copy of that size; the copies are removed when the process exits.
[[nodiscard]] Result<std::filesystem::path> writable_library(std::size_t prompt_count);

// The generated library of the benchmark's size (its first argument), opened; on failure the
// benchmark is marked skipped with the reason.
[[nodiscard]] std::optional<library::Library> open_generated(benchmark::State& state, bool writable);

// The full unfiltered snapshot, read once outside the measured loop.
[[nodiscard]] std::optional<library::Snapshot> read_everything(benchmark::State& state, library::Library& opened);

}  // namespace vellum_quills::bench
