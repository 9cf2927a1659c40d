/*
 * Checks the JSON reader from raw text to typed value: what it accepts, how it describes values,
 * and the exact wording and place of its errors. Most tests are tables whose rows go through parse
 * and then through describe, for_each_field or one of the read_ functions, and the outcome is
 * compared as text. Positions are part of what is fixed here: lines and columns start at 1,
 * columns count characters, and an end names the last character of a token, not the one after it.
 * The tests share no state.
 */
#include "composition/json_reader.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>

#include "common/result.h"

namespace vellum_quills::composition::json_reader {
namespace {

// Gives the word "parsed" on success, so a row that should have failed shows up as a plain text
// mismatch. value.error() is read only on the failing branch.
std::string error_text(std::string_view text) {
    Result<Value, ReadError> value = parse(text);
    return value ? "parsed" : to_string(value.error());
}

// Lets one table column hold both outcomes: "5" gives "integer `5`", while "1e400" gives "error: "
// and the message. The prefix keeps an error apart from a described value.
std::string described(std::string_view text) {
    Result<Value, ReadError> value = parse(text);
    return value ? describe(*value) : "error: " + to_string(value.error());
}

// The spelling and the size decide the kind. Digits without a point or exponent stay an integer
// while they fit 64 bits, signed or unsigned; the rest become floating point. So
// 18446744073709551615 is an integer, one more is not, and 2.0 stays a floating point although it
// is whole.
TEST(JsonReader, NumbersKeepTheirKind) {
    struct Row {
        const char* name;
        std::string text;
        std::string expected;
    };
    // Too small and too large part ways: 1e-400 reads as 0.0, while 1e400 is refused. The refusal
    // points at the last character of the number: a 1, 400 zeros and ".5" make 403 characters,
    // hence column 403.
    const Row rows[] = {
        {"small integer", "5", "integer `5`"},
        {"negative zero is an integer", "-0", "integer `0`"},
        {"lowest signed integer", "-9223372036854775808", "integer `-9223372036854775808`"},
        {"highest signed integer", "9223372036854775807", "integer `9223372036854775807`"},
        {"just past the signed range", "9223372036854775808", "integer `9223372036854775808`"},
        {"highest unsigned integer", "18446744073709551615", "integer `18446744073709551615`"},
        {"past the unsigned range", "18446744073709551616", "floating point `18446744073709551616.0`"},
        {"below the signed range", "-9223372036854775809", "floating point `-9223372036854775808.0`"},
        {"fraction", "7.5", "floating point `7.5`"},
        {"whole fraction stays a fraction", "2.0", "floating point `2.0`"},
        {"exponent", "1E2", "floating point `100.0`"},
        {"shortest digits", "0.1", "floating point `0.1`"},
        {"negative exponent", "-25e-1", "floating point `-2.5`"},
        {"underflow reads as zero", "1e-400", "floating point `0.0`"},
        {"many leading fraction zeros underflow", "0.0000001e-350", "floating point `0.0`"},
        {"overflow", "1e400", "error: number out of range at line 1 column 5"},
        {"overflow by integer digits", "1" + std::string(400, '0') + ".5", "error: number out of range at line 1 column 403"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(described(row.text), row.expected);
    }
    // describe prints the same "integer" text for both 64-bit alternatives, so the stored one is
    // checked directly. 9223372036854775808 is one more than a signed 64-bit integer can hold.
    const auto big = parse("9223372036854775808");
    ASSERT_TRUE(big);
    EXPECT_TRUE(std::holds_alternative<std::uint64_t>(big->data));
}

// Escapes and raw bytes must both end up as UTF-8 in the decoded string. A surrogate pair joins
// into one character: D83D and DE00 give 0x10000 + 0x3D * 0x400 + 0x200 = U+1F600, which is F0 9F
// 98 80.
TEST(JsonReader, StringsDecodeEscapesAndUtf8) {
    struct Row {
        const char* name;
        std::string text;
        std::string expected;
    };
    // The columns are std::string so that a NUL can be content: std::string("a\0b", 3) keeps all
    // three bytes, where a conversion without the length would stop after the a.
    const Row rows[] = {
        {"named escapes", R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {"basic plane escape", R"("caf\u00e9 \u20AC")", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"surrogate pair", R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {"escaped NUL", R"("a\u0000b")", std::string("a\0b", 3)},
        {"raw UTF-8 kept", "\"\xC3\xA9\xF0\x9F\x98\x80\"", "\xC3\xA9\xF0\x9F\x98\x80"},
        {"DEL is allowed raw", "\"\x7F\"", "\x7F"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Result<Value, ReadError> value = parse(row.text);
        ASSERT_TRUE(value) << to_string(value.error());
        // The pointer has to be checked before the dereference below. A failing ASSERT leaves the
        // whole test, so the rows after it do not run.
        ASSERT_NE(as_string(*value), nullptr);
        EXPECT_EQ(*as_string(*value), row.expected);
    }
}

// When the text runs out, the place named is one column past the last character: "nul" stops at
// column 4 and empty text at column 1. For a wrong character it is that character: "trve" fails at
// the v, column 3.
TEST(JsonReader, SyntaxErrorsNameWhereReadingStopped) {
    struct Row {
        const char* name;
        std::string text;
        std::string expected;
    };
    // In the row with two é the quotes and letters take columns 1 to 4, the space 5 and the x 6,
    // though x is the eighth byte. A lone leading surrogate is noticed only at what follows the
    // escape, column 8 for the x, while a lone trailing one is reported at its own last hex digit,
    // column 7.
    const Row rows[] = {
        {"empty text", "", "EOF while parsing a value at line 1 column 1"},
        {"only white space", " \n  ", "EOF while parsing a value at line 2 column 3"},
        {"text after the value", "{} x", "trailing characters at line 1 column 4"},
        {"second value", "1 2", "trailing characters at line 1 column 3"},
        {"columns count characters", "\"\xC3\xA9\xC3\xA9\" x", "trailing characters at line 1 column 6"},
        {"unknown word", "nope", "expected value at line 1 column 2"},
        {"unknown first character", "x", "expected value at line 1 column 1"},
        {"misspelt literal", "trve", "expected value at line 1 column 3"},
        {"cut literal", "nul", "EOF while parsing a value at line 1 column 4"},
        {"leading zero", "01", "invalid number at line 1 column 2"},
        {"bare minus", "-x", "invalid number at line 1 column 2"},
        {"point without digits", "1.e5", "invalid number at line 1 column 3"},
        {"exponent without digits", "[1e+]", "invalid number at line 1 column 5"},
        {"plus sign", "+1", "expected value at line 1 column 1"},
        {"unclosed array", "[1,", "EOF while parsing a value at line 1 column 4"},
        {"unclosed array after a value", "[1", "EOF while parsing a list at line 1 column 3"},
        {"missing comma in array", "[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"trailing comma in array", "[1,]", "trailing comma at line 1 column 4"},
        {"unclosed object", "{", "EOF while parsing an object at line 1 column 2"},
        {"number as key", "{1:2}", "key must be a string at line 1 column 2"},
        {"missing colon", "{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"missing comma in object", "{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"trailing comma in object", "{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"unclosed string", "\"abc", "EOF while parsing a string at line 1 column 5"},
        {"raw tab in string", "\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"raw line feed in string", "\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"unknown escape", R"("\q")", "invalid escape at line 1 column 3"},
        {"bad hex digit", R"("\u12g4")", "invalid escape at line 1 column 6"},
        {"lone leading surrogate", R"("\ud800x")", "lone leading surrogate in hex escape at line 1 column 8"},
        {"lone trailing surrogate", R"("\udc00")", "lone trailing surrogate in hex escape at line 1 column 7"},
        {"stray continuation byte", "\"\x80\"", "invalid UTF-8 at line 1 column 2"},
        {"overlong encoding", "\"\xC0\xAF\"", "invalid UTF-8 at line 1 column 2"},
        {"encoded surrogate", "\"\xED\xA0\x80\"", "invalid UTF-8 at line 1 column 2"},
        {"cut sequence", "\"\xE2\x82\"", "invalid UTF-8 at line 1 column 2"},
        {"error on a later line", "{\n  \"a\": [1,\n  2,,]\n}", "expected value at line 3 column 5"},
        {"nesting too deep", std::string(max_depth + 1, '['), "recursion limit exceeded at line 1 column 129"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(error_text(row.text), row.expected);
    }
    // The last row fails at bracket 129, so max_depth is 128. Exactly that many nested arrays, all
    // closed again, must still be read; the two checks hold the limit from both sides.
    EXPECT_EQ(error_text(std::string(max_depth, '[') + std::string(max_depth, ']')), "parsed");
}

// An object is kept as a list of members and not as a map, so the second "b" survives beside the
// first. Storing by key would lose the order and the repeat, and a later walk could no longer
// report a duplicate.
TEST(JsonReader, KeepsMembersInOrderWithDuplicatesAndPositions) {
    Result<Value, ReadError> value = parse("{\"b\": 1,\n \"a\": [true, null],\n \"b\": \"x\"}");
    ASSERT_TRUE(value) << to_string(value.error());
    const Object* object = as_object(*value);
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->size(), 3U);
    EXPECT_EQ((*object)[0].key, "b");
    EXPECT_EQ((*object)[1].key, "a");
    EXPECT_EQ((*object)[2].key, "b");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    // key_end is the closing quote of the key: the brace is column 1 and the quotes are columns 2
    // and 4.
    EXPECT_EQ((*object)[0].key_end, (Position{1, 4}));
    EXPECT_EQ((*object)[1].key_end, (Position{2, 4}));
    EXPECT_EQ((*object)[1].value.start, (Position{2, 7}));
    // A container ends at its closing bracket: on the second line [ is column 7, true fills 8 to
    // 11, null 14 to 17, and ] is column 18.
    EXPECT_EQ((*object)[1].value.end, (Position{2, 18}));
    EXPECT_EQ((*object)[2].value.end, (Position{3, 9}));
    EXPECT_EQ(value->start, (Position{1, 1}));
    EXPECT_EQ(value->end, (Position{3, 10}));
}

// The second way in: a tree the library has already parsed is converted to the same Value type.
// There is no text to point into, so the positions stay empty and error texts come out without a
// line and column.
TEST(JsonReader, ConvertsParsedValuesWithoutPositions) {
    const nlohmann::json json = nlohmann::json::parse(
        R"({"z":1,"a":[18446744073709551615,-3,2.5,"s",false,null,{}]})");
    Result<Value, ReadError> value = from_json(json);
    ASSERT_TRUE(value);
    EXPECT_FALSE(value->end.has_value());
    const Object& object = std::get<Object>(value->data);
    ASSERT_EQ(object.size(), 2U);
    EXPECT_EQ(object[0].key, "a");  // nlohmann::json keeps keys sorted
    EXPECT_FALSE(object[0].key_end.has_value());
    const Array& array = std::get<Array>(object[0].value.data);
    std::vector<std::string> descriptions;
    for (const Value& element : array) descriptions.push_back(describe(element));
    EXPECT_EQ(descriptions, (std::vector<std::string>{"integer `18446744073709551615`", "integer `-3`",
                                                      "floating point `2.5`", "string \"s\"", "boolean `false`",
                                                      "null", "map"}));
    // nlohmann stores non-negative integers as unsigned; small ones must still read as i64.
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(object[1].value.data));
    EXPECT_EQ(read_i64(object[1].value), 1);
    EXPECT_EQ(to_string(invalid_type(object[0].value, "i64")), "invalid type: sequence, expected i64");

    // One empty array wrapped max_depth times makes max_depth + 1 levels, one too many. from_json
    // has to apply the same limit as parse.
    nlohmann::json deep = nlohmann::json::array();
    for (std::size_t level = 0; level < max_depth; ++level) deep = nlohmann::json::array({std::move(deep)});
    EXPECT_EQ(from_json(deep).error(), (ReadError{"recursion limit exceeded", std::nullopt}));
}

TEST(JsonReader, DescribesValuesForErrorTexts) {
    struct Row {
        const char* name;
        std::string text;
        std::string expected;
    };
    // Text is decoded before it is described: an escaped quote in the JSON becomes a bare quote
    // and is then escaped anew, so that row goes through both steps.
    const Row rows[] = {
        {"null", "null", "null"},
        {"true", "true", "boolean `true`"},
        {"false", "false", "boolean `false`"},
        {"negative integer", "-12", "integer `-12`"},
        {"array", "[1]", "sequence"},
        {"object", "{\"a\":1}", "map"},
        {"plain string", "\"7\"", "string \"7\""},
        {"quote and backslash", R"("say \"hi\" \\ bye")", R"(string "say \"hi\" \\ bye")"},
        {"named control characters", R"("a\tb\rc\nd\u0000e")", R"(string "a\tb\rc\nd\0e")"},
        {"other control characters", R"("\u001b\u007f")", R"(string "\u{1b}\u{7f}")"},
        {"non-ASCII kept", "\"\xC3\xA9\"", "string \"\xC3\xA9\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(described(row.text), row.expected);
    }
}

// The wording depends on how many names there are. The unknown field and unknown variant messages
// below end with the same list, such as "expected `id` or `name`".
TEST(JsonReader, ListsNames) {
    constexpr std::array<std::string_view, 3> names = {"a", "b", "c"};
    EXPECT_EQ(name_list(std::span(names).first(1)), "`a`");
    EXPECT_EQ(name_list(std::span(names).first(2)), "`a` or `b`");
    EXPECT_EQ(name_list(names), "one of `a`, `b`, `c`");
}

// The walk follows the document's order and hands the visitor the key's index in fields, so name
// before id gives "ok name id". A repeated known key is refused even where unknown keys are
// ignored.
TEST(JsonReader, FieldWalkRefusesDuplicatesAndUnknownKeysWhereTheyStand) {
    constexpr std::array<std::string_view, 2> fields = {"id", "name"};
    struct Row {
        const char* name;
        const char* text;
        UnknownFields unknown;
        std::string expected;
    };
    // Errors about a key point at its closing quote: in {"id":1,"id":2} the second key ends at
    // column 12. A visitor's error carries the place of the value instead, here the closing quote
    // of "x" at column 9. That last row also repeats id further on, which must go unreported
    // because the walk has already ended.
    const Row rows[] = {
        {"known keys", R"({"name":"x","id":1})", UnknownFields::refuse, "ok name id"},
        {"unknown key ignored", R"({"id":1,"other":[1,{}]})", UnknownFields::ignore, "ok id"},
        {"unknown key refused", "{\"id\":1,\n\"ID\":2}", UnknownFields::refuse,
         "unknown field `ID`, expected `id` or `name` at line 2 column 4"},
        {"duplicate key", R"({"id":1,"id":2})", UnknownFields::ignore, "duplicate field `id` at line 1 column 12"},
        {"visitor error ends the walk", R"({"id":"x","id":2})", UnknownFields::refuse,
         "invalid type: string \"x\", expected i64 at line 1 column 9"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Result<Value, ReadError> value = parse(row.text);
        ASSERT_TRUE(value);
        std::string visited = "ok";
        // The name is appended only after read_i64 has succeeded, so visited lists accepted
        // members only. On an error the partly filled text is dropped and the error is compared
        // instead.
        Result<void, ReadError> walked = for_each_field(*value, fields, row.unknown, [&](std::size_t index, const Member& member) -> Result<void, ReadError> {
            if (index == 0) {
                Result<std::int64_t, ReadError> id = read_i64(member.value);
                if (!id) return std::unexpected(id.error());
            }
            visited += fmt::format(" {}", fields[index]);
            return {};
        });
        EXPECT_EQ(walked ? visited : to_string(walked.error()), row.expected);
    }
}

// "invalid type" means the kind is wrong, "invalid value" that the kind fits but the value does
// not: 7.5 is the wrong type for an i64, while 9223372036854775808 is an integer out of range.
TEST(JsonReader, ScalarAndVariantReadersUseTheReaderTexts) {
    constexpr std::array<std::string_view, 2> names = {"light", "dark"};
    // The index into names is written out as digits so that success and refusal compare as text.
    // The "syntax: " prefix tells a mistake in a row's own JSON from a refusal by
    // read_unit_variant.
    auto variant = [&](std::string_view text, UnitValue unit) -> std::string {
        Result<Value, ReadError> value = parse(text);
        if (!value) return "syntax: " + to_string(value.error());
        Result<std::size_t, ReadError> index = read_unit_variant(*value, names, "string or map", unit);
        return index ? std::to_string(*index) : to_string(index.error());
    };
    struct Row {
        const char* name;
        std::string actual;
        std::string expected;
    };
    // Every actual text is computed while this table is built, before SCOPED_TRACE names a row.
    // The rows that call a reader directly use * and error() unchecked, so a new one needs text
    // that parses and a reader that refuses it. A variant given as a map needs a single key, and
    // {} counts as its unit value only under null_or_empty_object.
    const Row rows[] = {
        {"i64 beyond the signed range", to_string(read_i64(*parse("9223372036854775808")).error()),
         "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19"},
        {"i64 fraction", to_string(read_i64(*parse("7.5")).error()),
         "invalid type: floating point `7.5`, expected i64 at line 1 column 3"},
        {"string given a number", to_string(read_string(*parse("1")).error()),
         "invalid type: integer `1`, expected a string at line 1 column 1"},
        {"boolean given null", to_string(read_bool(*parse("null")).error()),
         "invalid type: null, expected a boolean at line 1 column 4"},
        {"list element error", to_string(read_list(*parse("[1, true]"), read_i64).error()),
         "invalid type: boolean `true`, expected i64 at line 1 column 8"},
        {"list given a map", to_string(read_list(*parse("{}"), read_i64).error()),
         "invalid type: map, expected a sequence at line 1 column 2"},
        {"variant by name", variant(R"("dark")", UnitValue::null_only), "1"},
        {"variant by key with null", variant(R"({"dark":null})", UnitValue::null_only), "1"},
        {"variant by key with {}", variant(R"({"light":{}})", UnitValue::null_or_empty_object), "0"},
        {"{} refused where only null is a unit", variant(R"({"light":{}})", UnitValue::null_only),
         "invalid type: map, expected unit at line 1 column 11"},
        {"case matters", variant(R"("Dark")", UnitValue::null_only),
         "unknown variant `Dark`, expected `light` or `dark` at line 1 column 6"},
        {"unknown key", variant(R"({"dim":null})", UnitValue::null_only),
         "unknown variant `dim`, expected `light` or `dark` at line 1 column 6"},
        {"two keys", variant(R"({"dark":null,"light":null})", UnitValue::null_only),
         "invalid value: map, expected map with a single key at line 1 column 26"},
        {"number", variant("1", UnitValue::null_only), "invalid type: integer `1`, expected string or map at line 1 column 1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.actual, row.expected);
    }
}

}  // namespace
}  // namespace vellum_quills::composition::json_reader
