#include "library/library.h"

#include <system_error>

#include "composition/text.h"
#include "library/migrations.h"
#include "library/schema.h"

namespace vellum_quills::library {

namespace {

constexpr int busy_timeout_milliseconds = 3000;

// sqlite3_open_v2 flag words, spelt out so that only the SQLite wrapper includes <sqlite3.h>.
// Read-write, create, URI names, no per-connection mutex (the callers serialise access themselves).
constexpr int open_flags = 0x2 | 0x4 | 0x40 | 0x8000;
// Read-only, no create, no URI names, SQLite's default threading mode.
constexpr int read_only_flags = 0x1;

Error filesystem_error(const std::error_code& code) { return Error{Error::Filesystem{code.value(), code.message()}}; }

// Creates the folder that will hold `path` (0777 before the umask, as mkdir does); a bare file name
// needs none.
Result<void> create_parent_folder(const std::filesystem::path& path) {
    const std::filesystem::path parent = path.parent_path();
    if (parent.empty()) return {};
    std::error_code code;
    std::filesystem::create_directories(parent, code);
    if (code) return std::unexpected(filesystem_error(code));
    return {};
}

// Everything after the connection exists: on failure the caller drops the connection, and the
// transaction (if it began) has been rolled back by then.
Result<void> prepare_file(Connection& connection) {
    VQ_TRY(connection.set_busy_timeout(busy_timeout_milliseconds));
    // Outside the transaction: SQLite ignores the foreign-key switch inside one.
    VQ_TRY(connection.execute("PRAGMA foreign_keys=ON; PRAGMA synchronous=FULL;"));

    // A file already at the current version needs nothing written, so its open takes no write lock:
    // an empty commit would still wait for the exclusive lock, and with it for every reader.
    VQ_TRY_ASSIGN(const std::int64_t found_version, query_integer(connection, "PRAGMA user_version"));
    if (found_version == current_schema_version) return {};

    // The write lock is taken before the version is read again, so two programs opening an old file
    // at once cannot both upgrade it.
    VQ_TRY_ASSIGN(Transaction transaction, begin(connection, TransactionKind::immediate));
    VQ_TRY_ASSIGN(const std::int64_t user_version, query_integer(connection, "PRAGMA user_version"));
    if (user_version == 0) {
        VQ_TRY(connection.execute(schema_batch()));
        VQ_TRY(run_closing_chain(connection));
    } else {
        VQ_TRY(run_migration_ladder(connection, user_version));
    }
    return commit(transaction);
}

}  // namespace

Result<Library> Library::open(const std::filesystem::path& path) {
    VQ_TRY(create_parent_folder(path));
    VQ_TRY_ASSIGN(Connection connection, Connection::open(path.native(), open_flags));
    auto prepared = prepare_file(connection);
    if (!prepared) {
        // The transaction's own clean-up already ran; this covers a failure that left SQLite inside
        // one anyway. Dropping the connection closes it.
        roll_back_if_open(connection);
        return std::unexpected(std::move(prepared).error());
    }
    return Library(std::move(connection));
}

Result<std::int64_t> Library::data_version() { return query_integer(connection_, "PRAGMA data_version"); }

void Library::note_snapshot_version(std::int64_t version) {
    if (snapshot_versions_.empty() || snapshot_versions_.back() != version) snapshot_versions_.push_back(version);
}

Result<Library::DataVersions> Library::take_data_versions() {
    VQ_TRY_ASSIGN(const std::int64_t current, data_version());
    DataVersions versions{current, std::move(snapshot_versions_)};
    snapshot_versions_.clear();
    return versions;
}

Result<void> copy_for_testing(const std::filesystem::path& source, const std::filesystem::path& destination) {
    VQ_TRY(create_parent_folder(destination));
    VQ_TRY_ASSIGN(Connection connection, Connection::open(source.native(), read_only_flags));
    VQ_TRY(connection.set_busy_timeout(busy_timeout_milliseconds));
    // SQLite refuses to write into an existing non-empty file, so an existing library is never
    // overwritten; the connection closes when it goes out of scope, on every path. SQLite takes the
    // name as UTF-8: a path that is not is passed on with each ill-formed sequence replaced by U+FFFD.
    return run(connection, "VACUUM INTO ?1", composition::to_valid_utf8(destination.native()));
}

}  // namespace vellum_quills::library
