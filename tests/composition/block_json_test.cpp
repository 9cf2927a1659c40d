/*
 * Checks that blocks, options and modes are written as JSON in a fixed layout and read back with
 * the same values or an exact error message. The larger tests are tables: small wrappers run a
 * reader over text or over an already parsed value, `outcome` turns the result into one string,
 * and the row holds the string expected. Both kinds of input must agree except for the position,
 * which `without_position` cuts off before comparing.
 */
#include "composition/block_json.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace vellum_quills::composition {
namespace {

// Whole documents read through the block readers, as the command line and the page's calls do.
auto block_mode_from_text(std::string_view text) { return json_reader::read_text(text, read_block_mode); }
auto block_option_from_text(std::string_view text) { return json_reader::read_text(text, read_block_option); }
auto block_options_from_text(std::string_view text) { return json_reader::read_text(text, read_block_options); }
auto block_from_text(std::string_view text) { return json_reader::read_text(text, read_block); }
auto blocks_from_text(std::string_view text) { return json_reader::read_text(text, read_blocks); }
// These start from a parsed value, which no longer knows where it stood in a text, so their errors
// carry no line or column.
auto block_mode_from_json(const nlohmann::json& json) { return json_reader::read_json(json, read_block_mode); }
auto block_option_from_json(const nlohmann::json& json) { return json_reader::read_json(json, read_block_option); }
auto block_options_from_json(const nlohmann::json& json) { return json_reader::read_json(json, read_block_options); }
auto block_from_json(const nlohmann::json& json) { return json_reader::read_json(json, read_block); }

std::string compact(const Block& block) {
    std::string out;
    write_json(out, block);
    return out;
}

// Success and failure both become one string, so a table row needs a single expected column. A
// list gives each block followed by a semicolon, and an empty list gives an empty string. The
// "error: " prefix cannot be mistaken for a written block, whose JSON opens with a brace.
template <class T>
std::string outcome(const Result<T>& read) {
    if (!read) return "error: " + read.error().to_string();
    if constexpr (std::is_same_v<T, Block>) {
        return compact(*read);
    } else {
        std::string out;
        for (const Block& block : *read) out += compact(block) + ";";
        return out;
    }
}

std::string without_position(const std::string& text) {
    auto at = text.rfind(" at line ");
    if (at == std::string::npos || text.find(" column ", at) == std::string::npos) return text;
    return text.substr(0, at);
}

// Holds what is easily lost in a round trip: an id and a missing id, an empty name, a quote and a
// line feed that need escaping, and a two-byte UTF-8 character.
const Block stored_block{
    .id = 12,
    .key = "tone",
    .mode = BlockMode::many,
    .shared = true,
    .options = {BlockOption{.id = 3, .name = "Warm", .text = "say \"hi\"\n", .flagged = true},
                BlockOption{.id = std::nullopt, .name = "", .text = "\xC3\xA9", .flagged = false}},
};

TEST(BlockJson, WritesFieldOrderAndSortedValues) {
    const std::string in_field_order =
        R"({"id":12,"key":"tone","mode":"many","shared":true,"options":[)"
        R"({"id":3,"name":"Warm","text":"say \"hi\"\n","flagged":true},)"
        "{\"id\":null,\"name\":\"\",\"text\":\"\xC3\xA9\",\"flagged\":false}]}";
    // The text starts with a bracket to show that `write_json` appends and does not clear the
    // string; the round-trip test builds its array that way.
    std::string out = "[";
    write_json(out, stored_block);
    EXPECT_EQ(out, "[" + in_field_order);
    EXPECT_EQ(ordered_value(stored_block).dump(), in_field_order);

    // `nlohmann::json` keeps object keys sorted by name, so "flagged" comes before "id" here,
    // unlike in the two checks above.
    EXPECT_EQ(block_value(stored_block).dump(),
              R"({"id":12,"key":"tone","mode":"many","options":[)"
              R"({"flagged":true,"id":3,"name":"Warm","text":"say \"hi\"\n"},)"
              "{\"flagged\":false,\"id\":null,\"name\":\"\",\"text\":\"\xC3\xA9\"}],\"shared\":true}");

    // For each mode the direct writer, the JSON value and both ways of parsing must agree on one
    // spelling, so a renamed mode has to change in all of them.
    for (BlockMode mode : {BlockMode::one, BlockMode::many, BlockMode::fixed}) {
        SCOPED_TRACE(to_string(mode));
        std::string text;
        write_json(text, mode);
        EXPECT_EQ(text, block_mode_value(mode).dump());
        EXPECT_EQ(parse_block_mode(to_string(mode)), mode);
        EXPECT_EQ(block_mode_from_text(text), mode);
    }
    EXPECT_EQ(parse_block_mode("One"), std::nullopt);
}

TEST(BlockJson, WrittenBlocksReadBackUnchanged) {
    std::string text = "[";
    write_json(text, stored_block);
    text += ",";
    write_json(text, Block{.id = std::nullopt, .key = "k", .mode = BlockMode::fixed, .shared = false, .options = {}});
    text += "]";
    const auto read = blocks_from_text(text);
    ASSERT_TRUE(read) << read.error().to_string();
    ASSERT_EQ(read->size(), 2U);
    EXPECT_EQ((*read)[0], stored_block);
    EXPECT_EQ(blocks_from_json(nlohmann::json::parse(text)), read);
    EXPECT_EQ(block_from_json(block_value(stored_block)), stored_block);
}

// Each row is read from text and, where it can be written as a parsed value, from nlohmann::json:
// the same outcome without the position, unless `from_json` says otherwise ("-": not comparable,
// since a parsed value cannot hold duplicate keys).
TEST(BlockJson, ReadsBlocksFromTextAndParsedValues) {
    // The form many rows reduce to. A missing id is written as null and a missing "shared" as
    // false, so inputs that leave them out still compare equal to this text.
    const std::string tone_one = R"({"id":null,"key":"tone","mode":"one","shared":false,"options":[]})";
    // `from_json` stays empty when the expected text without its position also holds for the
    // parsed value. It is filled only where the two ways differ or cannot be compared.
    struct Row {
        const char* name;
        std::string text;
        std::string expected;
        std::optional<std::string> from_json = std::nullopt;
    };
    // Columns count from 1. In "shared null" the null ends at column 40, and a missing field is
    // reported at the closing brace, column 27 in "missing key". For short arrays, the length in
    // the message is the zero-based place of the first required element that is missing. "short
    // array" has three elements, but place 3, "shared", has a default, so the message says 4, for
    // the options. The option `[3]` passes over its name in the same way and says 2, for the text.
    const Row rows[] = {
        {"without id", R"({"key":"tone","mode":"one","options":[]})", tone_one},
        {"id null", R"({"id":null,"key":"tone","mode":"one","options":[]})", tone_one},
        {"lowest id", R"({"id":-9223372036854775808,"key":"tone","mode":"one","options":[]})",
         R"({"id":-9223372036854775808,"key":"tone","mode":"one","shared":false,"options":[]})"},
        {"keys in any order, shared given", R"({"options":[],"shared":true,"mode":"fixed","key":"k","id":4})",
         R"({"id":4,"key":"k","mode":"fixed","shared":true,"options":[]})"},
        {"usedBy and other keys ignored",
         R"({"key":"tone","usedBy":[{"promptId":1,"label":"x"}],"mode":"one","Key":5,"options":[]})", tone_one},
        {"mode as a one-key object", R"({"key":"tone","mode":{"many":null},"options":[]})",
         R"({"id":null,"key":"tone","mode":"many","shared":false,"options":[]})"},
        {"option defaults", R"({"key":"k","mode":"one","options":[{"text":"a"},{"id":2,"text":"b","name":"B","flagged":true}]})",
         R"({"id":null,"key":"k","mode":"one","shared":false,"options":[{"id":null,"name":"","text":"a","flagged":false},)"
         R"({"id":2,"name":"B","text":"b","flagged":true}]})"},
        {"array shape", R"([null,"tone","one",false,[]])", tone_one},
        {"array shape with option arrays", R"([1,"k","fixed",true,[[5,"n","t",true],[null,"",""]]])",
         R"({"id":1,"key":"k","mode":"fixed","shared":true,"options":[{"id":5,"name":"n","text":"t","flagged":true},)"
         R"({"id":null,"name":"","text":"","flagged":false}]})"},

        {"shared null", R"({"key":"tone","mode":"one","shared":null,"options":[]})",
         "error: invalid type: null, expected a boolean at line 1 column 40"},
        {"missing key", R"({"mode":"one","options":[]})", "error: missing field `key` at line 1 column 27"},
        {"missing key and options names key", R"({"mode":"one"})", "error: missing field `key` at line 1 column 14"},
        {"missing mode", R"({"key":"k","options":[]})", "error: missing field `mode` at line 1 column 24"},
        {"missing options", R"({"key":"k","mode":"one"})", "error: missing field `options` at line 1 column 24"},
        {"option without text", R"({"key":"k","mode":"one","options":[{"name":"a"}]})",
         "error: missing field `text` at line 1 column 47"},
        {"mode in capitals", R"({"key":"k","mode":"ONE","options":[]})",
         "error: unknown variant `ONE`, expected one of `one`, `many`, `fixed` at line 1 column 23"},
        {"mode capitalised", R"({"key":"k","mode":"One","options":[]})",
         "error: unknown variant `One`, expected one of `one`, `many`, `fixed` at line 1 column 23"},
        {"mode null", R"({"key":"k","mode":null,"options":[]})",
         "error: invalid type: null, expected variant identifier at line 1 column 22"},
        {"mode object with a value", R"({"key":"k","mode":{"one":1},"options":[]})",
         "error: invalid type: integer `1`, expected unit at line 1 column 26"},
        {"duplicate key", R"({"key":"a","key":"b","mode":"one","options":[]})",
         "error: duplicate field `key` at line 1 column 16", "-"},
        {"duplicate unknown key is still ignored", R"({"x":1,"x":2,"key":"tone","mode":"one","options":[]})", tone_one,
         "-"},
        {"id as a string", R"({"id":"7","key":"k","mode":"one","options":[]})",
         "error: invalid type: string \"7\", expected i64 at line 1 column 9"},
        {"id with a fraction", R"({"id":7.5,"key":"k","mode":"one","options":[]})",
         "error: invalid type: floating point `7.5`, expected i64 at line 1 column 9"},
        {"id with an exponent", R"({"id":1e2,"key":"k","mode":"one","options":[]})",
         "error: invalid type: floating point `100.0`, expected i64 at line 1 column 9"},
        {"id past the signed range", R"({"id":9223372036854775808,"key":"k","mode":"one","options":[]})",
         "error: invalid value: integer `9223372036854775808`, expected i64 at line 1 column 25"},
        {"key not a string", R"({"key":1,"mode":"one","options":[]})",
         "error: invalid type: integer `1`, expected a string at line 1 column 8"},
        {"options not an array", R"({"key":"k","mode":"one","options":{}})",
         "error: invalid type: map, expected a sequence at line 1 column 36"},
        {"option of a wrong type", R"({"key":"k","mode":"one","options":["a"]})",
         "error: invalid type: string \"a\", expected struct BlockOption at line 1 column 38"},
        {"option flag not a boolean", R"({"key":"k","mode":"one","options":[{"text":"a","flagged":1}]})",
         "error: invalid type: integer `1`, expected a boolean at line 1 column 58"},
        {"short array", R"([null,"tone","one"])",
         "error: invalid length 4, expected struct Block with 5 elements at line 1 column 19"},
        {"array of the id alone", "[null]", "error: invalid length 1, expected struct Block with 5 elements at line 1 column 6"},
        {"short option array", R"([null,"k","one",false,[[3]]])",
         "error: invalid length 2, expected struct BlockOption with 4 elements at line 1 column 26"},
        {"long array", R"([null,"tone","one",false,[], 9])", "error: trailing characters at line 1 column 30",
         "error: invalid length 6, expected fewer elements in array"},
        {"not a block", "\"tone\"", "error: invalid type: string \"tone\", expected struct Block at line 1 column 6"},
        {"syntax error", R"({"key":"k",})", "error: trailing comma at line 1 column 12", "-"},
    };
    // Among these rows, the ids mark the limits of a signed 64-bit number: -9223372036854775808 is
    // read, while 9223372036854775808 is one past the top and fails. A number with a fraction or
    // an exponent counts as floating point even when it is whole, so 1e2 is refused as 100.0.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(outcome(block_from_text(row.text)), row.expected);
        // "long array" gives its own message for the parsed value: the text reader reports the
        // sixth element where it stands, at column 30, while a parsed array already knows that it
        // holds six.
        const std::string from_json = row.from_json.value_or(without_position(row.expected));
        // The parse must stay inside this branch. The row with the trailing comma is not valid
        // JSON, and `nlohmann::json::parse` throws on it by default.
        if (from_json != "-") {
            EXPECT_EQ(outcome(block_from_json(nlohmann::json::parse(row.text))), from_json);
        }
    }
}

TEST(BlockJson, ReadsListsOfBlocks) {
    // These rows are read from text alone, so there is no second expected value and each error
    // keeps its position.
    struct Row {
        const char* name;
        std::string text;
        std::string expected;
    };
    const Row rows[] = {
        {"empty list", "[]", ""},
        {"two blocks in both shapes", R"([{"key":"a","mode":"one","options":[]},[7,"b","many",false,[]]])",
         R"({"id":null,"key":"a","mode":"one","shared":false,"options":[]};)"
         R"({"id":7,"key":"b","mode":"many","shared":false,"options":[]};)"},
        {"error in an array-shaped block", R"([{"key":"a","mode":"one","options":[]},["7","b","many",false,[]]])",
         "error: invalid type: string \"7\", expected i64 at line 1 column 43"},
        {"not a list", R"({"key":"a","mode":"one","options":[]})", "error: invalid type: map, expected a sequence at line 1 column 37"},
        {"error in the second block", "[{\"key\":\"a\",\"mode\":\"one\",\"options\":[]},\n {\"mode\":\"one\"}]",
         "error: missing field `key` at line 2 column 15"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(outcome(blocks_from_text(row.text)), row.expected);
    }
    // The text before the second block takes 39 characters and the block itself 17, so its closing
    // bracket is column 56.
    EXPECT_EQ(outcome(blocks_from_text(R"([{"key":"a","mode":"one","options":[]},[null,"b","many"]])")),
              "error: invalid length 4, expected struct Block with 5 elements at line 1 column 56");
}

TEST(BlockJson, ReadsOptionsAndModesOnTheirOwn) {
    EXPECT_EQ(block_option_from_text(R"({"text":"a","name":"n"})"),
              (BlockOption{.id = std::nullopt, .name = "n", .text = "a", .flagged = false}));
    EXPECT_EQ(block_option_from_json(nlohmann::json::parse(R"({"name":"n"})")).error().to_string(), "missing field `text`");
    EXPECT_EQ(block_option_from_text("[1,\"n\",\"t\",false,0]").error().to_string(), "trailing characters at line 1 column 18");
    EXPECT_EQ(block_options_from_text(R"([{"text":"a"},[4,"n","b",true]])"),
              (std::vector<BlockOption>{BlockOption{.id = std::nullopt, .name = "", .text = "a", .flagged = false},
                                        BlockOption{.id = 4, .name = "n", .text = "b", .flagged = true}}));
    EXPECT_EQ(block_options_from_text("[{\"text\":\"a\"},\n{\"id\":null}]").error().to_string(),
              "missing field `text` at line 2 column 11");
    EXPECT_EQ(block_options_from_json(nlohmann::json::parse(R"({"text":"a"})")).error().to_string(),
              "invalid type: map, expected a sequence");
    // A mode also reads as an object with one key and a null value. The empty object has no key to
    // name a mode, hence the message about a single key.
    EXPECT_EQ(block_mode_from_json(nlohmann::json::parse(R"({"fixed":null})")), BlockMode::fixed);
    EXPECT_EQ(block_mode_from_json(nlohmann::json::parse(R"({})")).error().to_string(),
              "invalid value: map, expected map with a single key");
    EXPECT_EQ(block_mode_from_text("true").error().to_string(),
              "invalid type: boolean `true`, expected variant identifier at line 1 column 4");
}

}  // namespace
}  // namespace vellum_quills::composition
