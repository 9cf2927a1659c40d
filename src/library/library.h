#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "library/change.h"
#include "library/records.h"
#include "library/sqlite.h"

namespace vellum_quills::library {

// One open library file: exactly one SQLite connection and nothing else.
class Library {
public:
    // Creates the file (and its folders) when missing and brings it to the current schema inside one
    // IMMEDIATE transaction; a file already at the current schema is only read. A failed open leaves
    // an existing file exactly as it was.
    [[nodiscard]] static Result<Library> open(const std::filesystem::path& path);

    // The filtered snapshot, read inside one DEFERRED transaction.
    [[nodiscard]] Result<Snapshot> read();

    // The filtered snapshot and, when the view leaves out the prompt `watched`, that prompt as stored
    // (none when no prompt has that id), all read inside one DEFERRED transaction. The page's open
    // editor follows its prompt by this whatever the filters show, and closes when it is gone.
    struct Watching {
        Snapshot library;
        // Set only when the view leaves the prompt out.
        std::optional<std::optional<Prompt>> outside_view;
    };
    [[nodiscard]] Result<Watching> read_watching(std::int64_t watched);

    // Begins the IMMEDIATE transaction that every change is written in. A program that knows a newer
    // schema may have upgraded the file since this connection opened it: with the write lock held,
    // such a file is refused (newer_app_sentence) and nothing is written. Reads go on regardless.
    [[nodiscard]] Result<Transaction> begin_change();

    // Performs one change inside one IMMEDIATE transaction (begin_change) and answers with the
    // filtered snapshot read inside it. `follow` is true for changes from the page: the view then
    // follows what was changed.
    [[nodiscard]] Result<Changed> apply(Change change, bool follow);

    // Performs one change inside the transaction the caller holds, which must be IMMEDIATE (best
    // begun with begin_change), and answers the saved prompt's id (set only by savePrompt). A file
    // upgraded by a newer program is refused here too. The caller reads its answer before it
    // commits and rolls back whenever this fails.
    [[nodiscard]] Result<std::optional<std::int64_t>> perform(const Change& change, bool follow);

    // Composes an unsaved draft with the library's shared blocks; no transaction of its own.
    [[nodiscard]] Result<std::string> compose_draft(const std::string& text, const std::vector<Block>& blocks,
                                                    const std::vector<std::int64_t>& chosen);

    // Changes whenever another connection commits to the file.
    [[nodiscard]] Result<std::int64_t> data_version();

    // The data version now, and the data versions at which the snapshots answered by `read` and
    // `apply` since the previous call were read, each read inside its snapshot's own transaction.
    // Someone holding one of those snapshots has not seen the file as it is when `current` differs
    // from its version. The list is emptied only when the current version could be read.
    struct DataVersions {
        std::int64_t current = 0;
        std::vector<std::int64_t> snapshots;
    };
    [[nodiscard]] Result<DataVersions> take_data_versions();

    [[nodiscard]] Connection& connection() { return connection_; }

private:
    explicit Library(Connection connection) : connection_(std::move(connection)) {}
    // Notes the data version read inside a snapshot's transaction, once it has committed.
    void note_snapshot_version(std::int64_t version);

    Connection connection_;
    // Distinct in a row, so repeated reads of an unchanged file keep one entry.
    std::vector<std::int64_t> snapshot_versions_;
};

// Writes a compacted copy of `source` to `destination` (which must not hold a database yet).
[[nodiscard]] Result<void> copy_for_testing(const std::filesystem::path& source,
                                            const std::filesystem::path& destination);

}  // namespace vellum_quills::library
