/*
 * Turns the names and icons given to a change into the values to store, and checks or tidies rows
 * after a write; a refusal comes back as an error for the caller to pass on.
 */
#include "library/apply_helpers.h"

#include <algorithm>

#include "composition/text.h"

namespace vellum_quills::library {

std::string_view trim_white_space(std::string_view text) { return composition::trim(text); }

Result<std::string> name_value(std::string_view name) {
    std::string_view trimmed = trim_white_space(name);
    if (trimmed.empty()) return fail(enter_name_sentence);
    // Copied because the trimmed view still points into the caller's text; inner spaces stay, so "
    // My  bank " becomes "My  bank".
    return std::string(trimmed);
}

// The count belongs to the latest write on the connection, so call this right after the statement
// it checks.
Result<void> expect_one_changed_row(Connection& connection) {
    if (connection.changes() != 1) return missing_row();
    return {};
}

// Run this after the change has removed its prompt_tags rows, or tags that lose their last prompt
// stay.
Result<void> prune_unused_tags(Connection& connection) {
    return run(connection, "DELETE FROM tags WHERE id NOT IN (SELECT tag_id FROM prompt_tags)");
}

Result<std::string> prompt_type_name_value(Connection& connection, std::string_view name,
                                           std::optional<std::int64_t> leave_out) {
    VQ_TRY_ASSIGN(std::string trimmed, name_value(name));
    // Without `leave_out` every type counts; with it a type skips its own row, so "Video" can
    // become "video".
    VQ_TRY_ASSIGN(bool taken, query_exists(connection,
                                           "SELECT EXISTS(SELECT 1 FROM prompt_types WHERE name=?1 COLLATE NOCASE "
                                           "AND (?2 IS NULL OR id<>?2))",
                                           trimmed, leave_out));
    if (taken) return fail("A prompt type with that name already exists.");
    return trimmed;
}

Result<std::string> prompt_type_icon_value(std::string_view icon) {
    // An empty icon is refused too, as the list has no empty entry.
    if (std::find(prompt_type_icons.begin(), prompt_type_icons.end(), icon) == prompt_type_icons.end())
        return fail("Choose an icon from the prompt type picker.");
    return std::string(icon);
}

}  // namespace vellum_quills::library
