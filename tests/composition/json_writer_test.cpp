#include "composition/json_writer.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

#include <nlohmann/json.hpp>

namespace vellum_quills::composition::json_writer {
namespace {

std::string written(std::string_view text) {
    std::string out;
    append_string(out, text);
    return out;
}

std::string library_dump(const std::string& text) {
    return nlohmann::ordered_json(text).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The hand-written escaper must agree with nlohmann's compact dump in replace mode, broken
// UTF-8 included, since the page and the command line both read what either one writes.
TEST(JsonWriter, StringsMatchTheLibraryDump) {
    const std::string rows[] = {
        "",
        "plain",
        "\"\\/\b\f\n\r\t\x01\x1F\x7F",
        std::string("nul\0inside", 10),
        "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",  // é € 😀 U+10FFFF
        "\xC0\xAF",                                              // overlong
        "\xE0\x80\xAF",                                          // overlong, three bytes
        "\xED\xA0\x80",                                          // surrogate
        "\xF4\x90\x80\x80",                                      // above U+10FFFF
        "\xF5\x80",
        "a\xE2\x82",                                             // cut at the end
        "\xE2\x82" "a",                                          // cut before ASCII
        "\xE2\xE2\x82\xAC",                                      // lead byte breaks a sequence
        "\x80\xBF\xFF\xFE",
    };
    for (const std::string& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row));
        EXPECT_EQ(written(row), library_dump(row));
    }

    // Random texts over bytes that stress the escapes and the UTF-8 checks.
    std::mt19937 random(20240517);
    const unsigned char alphabet[] = {'a', '"', '\\', '\n', 0x00, 0x1F, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                      0xC2, 0xC0, 0xDF, 0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1);
    std::uniform_int_distribution<std::size_t> length(0, 12);
    for (int sample = 0; sample < 20000; ++sample) {
        std::string text;
        for (std::size_t size = length(random); text.size() < size;) text += static_cast<char>(alphabet[pick(random)]);
        ASSERT_EQ(written(text), library_dump(text)) << ::testing::PrintToString(text);
    }
}

TEST(JsonWriter, WritesScalarsAndLists) {
    std::string out;
    append_integer(out, std::numeric_limits<std::int64_t>::min());
    out += ' ';
    append_optional_integer(out, std::nullopt);
    out += ' ';
    append_optional_integer(out, 0);
    out += ' ';
    append_bool(out, false);
    out += ' ';
    append_integer_list(out, std::vector<std::int64_t>{});
    append_integer_list(out, std::vector<std::int64_t>{3, -1});
    EXPECT_EQ(out, "-9223372036854775808 null 0 false [][3,-1]");
}

}  // namespace
}  // namespace vellum_quills::composition::json_writer
