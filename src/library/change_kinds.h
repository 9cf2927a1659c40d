/*
 * Declares one overload set, so the type of the change struct alone picks the body that runs. A
 * body checks its input, writes through the shared connection and returns a failed Result when a
 * check or statement fails, which may be after some rows were written, so a caller must not commit
 * then. `follow` has an effect for creating a bank and for saving, moving or retyping prompts; the
 * other overloads ignore it. Where it applies, the page's bank or type filter is adjusted so that
 * the result stays in view.
 */
#pragma once

// One function per kind of change. Each runs inside the IMMEDIATE transaction that Library::apply
// holds and leaves committing or rolling back to it. `follow` is true for changes from the page.

#include <cstdint>

#include "common/result.h"
#include "library/change.h"
#include "library/sqlite.h"

namespace vellum_quills::library {

// Banks, tags and prompt types.
[[nodiscard]] Result<void> perform(Connection& connection, const changes::CreateBank& change, bool follow);
[[nodiscard]] Result<void> perform(Connection& connection, const changes::RenameBank& change, bool follow);
// Deletes the bank's prompts too. A selection on this bank moves to the first other bank by name,
// or to NULL when none is left.
[[nodiscard]] Result<void> perform(Connection& connection, const changes::DeleteBank& change, bool follow);
[[nodiscard]] Result<void> perform(Connection& connection, const changes::RenameTag& change, bool follow);
[[nodiscard]] Result<void> perform(Connection& connection, const changes::DeleteTag& change, bool follow);
[[nodiscard]] Result<void> perform(Connection& connection, const changes::SelectBank& change, bool follow);
// Replaces the whole filter. Repeated ids are dropped before the limit of 10 is checked, and an
// empty list clears the filter.
[[nodiscard]] Result<void> perform(Connection& connection, const changes::SelectPromptTypes& change, bool follow);
[[nodiscard]] Result<void> perform(Connection& connection, const changes::CreatePromptType& change, bool follow);
[[nodiscard]] Result<void> perform(Connection& connection, const changes::UpdatePromptType& change, bool follow);

// Preferences, choices, shared blocks and per-prompt state.
[[nodiscard]] Result<void> perform(Connection& connection, const changes::SetTheme& change, bool follow);
[[nodiscard]] Result<void> perform(Connection& connection, const changes::SetInterfaceScale& change, bool follow);
[[nodiscard]] Result<void> perform(Connection& connection, const changes::SetViewMode& change, bool follow);
[[nodiscard]] Result<void> perform(Connection& connection, const changes::SetArrangement& change, bool follow);
[[nodiscard]] Result<void> perform(Connection& connection, const changes::SetShowVariations& change, bool follow);
[[nodiscard]] Result<void> perform(Connection& connection, const changes::SetChoice& change, bool follow);
// The block is compared with its expected state only when the change carries both an id and that
// state.
[[nodiscard]] Result<void> perform(Connection& connection, const changes::SaveSharedBlock& change, bool follow);
[[nodiscard]] Result<void> perform(Connection& connection, const changes::DeleteSharedBlock& change, bool follow);
[[nodiscard]] Result<void> perform(Connection& connection, const changes::SetGroupCollapsed& change, bool follow);
[[nodiscard]] Result<void> perform(Connection& connection, const changes::SetPromptExpanded& change, bool follow);
[[nodiscard]] Result<void> perform(Connection& connection, const changes::RecordCopy& change, bool follow);

// Saving prompts and bulk prompt changes. savePrompt answers the saved prompt's id.
[[nodiscard]] Result<std::int64_t> perform(Connection& connection, const changes::SavePrompt& change, bool follow);
[[nodiscard]] Result<void> perform(Connection& connection, const changes::DeletePrompts& change, bool follow);
[[nodiscard]] Result<void> perform(Connection& connection, const changes::MovePrompts& change, bool follow);
[[nodiscard]] Result<void> perform(Connection& connection, const changes::SetPromptsType& change, bool follow);
[[nodiscard]] Result<void> perform(Connection& connection, const changes::TagPrompts& change, bool follow);
// A tag that loses its last prompt here is deleted as well.
[[nodiscard]] Result<void> perform(Connection& connection, const changes::UntagPrompts& change, bool follow);

}  // namespace vellum_quills::library
