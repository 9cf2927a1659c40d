// The argument parser and the operand functions of the command-line mode.

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <unistd.h>

#include <fmt/format.h>

#include "cli/cli.h"
#include "common/posix_io.h"
#include "composition/text.h"

namespace vellum_quills::cli {

namespace {

// Sorts the words after "cli" into flags, option values and positionals, then turns single
// positionals into text, integers or a request body. Parsing looks only at the shape of each word,
// so a missing or malformed operand surfaces later, when operand, number or value_or_stdin is
// called for it. Failures travel back as a Result, and those about syntax carry USAGE after the
// message.
constexpr std::string_view value_options[] = {"--bank", "--type", "--search", "--library"};

bool takes_value(std::string_view argument) {
    for (std::string_view option : value_options)
        if (argument == option) return true;
    return false;
}

std::string missing(std::string_view name) { return fmt::format("Missing {}.\n{}", name, USAGE); }

}  // namespace

// Options and positionals may be mixed in any order. The first bad word ends the parse, and a bare
// "--" counts as an unknown option, not as an end-of-options mark.
Result<Args> parse_arguments(std::span<const std::string> arguments) {
    Args args;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (argument == "--yes") {
            args.yes = true;
        } else if (argument == "--flagged") {
            args.flagged = true;
        } else if (takes_value(argument)) {
            // The value is taken whatever it looks like, so a search text may start with "--".
            if (index + 1 == arguments.size()) return fail(fmt::format("{} needs a value.", argument));
            // Stepping index past the value keeps the loop from parsing it again: "--search --yes"
            // searches for "--yes" and leaves yes false. A repeated option keeps its last value.
            args.options.insert_or_assign(argument, arguments[++index]);
        } else if (argument.starts_with("--")) {
            return fail(fmt::format("Unknown option {}.\n{}", argument, USAGE));
        } else {
            // A single dash does not make an option, so "-" and "-5" arrive here as operands.
            args.positionals.push_back(argument);
        }
    }
    return args;
}

Result<std::string> operand(std::span<const std::string> operands, std::size_t index, std::string_view name) {
    if (index >= operands.size()) return fail(missing(name));
    return operands[index];
}

std::optional<std::int64_t> parse_integer(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    // Rejects empty text and a lone sign, which also makes text.front() valid below.
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    // from_chars takes a minus sign but no plus sign; the digits alone were checked above.
    std::string_view signed_digits = text.front() == '+' ? digits : text;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(signed_digits.data(), signed_digits.data() + signed_digits.size(), value);
    // A value beyond 64 bits sets error: "9223372036854775808" gives nullopt, while the same
    // digits after a minus sign still fit.
    if (error != std::errc{} || end != signed_digits.data() + signed_digits.size()) return std::nullopt;
    return value;
}

// `name` completes both "Missing ..." and "... is not ...", so it needs its article.
Result<std::int64_t> number(std::optional<std::string_view> operand, std::string_view name) {
    if (!operand) return fail(missing(name));
    if (auto value = parse_integer(*operand)) return *value;
    return fail(fmt::format("{} is not {}.", debug_quoted(*operand), name));
}

Result<std::string> value_or_stdin(std::optional<std::string_view> operand, int input) {
    if (!operand) return fail(missing("a JSON object"));
    if (*operand != "-") return std::string(*operand);
    Result<std::string> read = read_all(input);
    if (!read) return fail(fmt::format("Could not read stdin: {}", read.error().to_string()));
    std::string text = std::move(*read);
    if (!composition::is_valid_utf8(text)) return fail("Could not read stdin: stream did not contain valid UTF-8");
    return text;
}

std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    for (std::size_t index = 0; index < text.size(); ++index) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the < 0x20 test
        // without this cast.
        auto byte = static_cast<unsigned char>(text[index]);
        switch (byte) {
            // Here continue moves the for loop on, skipping the checks after the switch.
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\t': out += "\\t"; continue;
            case '\r': out += "\\r"; continue;
            case '\n': out += "\\n"; continue;
            case '\0': out += "\\0"; continue;
            default: break;
        }
        if (byte < 0x20 || byte == 0x7f) {
            out += fmt::format("\\u{{{:x}}}", byte);
        } else if (byte == 0xc2 && index + 1 < text.size() && static_cast<unsigned char>(text[index + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[index + 1]) <= 0x9f) {
            // C1 control characters (U+0080 to U+009F) are invisible too.
            out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[++index]));
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out + "\"";
}

}  // namespace vellum_quills::cli
