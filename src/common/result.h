#pragma once

// The one error vocabulary of every module: a result is a value or an Error, failures pass up with
// VQ_TRY and VQ_TRY_ASSIGN, and Overloaded visits the kinds of an error (or any variant) whole.

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace vellum_quills {

// Builds one visitor from several lambdas, so std::visit refuses to compile when a case is missing.
template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

// Its text is the inner message alone: that is what the page's banner and the command line show.
struct Error {
    // An SQLite failure. Codes are SQLite's primary and extended result codes; the binding's own
    // failures (no row where one was required, a column of an unexpected type) carry code 0.
    struct Database {
        int code = 0;
        int extended_code = 0;
        std::string message;

        bool operator==(const Database&) const = default;
    };
    // An operating-system I/O failure.
    struct Filesystem {
        int code = 0;  // errno value
        std::string message;

        bool operator==(const Filesystem&) const = default;
    };
    // A message meant for the user.
    struct Invalid {
        std::string sentence;

        bool operator==(const Invalid&) const = default;
    };

    std::variant<Database, Filesystem, Invalid> value;

    bool operator==(const Error&) const = default;

    static Error invalid(std::string_view sentence) { return Error{Invalid{std::string(sentence)}}; }
    static Error filesystem(int code, std::string message) { return Error{Filesystem{code, std::move(message)}}; }

    [[nodiscard]] std::string to_string() const;
    // "Database(...)", "Filesystem(...)", "Invalid(\"...\")": for logs and test failures.
    [[nodiscard]] std::string debug_string() const;
    // The SQLite extended result code, or 0 when this is not an SQLite failure.
    [[nodiscard]] int extended_code() const;
};

// A value, or the error of another kind where a module needs one (a reader's error with its place
// in the text, say).
template <class T, class E = Error>
using Result = std::expected<T, E>;

inline std::unexpected<Error> fail(std::string_view sentence) { return std::unexpected(Error::invalid(sentence)); }

}  // namespace vellum_quills

#define VQ_CONCAT_INNER(a, b) a##b
#define VQ_CONCAT(a, b) VQ_CONCAT_INNER(a, b)

// Returns the error of a failed result from the enclosing function.
#define VQ_TRY(expression)                                                  \
    do {                                                                    \
        auto&& vq_try_result_ = (expression);                               \
        if (!vq_try_result_) return std::unexpected(std::move(vq_try_result_).error()); \
    } while (false)

// Declares `declaration` from the value of a result, or returns its error.
#define VQ_TRY_ASSIGN(declaration, expression)                                              \
    auto VQ_CONCAT(vq_try_value_, __LINE__) = (expression);                                 \
    if (!VQ_CONCAT(vq_try_value_, __LINE__))                                                \
        return std::unexpected(std::move(VQ_CONCAT(vq_try_value_, __LINE__)).error());      \
    declaration = std::move(*VQ_CONCAT(vq_try_value_, __LINE__))
