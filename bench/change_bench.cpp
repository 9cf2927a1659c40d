// What the most frequent writes cost as the library grows: saving an edited prompt, copying one,
// and moving a thousand selected prompts at once. Each is measured twice: through Library::apply
// as the page calls it (with the closing snapshot), and as the change alone in its own committed
// transaction, which shows what the change itself adds to the snapshot's cost.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "library/change_kinds.h"
#include "library/library.h"
#include "library/snapshot.h"
#include "library_fixture.h"

namespace vellum_quills::bench {
namespace {

// The fixture's second bank.
constexpr std::int64_t work_bank = 2;
constexpr std::int64_t moved_prompts = 1'000;

// An edit of the first prompt that keeps its blocks, options and tags, as the editor sends it.
std::optional<library::changes::SavePrompt> edit_of_first_prompt(benchmark::State& state, library::Library& opened) {
    auto read = read_everything(state, opened);
    if (!read) return std::nullopt;
    const library::Prompt& prompt = read->prompts.front();
    library::changes::SavePrompt save;
    save.id = prompt.id;
    save.bank_id = prompt.bank_id;
    save.prompt_type_id = prompt.prompt_type_id;
    save.flagged = prompt.flagged;
    save.name = prompt.name;
    save.text = prompt.text;
    save.blocks = prompt.blocks;
    for (auto tag_id : prompt.tag_ids) {
        auto tag = std::ranges::find(read->tags, tag_id, &library::Tag::id);
        if (tag != read->tags.end()) save.tag_names.push_back(tag->name);
    }
    return save;
}

// Runs one change in its own IMMEDIATE transaction, without the snapshot that Library::apply adds.
template <class Kind>
bool perform_alone(benchmark::State& state, library::Library& opened, const Kind& change) {
    auto transaction = library::begin(opened.connection(), library::TransactionKind::immediate);
    if (!transaction) {
        state.SkipWithError(transaction.error().to_string().c_str());
        return false;
    }
    auto performed = library::perform(opened.connection(), change, true);
    auto committed = performed ? library::commit(*transaction) : Result<void>();
    if (!performed || !committed) {
        state.SkipWithError((performed ? committed.error() : performed.error()).to_string().c_str());
        return false;
    }
    return true;
}

bool apply(benchmark::State& state, library::Library& opened, library::Change change) {
    auto changed = opened.apply(std::move(change), true);
    if (!changed) {
        state.SkipWithError(changed.error().to_string().c_str());
        return false;
    }
    benchmark::DoNotOptimize(changed);
    return true;
}

void save_prompt_update(benchmark::State& state, bool alone) {
    auto opened = open_generated(state, true);
    if (!opened) return;
    auto save = edit_of_first_prompt(state, *opened);
    if (!save) return;
    const std::string name = save->name;
    bool renamed = false;
    for (auto _ : state) {
        renamed = !renamed;
        save->name = renamed ? name + " (edited)" : name;
        if (!(alone ? perform_alone(state, *opened, *save) : apply(state, *opened, *save))) return;
    }
}

void record_copy(benchmark::State& state, bool alone) {
    auto opened = open_generated(state, true);
    if (!opened) return;
    std::int64_t id = 0;
    for (auto _ : state) {
        id = id % 100 + 1;
        const library::changes::RecordCopy copy{id};
        if (!(alone ? perform_alone(state, *opened, copy) : apply(state, *opened, copy))) return;
    }
}

// Ticking and unticking one option of a prompt's own "many" block, as a click in the use view does.
void set_choice(benchmark::State& state, bool alone) {
    auto opened = open_generated(state, true);
    if (!opened) return;
    auto read = read_everything(state, *opened);
    if (!read) return;
    const library::Prompt& prompt = read->prompts.front();
    auto many = std::ranges::find(prompt.blocks, composition::BlockMode::many, &composition::Block::mode);
    if (many == prompt.blocks.end() || many->options.empty() || !many->options.front().id) {
        state.SkipWithError("the first prompt has no block to choose from");
        return;
    }
    library::changes::SetChoice choice{prompt.id, *many->options.front().id, false};
    for (auto _ : state) {
        choice.chosen = !choice.chosen;
        if (!(alone ? perform_alone(state, *opened, choice) : apply(state, *opened, choice))) return;
    }
}

// The same thousand prompts go to the second bank and back, so every iteration really moves them.
void move_prompts(benchmark::State& state, bool alone) {
    auto opened = open_generated(state, true);
    if (!opened) return;
    library::changes::MovePrompts move;
    for (std::int64_t id = 1; id <= moved_prompts; ++id) move.ids.push_back(id);
    bool to_work = false;
    for (auto _ : state) {
        to_work = !to_work;
        move.bank_id = to_work ? work_bank : 1;
        if (!(alone ? perform_alone(state, *opened, move) : apply(state, *opened, move))) return;
    }
    state.counters["moved"] = static_cast<double>(moved_prompts);
}

void BM_SavePromptUpdate(benchmark::State& state) { save_prompt_update(state, false); }
void BM_SavePromptUpdateAlone(benchmark::State& state) { save_prompt_update(state, true); }
void BM_SetChoice(benchmark::State& state) { set_choice(state, false); }
void BM_SetChoiceAlone(benchmark::State& state) { set_choice(state, true); }
void BM_RecordCopy(benchmark::State& state) { record_copy(state, false); }
void BM_RecordCopyAlone(benchmark::State& state) { record_copy(state, true); }
void BM_MoveThousandPrompts(benchmark::State& state) { move_prompts(state, false); }
void BM_MoveThousandPromptsAlone(benchmark::State& state) { move_prompts(state, true); }

void prompt_counts(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(1'000)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_SavePromptUpdate)->Apply(prompt_counts);
BENCHMARK(BM_SavePromptUpdateAlone)->Apply(prompt_counts);
BENCHMARK(BM_SetChoice)->Apply(prompt_counts);
BENCHMARK(BM_SetChoiceAlone)->Apply(prompt_counts);
BENCHMARK(BM_RecordCopy)->Apply(prompt_counts);
BENCHMARK(BM_RecordCopyAlone)->Apply(prompt_counts);
BENCHMARK(BM_MoveThousandPrompts)->Apply(prompt_counts);
BENCHMARK(BM_MoveThousandPromptsAlone)->Apply(prompt_counts);

}  // namespace
}  // namespace vellum_quills::bench
