// Writes the generated benchmark library of the given size as the page receives it from
// `load_library`, so the page's own measurement (scripts/bench-page) answers with the same library
// the store's benchmarks read.
//
//   vellum_quills_page_snapshot <prompts> <output.json>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "library/library.h"
#include "library/records_json.h"
#include "library_fixture.h"

using namespace vellum_quills;

int main(int argc, char** argv) {
    if (argc != 3) {
        fmt::print(stderr, "usage: vellum_quills_page_snapshot <prompts> <output.json>\n");
        return 2;
    }
    const std::string_view count_text = argv[1];
    std::size_t prompt_count = 0;
    const auto parsed = std::from_chars(count_text.data(), count_text.data() + count_text.size(), prompt_count);
    if (parsed.ec != std::errc{} || parsed.ptr != count_text.data() + count_text.size() || prompt_count == 0) {
        fmt::print(stderr, "error: not a prompt count: {}\n", count_text);
        return 2;
    }
    auto path = bench::generated_library(prompt_count);
    if (!path) {
        fmt::print(stderr, "error: {}\n", path.error().to_string());
        return 1;
    }
    auto opened = library::Library::open(*path);
    if (!opened) {
        fmt::print(stderr, "error: {}\n", opened.error().to_string());
        return 1;
    }
    auto read = opened->read();
    if (!read) {
        fmt::print(stderr, "error: {}\n", read.error().to_string());
        return 1;
    }
    std::ofstream output(argv[2], std::ios::binary | std::ios::trunc);
    output << library::write_snapshot(*read);
    output.close();
    if (!output) {
        fmt::print(stderr, "error: could not write {}\n", argv[2]);
        return 1;
    }
    return 0;
}
