// The frame around every change: one IMMEDIATE transaction holding the kind's writes and the
// snapshot that answers them, committed together or not at all.

#include <optional>
#include <variant>

#include "common/result.h"
#include "library/change_kinds.h"
#include "library/library.h"
#include "library/schema.h"
#include "library/snapshot.h"

namespace vellum_quills::library {

namespace {

// What a kind leaves for the answer: the saved prompt's id, or nothing.
using SavedId = Result<std::optional<std::int64_t>>;

SavedId without_prompt(Result<void> result) {
    if (!result) return std::unexpected(std::move(result).error());
    return std::nullopt;
}

SavedId dispatch(Connection& connection, const Change& change, bool follow) {
    // One lambda per kind and no catch-all, so a kind added to Change without a handler fails to compile.
    return std::visit(
        Overloaded{
            [&](const changes::CreateBank& c) { return without_prompt(perform(connection, c, follow)); },
            [&](const changes::RenameBank& c) { return without_prompt(perform(connection, c, follow)); },
            [&](const changes::DeleteBank& c) { return without_prompt(perform(connection, c, follow)); },
            [&](const changes::RenameTag& c) { return without_prompt(perform(connection, c, follow)); },
            [&](const changes::DeleteTag& c) { return without_prompt(perform(connection, c, follow)); },
            [&](const changes::SelectBank& c) { return without_prompt(perform(connection, c, follow)); },
            [&](const changes::SelectPromptTypes& c) { return without_prompt(perform(connection, c, follow)); },
            [&](const changes::CreatePromptType& c) { return without_prompt(perform(connection, c, follow)); },
            [&](const changes::UpdatePromptType& c) { return without_prompt(perform(connection, c, follow)); },
            [&](const changes::SetTheme& c) { return without_prompt(perform(connection, c, follow)); },
            [&](const changes::SetInterfaceScale& c) { return without_prompt(perform(connection, c, follow)); },
            [&](const changes::SetViewMode& c) { return without_prompt(perform(connection, c, follow)); },
            [&](const changes::SetArrangement& c) { return without_prompt(perform(connection, c, follow)); },
            [&](const changes::SetShowVariations& c) { return without_prompt(perform(connection, c, follow)); },
            [&](const changes::SetChoice& c) { return without_prompt(perform(connection, c, follow)); },
            [&](const changes::SaveSharedBlock& c) { return without_prompt(perform(connection, c, follow)); },
            [&](const changes::DeleteSharedBlock& c) { return without_prompt(perform(connection, c, follow)); },
            [&](const changes::SetGroupCollapsed& c) { return without_prompt(perform(connection, c, follow)); },
            [&](const changes::SetPromptExpanded& c) { return without_prompt(perform(connection, c, follow)); },
            [&](const changes::RecordCopy& c) { return without_prompt(perform(connection, c, follow)); },
            [&](const changes::SavePrompt& c) -> SavedId {
                VQ_TRY_ASSIGN(std::int64_t prompt_id, perform(connection, c, follow));
                return prompt_id;
            },
            [&](const changes::DeletePrompts& c) { return without_prompt(perform(connection, c, follow)); },
            [&](const changes::MovePrompts& c) { return without_prompt(perform(connection, c, follow)); },
            [&](const changes::SetPromptsType& c) { return without_prompt(perform(connection, c, follow)); },
            [&](const changes::TagPrompts& c) { return without_prompt(perform(connection, c, follow)); },
            [&](const changes::UntagPrompts& c) { return without_prompt(perform(connection, c, follow)); },
        },
        change);
}

// A program that knows a newer schema may have upgraded the file since this connection opened it;
// the write lock is held by now, so the version read here is the one the change would write into.
Result<void> refuse_newer_file(Connection& connection) {
    VQ_TRY_ASSIGN(const std::int64_t version, query_integer(connection, "PRAGMA user_version"));
    if (version > current_schema_version) return fail(newer_app_sentence);
    return {};
}

// Kind and snapshot together, so one rollback covers a failure of either.
Result<Changed> perform_and_read(Connection& connection, const Change& change, bool follow) {
    VQ_TRY_ASSIGN(std::optional<std::int64_t> prompt_id, dispatch(connection, change, follow));
    VQ_TRY_ASSIGN(Snapshot library, snapshot(connection, true));
    return Changed{std::move(library), prompt_id};
}

}  // namespace

Result<Transaction> Library::begin_change() {
    // No transaction is open when BEGIN fails, so its error goes back with nothing to roll back; a
    // refused file rolls back as the transaction is dropped.
    VQ_TRY_ASSIGN(Transaction transaction, begin(connection_, TransactionKind::immediate));
    VQ_TRY(refuse_newer_file(connection_));
    return transaction;
}

Result<std::optional<std::int64_t>> Library::perform(const Change& change, bool follow) {
    // Again here, for a caller that opened its transaction some other way: it costs one read of a
    // page already in the cache.
    VQ_TRY(refuse_newer_file(connection_));
    return dispatch(connection_, change, follow);
}

Result<Changed> Library::apply(Change change, bool follow) {
    VQ_TRY_ASSIGN(Transaction transaction, begin_change());
    Result<Changed> changed = perform_and_read(connection_, change, follow);
    // Read before COMMIT: inside the transaction the file cannot have moved on since the snapshot's
    // rows were read, so this is the version of exactly the state the snapshot shows.
    Result<std::int64_t> version = changed ? data_version() : Result<std::int64_t>(0);
    if (!changed || !version) {
        // A failing ROLLBACK is ignored: the error that caused it is the one worth reporting.
        roll_back_if_open(connection_);
        if (!changed) return changed;
        return std::unexpected(std::move(version).error());
    }
    // commit() rolls back itself when COMMIT leaves the transaction open; the snapshot then goes.
    VQ_TRY(commit(transaction));
    note_snapshot_version(*version);
    return changed;
}

}  // namespace vellum_quills::library
