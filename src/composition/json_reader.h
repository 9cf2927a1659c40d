#pragma once

// A small strict JSON parser and the building blocks of the typed readers on top of it.
//
// The parser keeps what a typed reader needs and a general-purpose JSON library throws away:
// integers apart from fractional numbers, every member of an object in document order with
// duplicate keys kept (so that a reader can refuse them by name), and where in the text each
// value and key was read (so that an error can say where). Values converted from an already
// parsed nlohmann::json carry no positions, and errors about them carry none either.
//
// A typed reader returns Result<T, ReadError>: the whole value, or one ReadError and nothing else.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "common/result.h"

namespace vellum_quills::composition::json_reader {

// Line and column, both counted from 1; a column counts characters (not bytes) of its line.
struct Position {
    std::size_t line = 1;
    std::size_t column = 1;

    bool operator==(const Position&) const = default;
};

struct Member;
struct Value;

using Array = std::vector<Value>;
using Object = std::vector<Member>;  // document order, duplicate keys kept

struct Value {
    // Integers within the signed 64-bit range are std::int64_t; larger non-negative integers up
    // to 2^64-1 are std::uint64_t; every other number (fraction, exponent, or an integer beyond
    // both ranges) is double.
    std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, Array, Object> data;
    // Where reading this value began (its first character) and stopped (its last character).
    // Absent for values that did not come from text.
    std::optional<Position> start;
    std::optional<Position> end;
};

struct Member {
    std::string key;
    std::optional<Position> key_end;  // the key's closing quotation mark
    Value value;
};

struct ReadError {
    std::string message;
    std::optional<Position> position;

    bool operator==(const ReadError&) const = default;
};

// "{message} at line {line} column {column}", or the message alone when there is no position.
[[nodiscard]] std::string to_string(const ReadError& error);

// Nesting deeper than this is refused ("recursion limit exceeded"), so that neither reading
// nor dropping a hostile document can exhaust the stack.
inline constexpr std::size_t max_depth = 128;

// Exactly one JSON value with only white space around it. Syntax errors read
// "EOF while parsing a value", "trailing characters", "expected value", "invalid number", ...
[[nodiscard]] Result<Value, ReadError> parse(std::string_view text);

// The same tree from a parsed value, without positions. Fails only on nesting beyond max_depth.
[[nodiscard]] Result<Value, ReadError> from_json(const nlohmann::json& json);

// ---- Looking at values ----

[[nodiscard]] inline bool is_null(const Value& value) { return std::holds_alternative<std::nullptr_t>(value.data); }
[[nodiscard]] inline const std::string* as_string(const Value& value) { return std::get_if<std::string>(&value.data); }
[[nodiscard]] inline const Array* as_array(const Value& value) { return std::get_if<Array>(&value.data); }
[[nodiscard]] inline const Object* as_object(const Value& value) { return std::get_if<Object>(&value.data); }

// What an error says was found: "null", "boolean `true`", "integer `5`", "floating point `7.5`",
// "string \"a\\\"b\"", "sequence", "map".
[[nodiscard]] std::string describe(const Value& value);

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
[[nodiscard]] std::string name_list(std::span<const std::string_view> names);

// ---- Errors in the reader texts, placed where the offending part was read ----

// Any message, at the end of `value`.
[[nodiscard]] ReadError error_at(const Value& value, std::string message);
// "invalid type: {describe(value)}, expected {expected}"
[[nodiscard]] ReadError invalid_type(const Value& value, std::string_view expected);
// "invalid value: {describe(value)}, expected {expected}"
[[nodiscard]] ReadError invalid_value(const Value& value, std::string_view expected);
// "unknown variant `{text}`, expected {name_list(names)}", at the end of `value`
[[nodiscard]] ReadError unknown_variant(const Value& value, std::string_view text,
                                        std::span<const std::string_view> names);
// "unknown field `{key}`, expected {name_list(fields)}", at the key
[[nodiscard]] ReadError unknown_field(const Member& member, std::span<const std::string_view> fields);
// "duplicate field `{key}`", at the key
[[nodiscard]] ReadError duplicate_field(const Member& member);
// "missing field `{field}`", at the end of the object
[[nodiscard]] ReadError missing_field(const Value& object, std::string_view field);
// "invalid length {length}, expected {expected}", at the end of the array
[[nodiscard]] ReadError invalid_length(const Value& array, std::size_t length, std::string_view expected);
// An array holding more elements than the record it stands for has fields. From text this is
// "trailing characters" at the first extra element, as when the text of a record goes on past
// its end; without positions it is "invalid length {size}, expected fewer elements in array".
[[nodiscard]] ReadError too_many_elements(const Value& array, std::size_t field_count);

// ---- Scalar readers with the texts every record reader uses ----

// Expected "i64": a larger non-negative integer gives "invalid value", anything else "invalid type".
[[nodiscard]] Result<std::int64_t, ReadError> read_i64(const Value& value);
// Expected "a string".
[[nodiscard]] Result<std::string, ReadError> read_string(const Value& value);
// Expected "a boolean".
[[nodiscard]] Result<bool, ReadError> read_bool(const Value& value);
// Expected "a sequence", then each element by `read_element`; the first failing element ends it.
template <class Read>
[[nodiscard]] auto read_list(const Value& value, Read&& read_element)
    -> Result<std::vector<typename decltype(read_element(value))::value_type>, ReadError> {
    using Element = typename decltype(read_element(value))::value_type;
    const Array* array = as_array(value);
    if (array == nullptr) return std::unexpected(invalid_type(value, "a sequence"));
    std::vector<Element> list;
    list.reserve(array->size());
    for (const Value& element : *array) {
        VQ_TRY_ASSIGN(auto read, read_element(element));
        list.push_back(std::move(read));
    }
    return list;
}

// ---- Whole documents ----

// Reads a parsed document with a typed reader; a failure of either step becomes one Error holding
// the reader's message (with its place, where the document came from text).
template <class Read>
[[nodiscard]] auto read_document(Result<Value, ReadError> tree, Read&& read)
    -> Result<typename decltype(read(std::declval<const Value&>()))::value_type> {
    if (!tree) return fail(to_string(tree.error()));
    auto record = read(*tree);
    if (!record) return fail(to_string(record.error()));
    return std::move(*record);
}

// JSON text: errors read "{message} at line {} column {}".
template <class Read>
[[nodiscard]] auto read_text(std::string_view text, Read&& read) {
    return read_document(parse(text), std::forward<Read>(read));
}

// A value nlohmann::json has parsed already: its errors have no place to name.
template <class Read>
[[nodiscard]] auto read_json(const nlohmann::json& json, Read&& read) {
    return read_document(from_json(json), std::forward<Read>(read));
}

// ---- Unit variants (the names of an enumeration) ----

// Whether a one-key object naming a variant may hold {} as well as null.
enum class UnitValue { null_only, null_or_empty_object };

// Reads a variant named by a string, or by the only key of an object whose value is the unit
// value, and answers its index in `names`. Names match byte for byte. Texts: "unknown variant
// `{}`, expected {names}"; an object with other than one key: "invalid value: map, expected map
// with a single key"; a unit value of another kind: "invalid type: {}, expected unit"; any other
// value: "invalid type: {}, expected {not_text}".
[[nodiscard]] Result<std::size_t, ReadError> read_unit_variant(const Value& value, std::span<const std::string_view> names,
                                                               std::string_view not_text, UnitValue unit);

// ---- Walking the members of an object ----

enum class UnknownFields { ignore, refuse };

// Visits the members of `object` (which must hold an Object) in document order and calls
// `visit(field_index, member)` for each whose key is one of `fields`; the visitor returns
// Result<void, ReadError> and its first error ends the walk. A key met a second time gives
// "duplicate field"; a key that is not a field is skipped or gives "unknown field".
template <class Visit>
[[nodiscard]] Result<void, ReadError> for_each_field(const Value& object, std::span<const std::string_view> fields,
                                                     UnknownFields unknown, Visit&& visit) {
    std::vector<bool> seen(fields.size(), false);
    for (const Member& member : std::get<Object>(object.data)) {
        std::size_t index = 0;
        while (index < fields.size() && fields[index] != member.key) ++index;
        if (index == fields.size()) {
            if (unknown == UnknownFields::refuse) return std::unexpected(unknown_field(member, fields));
            continue;
        }
        if (seen[index]) return std::unexpected(duplicate_field(member));
        seen[index] = true;
        Result<void, ReadError> visited = visit(index, member);
        if (!visited) return visited;
    }
    return {};
}

}  // namespace vellum_quills::composition::json_reader
