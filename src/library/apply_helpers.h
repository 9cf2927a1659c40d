#pragma once

// Rules shared by the kinds of change: name trimming, the missing-row rule, tag pruning and the
// prompt-type checks. Everything here runs inside the transaction that Library::apply holds.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "library/sqlite.h"

namespace vellum_quills::library {

// Sentences that several kinds share.
inline constexpr std::string_view missing_row_sentence = "This item no longer exists. Reload the library.";
inline constexpr std::string_view enter_name_sentence = "Enter a name.";

// The failure of the missing-row rule: a row addressed by its id was not there.
[[nodiscard]] inline std::unexpected<Error> missing_row() { return fail(missing_row_sentence); }
// When the page saves over a record that another writer changed after the page's editor opened it.
inline constexpr std::string_view prompt_changed_sentence =
    "This prompt was changed elsewhere; cancel your edits to see the saved version.";
inline constexpr std::string_view block_changed_sentence =
    "This shared block was changed elsewhere; cancel your edits to see the saved version.";

// Removes Unicode white space (the White_Space property) from both ends, as composition::trim does.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);
[[nodiscard]] inline bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

// The name as it is stored (trimmed), or "Enter a name." when nothing is left.
[[nodiscard]] Result<std::string> name_value(std::string_view name);

// The missing-row rule for a statement that addresses one row by its id: it must change exactly
// one row, else the change fails with missing_row_sentence.
[[nodiscard]] Result<void> expect_one_changed_row(Connection& connection);
template <class... Arguments>
[[nodiscard]] Result<void> run_for_one_row(Connection& connection, std::string_view sql,
                                           const Arguments&... arguments) {
    VQ_TRY(run(connection, sql, arguments...));
    return expect_one_changed_row(connection);
}

// True when the query's one row holds a non-zero first column (for "SELECT EXISTS(...)").
template <class... Arguments>
[[nodiscard]] Result<bool> query_exists(Connection& connection, std::string_view sql, const Arguments&... arguments) {
    VQ_TRY_ASSIGN(std::int64_t value, query_integer(connection, sql, arguments...));
    return value != 0;
}

// Deletes every tag that no prompt carries.
[[nodiscard]] Result<void> prune_unused_tags(Connection& connection);

// The icons a prompt type may use, in the order the picker shows them.
inline constexpr std::array<std::string_view, 20> prompt_type_icons = {
    "file-text", "code-2",  "video",     "image",       "chef-hat", "book-open", "pen-line",
    "briefcase", "graduation-cap", "lightbulb", "palette", "camera",  "music",     "gamepad-2",
    "heart-pulse", "dumbbell", "plane",  "megaphone",   "wrench",   "sparkles",
};
inline constexpr std::int64_t max_prompt_types = 10;
inline constexpr std::size_t max_selected_prompt_types = 10;

// The trimmed name for a prompt type, refused when blank or when another type (other than
// `leave_out`) has it without regard to ASCII case.
[[nodiscard]] Result<std::string> prompt_type_name_value(Connection& connection, std::string_view name,
                                                         std::optional<std::int64_t> leave_out);
// The icon unchanged when it is one of prompt_type_icons, compared byte for byte.
[[nodiscard]] Result<std::string> prompt_type_icon_value(std::string_view icon);

}  // namespace vellum_quills::library
