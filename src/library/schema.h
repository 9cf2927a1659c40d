#pragma once

// The layout of a library file at the current schema version.

#include <cstdint>
#include <string_view>

namespace vellum_quills::library {

// The schema version that a new library receives and that the migrations end at.
inline constexpr std::int64_t current_schema_version = 28;

// Why a file whose user_version is above current_schema_version is neither upgraded nor changed.
inline constexpr std::string_view newer_app_sentence =
    "This library was created by a newer app. It has not been changed.";

// The current time as whole microseconds since the Unix epoch, at SQLite's millisecond resolution:
// the value of CAST(unixepoch('subsec')*1000000 AS INTEGER). The SQLite we link (3.40) predates the
// 'subsec' modifier and answers NULL for it without an error, and MAX() with a NULL argument is NULL,
// so writers of `last_copied_at` paste this expression instead. 'now' is fixed for the whole
// statement, so the two strftime calls read the same instant. A plain character array, so that it
// joins std::string concatenation and converts to std::string_view alike.
inline constexpr char now_microseconds_sql[] =
    "CAST(((CAST(strftime('%s','now') AS INTEGER)*1000 + CAST(substr(strftime('%f','now'),4) AS INTEGER))"
    "/1000.0)*1000000 AS INTEGER)";

// The statements that turn an empty file into a new library at the current version, seed rows and
// user_version included. Run as one script inside the open's transaction.
[[nodiscard]] std::string_view schema_batch();

}  // namespace vellum_quills::library
