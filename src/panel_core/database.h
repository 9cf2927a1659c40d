#pragma once

// The desktop program's one library connection. Every piece of library work (the page's three
// library commands and the change watcher) goes through `Database::access`, which serialises it
// under one mutex, opens the library on first use and turns store errors into the page's text.
// The main thread never calls `access`: it only reads the path and the testing flag.

#include <concepts>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "common/result.h"
#include "library/library.h"

namespace vellum_quills {

// "Could not open {path}: {reason}", the path's ill-formed bytes shown as U+FFFD.
[[nodiscard]] std::string open_error_text(const std::filesystem::path& path, const Error& error);
// The store's text, except "A bank with that name already exists." for a violated UNIQUE constraint.
[[nodiscard]] std::string error_text(const Error& error);

class Database {
public:
    Database(std::filesystem::path library_path, bool testing)
        : library_path_(std::move(library_path)), testing_(testing) {}
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    [[nodiscard]] const std::filesystem::path& library_path() const { return library_path_; }
    [[nodiscard]] bool testing() const { return testing_; }

    // Runs `operation(Library&) -> Result<T>` under the mutex, opening the library first
    // when it is not open yet. A failed open is "Could not open {path}: {reason}", the operation is
    // not run and the next access tries again. An operation's error becomes its text, with SQLite's
    // uniqueness failure (2067) read as the duplicate bank name it is. The mutex is released on
    // every way out, an exception from the operation included.
    template <class Operation>
        requires std::invocable<Operation&, library::Library&>
    auto access(Operation&& operation)
        -> Result<typename std::invoke_result_t<Operation&, library::Library&>::value_type> {
        std::lock_guard guard(mutex_);
        if (!connection_) {
            auto opened = library::Library::open(library_path_);
            if (!opened) return fail(open_error_text(library_path_, opened.error()));
            connection_.emplace(std::move(*opened));
        }
        auto result = operation(*connection_);
        if (!result) return fail(error_text(result.error()));
        if constexpr (std::is_void_v<typename decltype(result)::value_type>) {
            return {};
        } else {
            return std::move(*result);
        }
    }

private:
    std::filesystem::path library_path_;
    std::mutex mutex_;
    std::optional<library::Library> connection_;  // touched only under `mutex_`
    bool testing_;
};

}  // namespace vellum_quills
