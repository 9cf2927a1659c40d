#pragma once

// Pieces for writing compact JSON text straight into a string.
//
// The snapshot text is written on every click in the panel and can run to megabytes; writing
// it directly, without first copying every text into a JSON tree, is several times faster.
// The output is byte for byte what nlohmann::json's dump() gives with error_handler_t::replace.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellum_quills::composition::json_writer {

// A JSON string: quotation mark and backslash escaped with a backslash; U+0008, U+0009, U+000A,
// U+000C and U+000D as \b \t \n \f \r; the other characters below U+0020 as \u00xx (lowercase
// hex); everything else as its UTF-8 bytes. Bytes that are not well-formed UTF-8 (each maximal
// broken sequence) become U+FFFD, so that a damaged text cannot make the whole answer invalid.
void append_string(std::string& out, std::string_view text);

void append_integer(std::string& out, std::int64_t number);
void append_optional_integer(std::string& out, const std::optional<std::int64_t>& number);  // null when absent
void append_bool(std::string& out, bool flag);

// "[1,2,3]"
template <class Integers>
void append_integer_list(std::string& out, const Integers& numbers) {
    out += '[';
    bool first = true;
    for (std::int64_t number : numbers) {
        if (!first) out += ',';
        first = false;
        append_integer(out, number);
    }
    out += ']';
}

}  // namespace vellum_quills::composition::json_writer
