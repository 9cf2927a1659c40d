#include "library/library.h"

#include <algorithm>

#include "library/snapshot.h"

// Kept apart from library.cpp so that code which only opens libraries does not pull in the reader.

namespace vellum_quills::library {

Result<Snapshot> Library::read() {
    VQ_TRY_ASSIGN(Transaction transaction, begin(connection_, TransactionKind::deferred));
    // On failure the transaction rolls back as it goes out of scope.
    VQ_TRY_ASSIGN(Snapshot library, snapshot(connection_, true));
    // Before COMMIT, so it is the version of exactly the state the snapshot shows.
    VQ_TRY_ASSIGN(const std::int64_t version, data_version());
    VQ_TRY(commit(transaction));
    note_snapshot_version(version);
    return library;
}

Result<Library::Watching> Library::read_watching(std::int64_t watched) {
    VQ_TRY_ASSIGN(Transaction transaction, begin(connection_, TransactionKind::deferred));
    Watching result;
    VQ_TRY_ASSIGN(result.library, snapshot(connection_, true));
    if (std::ranges::find(result.library.prompts, watched, &Prompt::id) == result.library.prompts.end()) {
        // Rare (an editor open on a prompt the filters hide), so the whole library is read again
        // rather than teaching the reader a second way to pick prompts.
        VQ_TRY_ASSIGN(Snapshot whole, snapshot(connection_, false));
        const auto found = std::ranges::find(whole.prompts, watched, &Prompt::id);
        result.outside_view.emplace();
        if (found != whole.prompts.end()) *result.outside_view = std::move(*found);
    }
    VQ_TRY_ASSIGN(const std::int64_t version, data_version());
    VQ_TRY(commit(transaction));
    note_snapshot_version(version);
    return result;
}

}  // namespace vellum_quills::library
