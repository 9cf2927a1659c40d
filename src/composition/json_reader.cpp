/*
 * Turns JSON into a tree of values that remember where they stood, and lets callers read typed
 * data from that tree with errors naming the place. Text goes through a recursive descent parser
 * that works on one shared cursor of index, line and column; an already built nlohmann value goes
 * through a recursive conversion that leaves positions unset. Both routes bring integers into the
 * same form and apply the same nesting limit, so the readers below need not know the source. The
 * readers check the kind held by a value and, on a mismatch, build an error from its description
 * and recorded position.
 */
#include "composition/json_reader.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/result.h"

namespace vellum_quills::composition::json_reader {

// Errors about values that came from `from_json` have no position, so the message then stands
// alone.
std::string to_string(const ReadError& error) {
    if (!error.position) return error.message;
    return fmt::format("{} at line {} column {}", error.message, error.position->line, error.position->column);
}

namespace {

// These four characters are all that JSON counts as white space; `std::isspace` would also let
// through vertical tab and form feed.
bool is_json_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads one document. Positions follow the last character consumed: `line` and `column` are
// where that character stood (column 0 before the first character of a line), so the next
// character stands at column + 1. Continuation bytes of UTF-8 do not move the column.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    // The whole text must be one value, with nothing but white space around it: for "1 2" the
    // value 1 is read and then dropped, and the error is "trailing characters" at column 3.
    Result<Value, ReadError> document() {
        skip_white_space();
        Result<Value, ReadError> value = parse_value(0);
        if (!value) return value;
        skip_white_space();
        if (!at_end()) return std::unexpected(fail_next("trailing characters"));
        return value;
    }

private:
    std::string_view text_;
    std::size_t index_ = 0;
    std::size_t line_ = 1;
    std::size_t column_ = 0;

    bool at_end() const { return index_ >= text_.size(); }
    char peek() const { return text_[index_]; }

    // Must not be called at the end of the text. Any code that moves `index_` without it has to
    // keep `line_` and `column_` right itself, as the run loop in `parse_string` does.
    void advance() {
        const char c = text_[index_++];
        if (c == '\n') {
            ++line_;
            column_ = 0;
        } else if ((static_cast<unsigned char>(c) & 0xC0U) != 0x80U) {
            ++column_;
        }
    }

    // Right after a line feed this is column 0 of the new line, while `next` gives column 1.
    Position last() const { return Position{line_, column_}; }
    // The character about to be read, or the place just past the end of the text.
    Position next() const { return Position{line_, column_ + 1}; }

    // For errors found by looking ahead: the offending character has not been consumed, so the
    // error points at it or just past the end.
    ReadError fail_next(std::string message) const { return ReadError{std::move(message), next()}; }
    // For errors that show only once a whole token has been read, such as a number out of range:
    // the error points at the token's last character.
    ReadError fail_last(std::string message) const { return ReadError{std::move(message), last()}; }

    void skip_white_space() {
        while (!at_end() && is_json_white_space(peek())) advance();
    }

    // Expects white space to be skipped already, since a leading space would be refused as
    // "expected value". `depth` is the number of arrays and objects around this value.
    Result<Value, ReadError> parse_value(std::size_t depth) {
        if (at_end()) return std::unexpected(fail_next("EOF while parsing a value"));
        const Position start = next();
        // Must be called after the value has been consumed, because `last()` is then its final
        // character. For " true" the start is column 2 and the end is column 5.
        auto finish = [&](auto&& data) -> Result<Value, ReadError> {
            return Value{std::forward<decltype(data)>(data), start, last()};
        };
        switch (peek()) {
        case 'n':
            VQ_TRY(expect_literal("null"));
            return finish(nullptr);
        case 't':
            VQ_TRY(expect_literal("true"));
            return finish(true);
        case 'f':
            VQ_TRY(expect_literal("false"));
            return finish(false);
        case '"': {
            VQ_TRY_ASSIGN(std::string text, parse_string());
            return finish(std::move(text));
        }
        case '[': {
            // The outermost container has depth 0, so `max_depth` nested levels are accepted and
            // the next one is refused before its bracket is consumed. This bounds the recursion,
            // and with it the stack that hostile or broken nesting could use.
            if (depth >= max_depth) return std::unexpected(fail_next("recursion limit exceeded"));
            VQ_TRY_ASSIGN(Array array, parse_array(depth + 1));
            return finish(std::move(array));
        }
        case '{': {
            if (depth >= max_depth) return std::unexpected(fail_next("recursion limit exceeded"));
            VQ_TRY_ASSIGN(Object object, parse_object(depth + 1));
            return finish(std::move(object));
        }
        default:
            if (peek() == '-' || is_digit(peek())) {
                VQ_TRY_ASSIGN(auto number, parse_number());
                // The visit keeps the alternative chosen by `parse_number`, so a signed, unsigned
                // or floating point number stays distinguishable in the value.
                return std::visit([&](auto value) { return finish(value); }, number);
            }
            return std::unexpected(fail_next("expected value"));
        }
    }

    // Compares character by character so that the error lands on the first one that differs:
    // "nulx" fails at column 4. What follows the literal is left to the caller, so "nullx" passes
    // here and fails as trailing characters.
    Result<void, ReadError> expect_literal(std::string_view literal) {
        for (char expected : literal) {
            if (at_end()) return std::unexpected(fail_next("EOF while parsing a value"));
            if (peek() != expected) return std::unexpected(fail_next("expected value"));
            advance();
        }
        return {};
    }

    using Number = std::variant<std::int64_t, std::uint64_t, double>;

    // The grammar is checked by hand before any conversion because `std::from_chars` is more
    // lenient than JSON: it takes "01", "1." and "inf". The result is a signed integer where it
    // fits, else an unsigned one, else a double.
    Result<Number, ReadError> parse_number() {
        const std::size_t begin = index_;
        const bool negative = peek() == '-';
        if (negative) advance();
        if (at_end()) return std::unexpected(fail_next("EOF while parsing a value"));
        if (!is_digit(peek())) return std::unexpected(fail_next("invalid number"));
        const std::size_t integer_begin = index_;
        // A zero must stand alone before the fraction or exponent: "0.5" is accepted, "01" fails
        // at its second digit.
        if (peek() == '0') {
            advance();
            if (!at_end() && is_digit(peek())) return std::unexpected(fail_next("invalid number"));
        } else {
            while (!at_end() && is_digit(peek())) advance();
        }
        const std::size_t integer_end = index_;
        // The spelling decides, not the value: "1.0" and "1e2" become doubles although they are
        // whole.
        bool integral = true;
        if (!at_end() && peek() == '.') {
            integral = false;
            advance();
            if (at_end()) return std::unexpected(fail_next("EOF while parsing a value"));
            if (!is_digit(peek())) return std::unexpected(fail_next("invalid number"));
            while (!at_end() && is_digit(peek())) advance();
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            integral = false;
            advance();
            if (!at_end() && (peek() == '+' || peek() == '-')) advance();
            if (at_end()) return std::unexpected(fail_next("EOF while parsing a value"));
            if (!is_digit(peek())) return std::unexpected(fail_next("invalid number"));
            while (!at_end() && is_digit(peek())) advance();
        }
        const std::string_view token = text_.substr(begin, index_ - begin);

        if (integral) {
            // Read without its sign, since `std::from_chars` takes no minus for an unsigned type
            // and the lowest signed value has a magnitude that no signed integer can hold. Beyond
            // 64 bits the conversion fails and the double below takes over.
            std::uint64_t magnitude = 0;
            const char* first = text_.data() + integer_begin;
            const char* last_digit = text_.data() + integer_end;
            const auto [end, error] = std::from_chars(first, last_digit, magnitude);
            if (error == std::errc{} && end == last_digit) {
                constexpr std::uint64_t signed_limit = std::numeric_limits<std::int64_t>::max();
                if (!negative) {
                    // 9223372036854775807 is the last number kept as signed; 9223372036854775808
                    // becomes unsigned. Hence an unsigned result is always too large for a signed
                    // one, which `read_i64` relies on.
                    if (magnitude <= signed_limit) return Number{static_cast<std::int64_t>(magnitude)};
                    return Number{magnitude};
                }
                if (magnitude <= signed_limit) return Number{-static_cast<std::int64_t>(magnitude)};
                // Handled apart because -9223372036854775808 cannot be formed by negating a signed
                // magnitude. One lower, -9223372036854775809, falls through to a double.
                if (magnitude == signed_limit + 1) return Number{std::numeric_limits<std::int64_t>::min()};
            }
            // Beyond both integer ranges: kept as the nearest double, as the number it denotes.
        }
        double number = 0;
        const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), number);
        // The same error code covers overflow and underflow, so the token itself has to tell them
        // apart: "1e400" is refused, while "-1e-400" becomes negative zero.
        if (error == std::errc::result_out_of_range) {
            if (magnitude_exceeds_one(token)) return std::unexpected(fail_last("number out of range"));
            return Number{negative ? -0.0 : 0.0};  // too small to tell from zero
        }
        if (error != std::errc{} || end != token.data() + token.size())
            return std::unexpected(fail_last("invalid number"));
        return Number{number};
    }

    // Whether a number token that a double cannot hold overflowed rather than underflowed:
    // the decimal exponent of its first significant digit is far above zero, not far below.
    static bool magnitude_exceeds_one(std::string_view token) {
        // Treats the number as 0.d... times ten to the power `exponent`, with d its first nonzero
        // digit. "12.5e400" gives 2 + 400 = 402, an overflow; "0.001e-400" gives -2 - 400 = -402,
        // an underflow.
        const std::size_t mantissa_end = std::min(token.find_first_of("eE"), token.size());
        const std::string_view mantissa = token.substr(0, mantissa_end);
        const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
        const std::size_t sign = mantissa.front() == '-' ? 1 : 0;
        const std::string_view integer = mantissa.substr(sign, point - sign);
        long long exponent = 0;
        if (const std::size_t first = integer.find_first_not_of('0'); first != std::string_view::npos) {
            exponent = static_cast<long long>(integer.size() - first);
        } else {
            const std::string_view fraction = point < mantissa.size() ? mantissa.substr(point + 1) : "";
            const std::size_t first_fraction = fraction.find_first_not_of('0');
            if (first_fraction == std::string_view::npos) return false;  // zero
            exponent = -static_cast<long long>(first_fraction);
        }
        if (mantissa_end < token.size()) {
            std::size_t index = mantissa_end + 1;
            const bool negative = token[index] == '-';
            if (token[index] == '+' || token[index] == '-') ++index;
            long long written = 0;
            // Stops adding digits once the value reaches 10^12, so it stays below 10^13 and cannot
            // overflow however long the exponent is. The sum needs no more precision, as its sign
            // is all that is used.
            for (; index < token.size(); ++index)
                if (written < 1'000'000'000'000) written = written * 10 + (token[index] - '0');
            exponent += negative ? -written : written;
        }
        return exponent > 0;
    }

    // Takes exactly four digits in either case: "00e9" gives 0xE9. Surrogates are returned as they
    // are; pairing them is the job of `parse_escape`.
    Result<std::uint32_t, ReadError> parse_hex4() {
        std::uint32_t code = 0;
        for (int digit = 0; digit < 4; ++digit) {
            if (at_end()) return std::unexpected(fail_next("EOF while parsing a string"));
            const char c = peek();
            std::uint32_t nibble = 0;
            if (c >= '0' && c <= '9') nibble = static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') nibble = static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') nibble = static_cast<std::uint32_t>(c - 'A' + 10);
            else return std::unexpected(fail_next("invalid escape"));
            advance();
            code = code * 16 + nibble;
        }
        return code;
    }

    // Splits the code into groups of six bits behind a lead byte that tells the length: 0xE9
    // becomes 0xC3 0xA9. It checks nothing, so the caller must already have excluded surrogates
    // and codes above 0x10FFFF.
    static void append_utf8(std::string& out, std::uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // Called with the backslash already consumed. The one-character escapes leave the switch and
    // share the `advance` at the end; the `u` branch returns by itself, because `parse_hex4` has
    // consumed its digits.
    Result<void, ReadError> parse_escape(std::string& out) {
        if (at_end()) return std::unexpected(fail_next("EOF while parsing a string"));
        const char c = peek();
        switch (c) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            advance();
            VQ_TRY_ASSIGN(std::uint32_t code, parse_hex4());
            // A trailing surrogate is valid only as the second half of a pair, which is read
            // below, so meeting one here means its leading half is absent.
            if (code >= 0xDC00 && code <= 0xDFFF)
                return std::unexpected(fail_last("lone trailing surrogate in hex escape"));
            if (code >= 0xD800 && code <= 0xDBFF) {
                if (at_end()) return std::unexpected(fail_next("EOF while parsing a string"));
                if (peek() != '\\') return std::unexpected(fail_next("lone leading surrogate in hex escape"));
                advance();
                if (at_end()) return std::unexpected(fail_next("EOF while parsing a string"));
                if (peek() != 'u') return std::unexpected(fail_next("lone leading surrogate in hex escape"));
                advance();
                VQ_TRY_ASSIGN(std::uint32_t low, parse_hex4());
                if (low < 0xDC00 || low > 0xDFFF)
                    return std::unexpected(fail_last("lone leading surrogate in hex escape"));
                append_utf8(out, 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
            } else {
                append_utf8(out, code);
            }
            return {};
        }
        default: return std::unexpected(fail_next("invalid escape"));
        }
        advance();
        return {};
    }

    // Copies one UTF-8 encoded character, refusing malformed, overlong and surrogate encodings.
    Result<void, ReadError> copy_utf8(std::string& out) {
        // All checks run before the cursor moves, so each failure is reported at the start of the
        // character and not somewhere inside it.
        const auto lead = static_cast<unsigned char>(peek());
        std::size_t length = 0;
        std::uint32_t code = 0;
        std::uint32_t minimum = 0;
        // Lead bytes 0xC0 and 0xC1 could begin only overlong forms, and those from 0xF5 only codes
        // above 0x10FFFF. They end in the error branch together with stray continuation bytes.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, code = lead & 0x1FU, minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, code = lead & 0x0FU, minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, code = lead & 0x07U, minimum = 0x10000;
        } else {
            return std::unexpected(fail_next("invalid UTF-8"));
        }
        // The subtraction cannot wrap, as the cursor is never past the end here, and it keeps the
        // loop from reading beyond a character that is cut off.
        if (text_.size() - index_ < length) return std::unexpected(fail_next("invalid UTF-8"));
        for (std::size_t offset = 1; offset < length; ++offset) {
            const auto byte = static_cast<unsigned char>(text_[index_ + offset]);
            if ((byte & 0xC0U) != 0x80U) return std::unexpected(fail_next("invalid UTF-8"));
            code = (code << 6) | (byte & 0x3FU);
        }
        // The lead byte alone does not settle these cases: E0 80 80 decodes to 0, below the
        // three-byte minimum; ED A0 80 is the surrogate 0xD800; F4 90 80 80 is 0x110000.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return std::unexpected(fail_next("invalid UTF-8"));
        out.append(text_.substr(index_, length));
        // Steps byte by byte so that the index moves by the full length while the column moves by
        // one.
        for (std::size_t offset = 0; offset < length; ++offset) advance();
        return {};
    }

    // Expects the cursor on the opening quotation mark and leaves it just past the closing one. It
    // also reads object keys, so escapes in keys are decoded before names are compared.
    Result<std::string, ReadError> parse_string() {
        advance();  // the opening quotation mark
        std::string out;
        while (true) {
            // Copy the plain run in one go; most strings have no escape at all.
            const std::size_t run_begin = index_;
            // The run holds plain ASCII without control characters, hence no line feed and no
            // continuation byte. Moving the index and the column directly therefore gives the same
            // result as `advance`.
            while (!at_end()) {
                const auto c = static_cast<unsigned char>(peek());
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
                ++index_;
                ++column_;
            }
            out.append(text_.substr(run_begin, index_ - run_begin));
            if (at_end()) return std::unexpected(fail_next("EOF while parsing a string"));
            const auto c = static_cast<unsigned char>(peek());
            if (c == '"') {
                advance();
                return out;
            }
            if (c == '\\') {
                advance();
                VQ_TRY(parse_escape(out));
            } else if (c < 0x20) {
                // Raw line feeds and tabs end up here too; JSON allows them in a string only as
                // escapes.
                return std::unexpected(
                    fail_next("control character (\\u0000-\\u001F) found while parsing a string"));
            } else if (auto copied = copy_utf8(out); !copied) {
                return std::unexpected(copied.error());
            }
        }
    }

    // `depth` is already that of the elements, one more than the array's own, and is passed on to
    // them unchanged.
    Result<Array, ReadError> parse_array(std::size_t depth) {
        advance();  // '['
        Array array;
        skip_white_space();
        if (at_end()) return std::unexpected(fail_next("EOF while parsing a list"));
        if (peek() == ']') {
            advance();
            return array;
        }
        while (true) {
            VQ_TRY_ASSIGN(Value element, parse_value(depth));
            array.push_back(std::move(element));
            skip_white_space();
            if (at_end()) return std::unexpected(fail_next("EOF while parsing a list"));
            if (peek() == ']') {
                advance();
                return array;
            }
            if (peek() != ',') return std::unexpected(fail_next("expected `,` or `]`"));
            advance();
            skip_white_space();
            // Checked here because `parse_value` would report the bracket as "expected value". For
            // "[1,]" the error is at column 4. If the text ends after the comma, `parse_value`
            // reports that.
            if (!at_end() && peek() == ']') return std::unexpected(fail_next("trailing comma"));
        }
    }

    // Members are stored in the order written and repeated keys are all kept, so whoever walks the
    // object has to detect duplicates; `duplicate_field` builds the error for that.
    Result<Object, ReadError> parse_object(std::size_t depth) {
        advance();  // '{'
        Object object;
        skip_white_space();
        if (at_end()) return std::unexpected(fail_next("EOF while parsing an object"));
        if (peek() == '}') {
            advance();
            return object;
        }
        while (true) {
            if (at_end()) return std::unexpected(fail_next("EOF while parsing an object"));
            // An empty object has returned above, so a closing brace at this point can only follow
            // a comma.
            if (peek() == '}') return std::unexpected(fail_next("trailing comma"));
            if (peek() != '"') return std::unexpected(fail_next("key must be a string"));
            VQ_TRY_ASSIGN(std::string key, parse_string());
            // Must be taken before white space is skipped, so that it marks the closing quotation
            // mark: column 4 for `{"a" : 1}`.
            const Position key_end = last();
            skip_white_space();
            if (at_end()) return std::unexpected(fail_next("EOF while parsing an object"));
            if (peek() != ':') return std::unexpected(fail_next("expected `:`"));
            advance();
            skip_white_space();
            VQ_TRY_ASSIGN(Value value, parse_value(depth));
            object.push_back(Member{std::move(key), key_end, std::move(value)});
            skip_white_space();
            if (at_end()) return std::unexpected(fail_next("EOF while parsing an object"));
            if (peek() == '}') {
                advance();
                return object;
            }
            if (peek() != ',') return std::unexpected(fail_next("expected `,` or `}`"));
            advance();
            skip_white_space();
        }
    }
};

// Builds the same tree as the parser but with every position unset. Objects come out in the
// iteration order of the library's object, not necessarily as written, and the first nested
// failure ends the whole conversion.
Result<Value, ReadError> convert(const nlohmann::json& json, std::size_t depth) {
    using Type = nlohmann::json::value_t;
    switch (json.type()) {
    case Type::null:
    case Type::discarded: return Value{nullptr, {}, {}};
    case Type::boolean: return Value{json.get<bool>(), {}, {}};
    case Type::number_integer: return Value{json.get<std::int64_t>(), {}, {}};
    // The library stores small non-negative numbers as unsigned too. Moving those that fit to the
    // signed alternative matches `parse_number`; without it `read_i64` would refuse a plain 5.
    case Type::number_unsigned: {
        const auto number = json.get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return Value{static_cast<std::int64_t>(number), {}, {}};
        return Value{number, {}, {}};
    }
    case Type::number_float: return Value{json.get<double>(), {}, {}};
    case Type::string: return Value{json.get_ref<const std::string&>(), {}, {}};
    // Binary data has no JSON form of its own, so it is shown as an array of integers from 0 to
    // 255.
    case Type::binary: {
        Array bytes;
        for (std::uint8_t byte : json.get_binary()) bytes.push_back(Value{std::int64_t{byte}, {}, {}});
        return Value{std::move(bytes), {}, {}};
    }
    case Type::array: {
        if (depth >= max_depth) return std::unexpected(ReadError{"recursion limit exceeded", {}});
        Array array;
        array.reserve(json.size());
        for (const nlohmann::json& element : json) {
            Result<Value, ReadError> value = convert(element, depth + 1);
            if (!value) return value;
            array.push_back(std::move(*value));
        }
        return Value{std::move(array), {}, {}};
    }
    case Type::object: {
        if (depth >= max_depth) return std::unexpected(ReadError{"recursion limit exceeded", {}});
        Object object;
        object.reserve(json.size());
        for (const auto& [key, element] : json.items()) {
            Result<Value, ReadError> value = convert(element, depth + 1);
            if (!value) return value;
            object.push_back(Member{key, {}, std::move(*value)});
        }
        return Value{std::move(object), {}, {}};
    }
    }
    return Value{nullptr, {}, {}};
}

// `std::to_chars` gives the shortest digits that read back as the same double. So 3.0 first yields
// "3" and then gets its ".0", while "1e+30" already holds other characters and is left alone.
std::string describe_double(double number) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
    std::string text(buffer, error == std::errc{} ? end : buffer);
    // A double that happens to be whole still reads as a fraction, so that it is not taken
    // for the integer of the same digits.
    if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
    return text;
}

// Escapes quotes, backslashes and control characters so that the quoted text stays on one line and
// its end is unambiguous. The reserve covers the eight characters before the text and the closing
// quotation mark.
std::string describe_string(const std::string& text) {
    std::string out = "string \"";
    out.reserve(text.size() + 9);
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\0': out += "\\0"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c));
            else
                out += c;
        }
    }
    return out + "\"";
}

}  // namespace

// The parser lives only for this call. The strings in the result are copies, decoded into their
// own storage.
Result<Value, ReadError> parse(std::string_view text) { return Parser(text).document(); }

Result<Value, ReadError> from_json(const nlohmann::json& json) { return convert(json, 0); }

// Scalars are shown with their value, arrays and objects by kind alone, which keeps messages short
// however large the container is. Signed and unsigned integers read the same.
std::string describe(const Value& value) {
    struct Describe {
        std::string operator()(std::nullptr_t) const { return "null"; }
        std::string operator()(bool flag) const { return fmt::format("boolean `{}`", flag); }
        std::string operator()(std::int64_t number) const { return fmt::format("integer `{}`", number); }
        std::string operator()(std::uint64_t number) const { return fmt::format("integer `{}`", number); }
        std::string operator()(double number) const {
            return fmt::format("floating point `{}`", describe_double(number));
        }
        std::string operator()(const std::string& text) const { return describe_string(text); }
        std::string operator()(const Array&) const { return "sequence"; }
        std::string operator()(const Object&) const { return "map"; }
    };
    return std::visit(Describe{}, value.data);
}

// Words the list by its length: "`a`", then "`a` or `b`", and from three names on "one of `a`,
// `b`, `c`".
std::string name_list(std::span<const std::string_view> names) {
    switch (names.size()) {
    case 0: return "there are no fields";
    case 1: return fmt::format("`{}`", names[0]);
    case 2: return fmt::format("`{}` or `{}`", names[0], names[1]);
    default: {
        std::string out = "one of ";
        for (std::size_t index = 0; index < names.size(); ++index) {
            if (index > 0) out += ", ";
            out += '`';
            out += names[index];
            out += '`';
        }
        return out;
    }
    }
}

// Points at the last character of the value, not its first, and has no position when the value has
// none.
ReadError error_at(const Value& value, std::string message) { return ReadError{std::move(message), value.end}; }

// For a value of the wrong kind; `invalid_value` is for the right kind with unusable content. A
// string where a number is wanted gives: invalid type: string "x", expected i64.
ReadError invalid_type(const Value& value, std::string_view expected) {
    return error_at(value, fmt::format("invalid type: {}, expected {}", describe(value), expected));
}

ReadError invalid_value(const Value& value, std::string_view expected) {
    return error_at(value, fmt::format("invalid value: {}, expected {}", describe(value), expected));
}

ReadError unknown_variant(const Value& value, std::string_view text, std::span<const std::string_view> names) {
    return error_at(value, fmt::format("unknown variant `{}`, expected {}", text, name_list(names)));
}

// Placed at the end of the key, since the name is at fault and not the value behind it.
ReadError unknown_field(const Member& member, std::span<const std::string_view> fields) {
    return ReadError{fmt::format("unknown field `{}`, expected {}", member.key, name_list(fields)), member.key_end};
}

ReadError duplicate_field(const Member& member) {
    return ReadError{fmt::format("duplicate field `{}`", member.key), member.key_end};
}

// There is no place where an absent field stands, so the error points at the object's closing
// brace.
ReadError missing_field(const Value& object, std::string_view field) {
    return error_at(object, fmt::format("missing field `{}`", field));
}

ReadError invalid_length(const Value& array, std::size_t length, std::string_view expected) {
    return error_at(array, fmt::format("invalid length {}, expected {}", length, expected));
}

// `array` must hold an array, as `std::get` throws otherwise. With a `field_count` of 2, "[1,2,3]"
// is reported at the 3, column 6, the first surplus element; without positions the error gives the
// length instead.
ReadError too_many_elements(const Value& array, std::size_t field_count) {
    const Array& elements = std::get<Array>(array.data);
    if (field_count < elements.size() && elements[field_count].start)
        return ReadError{"trailing characters", elements[field_count].start};
    return invalid_length(array, elements.size(), "fewer elements in array");
}

// Converts nothing: 1.0 and "1" are type errors. An unsigned value is an integer too large for the
// signed range, so it is reported as a bad value and not as a bad type.
Result<std::int64_t, ReadError> read_i64(const Value& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value.data)) return *number;
    if (std::holds_alternative<std::uint64_t>(value.data)) return std::unexpected(invalid_value(value, "i64"));
    return std::unexpected(invalid_type(value, "i64"));
}

Result<std::string, ReadError> read_string(const Value& value) {
    if (const std::string* text = as_string(value)) return *text;
    return std::unexpected(invalid_type(value, "a string"));
}

// Accepts true and false alone; 0, 1 and "true" are type errors.
Result<bool, ReadError> read_bool(const Value& value) {
    if (const bool* flag = std::get_if<bool>(&value.data)) return *flag;
    return std::unexpected(invalid_type(value, "a boolean"));
}

// Accepts a name either as a string or as the single key of an object with an empty payload, and
// returns its index in `names`. With names a and b, both "b" and {"b": null} give 1. `not_text` is
// the expectation quoted when the value is neither string nor object.
Result<std::size_t, ReadError> read_unit_variant(const Value& value, std::span<const std::string_view> names,
                                                 std::string_view not_text, UnitValue unit) {
    // The comparison is exact, including case, and the first match wins if a name is listed twice.
    auto find = [&](std::string_view name) -> std::optional<std::size_t> {
        for (std::size_t index = 0; index < names.size(); ++index)
            if (names[index] == name) return index;
        return std::nullopt;
    };
    if (const std::string* text = as_string(value)) {
        if (auto index = find(*text)) return *index;
        return std::unexpected(unknown_variant(value, *text, names));
    }
    const Object* object = as_object(value);
    if (object == nullptr) return std::unexpected(invalid_type(value, not_text));
    // Has to come before `front()`, which needs at least one member.
    if (object->size() != 1) return std::unexpected(invalid_value(value, "map with a single key"));
    const Member& member = object->front();
    const auto index = find(member.key);
    if (!index) {
        // Built here rather than with `unknown_variant`, which would point at the end of the whole
        // object instead of the key.
        return std::unexpected(ReadError{
            fmt::format("unknown variant `{}`, expected {}", member.key, name_list(names)), member.key_end});
    }
    const Object* inner = as_object(member.value);
    // Null is always accepted as the payload; {} is accepted only when the caller passes
    // `null_or_empty_object`. An object with members is refused in both modes, with the error
    // placed at the payload.
    const bool unit_value =
        is_null(member.value) || (unit == UnitValue::null_or_empty_object && inner != nullptr && inner->empty());
    if (!unit_value) return std::unexpected(invalid_type(member.value, "unit"));
    return *index;
}

}  // namespace vellum_quills::composition::json_reader
