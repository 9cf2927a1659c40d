#include "library/library.h"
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

}  // namespace vellum_quills::library
