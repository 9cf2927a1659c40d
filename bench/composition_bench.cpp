// The marker scan that every save runs inside its write transaction, while other programs wait:
// the distinct keys of a large template.

#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "composition/compose.h"

namespace vellum_quills::bench {
namespace {

// About `kilobytes` KB of distinct markers, "{{key0}} {{key1}} …", or with a letter beyond ASCII in
// every key, which takes the full Unicode lower-casing.
std::string distinct_markers(std::size_t kilobytes, bool ascii) {
    std::string text;
    for (std::size_t index = 0; text.size() < kilobytes * 1024; ++index)
        text += fmt::format("{{{{{}{}}}}} ", ascii ? "key" : "schlüssel", index);
    return text;
}

void template_keys(benchmark::State& state, bool ascii) {
    const std::string text = distinct_markers(static_cast<std::size_t>(state.range(0)), ascii);
    std::size_t keys = 0;
    for (auto _ : state) {
        auto found = composition::template_keys(text);
        keys = found.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["keys"] = static_cast<double>(keys);
}

void BM_TemplateKeysAscii(benchmark::State& state) { template_keys(state, true); }
void BM_TemplateKeysUnicode(benchmark::State& state) { template_keys(state, false); }

// Kilobytes of template.
BENCHMARK(BM_TemplateKeysAscii)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TemplateKeysUnicode)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vellum_quills::bench
