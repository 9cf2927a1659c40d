/*
 * Turns an Error into text, bare for users or labelled with its kind and codes for logs, and picks
 * out its SQLite code. Both texts visit the variant with one lambda for each kind, so a new kind
 * does not compile until it is handled in both.
 */
#include "common/result.h"

#include <fmt/format.h>

namespace vellum_quills {

std::string Error::to_string() const {
    return std::visit(Overloaded{
                          [](const Database& error) { return error.message; },
                          [](const Filesystem& error) { return error.message; },
                          [](const Invalid& error) { return error.sentence; },
                      },
                      value);
}

namespace {
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // Only the quote and the backslash are escaped; line breaks and other control bytes pass
        // through as they are.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}
}  // namespace

std::string Error::debug_string() const {
    return std::visit(
        Overloaded{
            [](const Database& error) {
                return fmt::format("Database(code: {}, extended_code: {}, message: {})", error.code,
                                   error.extended_code, quoted(error.message));
            },
            [](const Filesystem& error) {
                return fmt::format("Filesystem(code: {}, message: {})", error.code, quoted(error.message));
            },
            [](const Invalid& error) { return fmt::format("Invalid({})", quoted(error.sentence)); },
        },
        value);
}

int Error::extended_code() const {
    // A kind added to the variant falls through to 0 here without a compile error.
    if (const auto* database = std::get_if<Database>(&value)) return database->extended_code;
    return 0;
}

}  // namespace vellum_quills
