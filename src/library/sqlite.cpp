/*
 * Wraps SQLite handles so that destructors release them and failures come back as Error values. A
 * Connection is opened first; prepare compiles SQL against it into a Statement, which is then
 * bound, stepped and read column by column. A Statement borrows the connection's handle for its
 * error messages, so the Connection has to stay open while the Statement is in use. Transactions
 * are plain SQL run on the Connection, and SQLite's own autocommit flag decides whether a rollback
 * is still due.
 */
#include "library/sqlite.h"

#include <sqlite3.h>

namespace vellum_quills::library {

namespace {
// Both codes are 0, which is SQLITE_OK, so these errors stand apart from those SQLite reports,
// whose codes are nonzero.
Error binding_error(std::string message) { return Error{Error::Database{0, 0, std::move(message)}}; }

Error database_error(sqlite3* connection, int code) {
    // The low byte of an extended code is its primary code: 2067 (a UNIQUE violation) & 0xff gives
    // 19, SQLITE_CONSTRAINT. The message belongs to the connection's latest call, so this has to
    // run before another call replaces it.
    return Error{Error::Database{code & 0xff, sqlite3_extended_errcode(connection), sqlite3_errmsg(connection)}};
}
}  // namespace

Error no_row_error() { return binding_error("Query returned no rows"); }

Connection& Connection::operator=(Connection&& other) noexcept {
    // Without this test, moving an object onto itself would close the handle and then keep it.
    if (this != &other) {
        if (handle_) sqlite3_close_v2(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

Connection::~Connection() {
    // sqlite3_close_v2 accepts a connection with unfinalized statements and frees it once the last
    // is finalized, so a Statement destroyed later can still finalize.
    if (handle_) sqlite3_close_v2(handle_);
}

Result<Connection> Connection::open(const std::string& path, int flags) {
    sqlite3* handle = nullptr;
    int code = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
    // SQLite usually hands out a handle even when opening fails; owning it before the code is
    // checked closes it on the error path too.
    Connection connection(handle);
    if (handle) sqlite3_extended_result_codes(handle, 1);
    if (code != SQLITE_OK) {
        // Without a handle there is no connection to ask, so the message is looked up from the
        // code alone.
        if (!handle) return std::unexpected(Error{Error::Database{code, code, sqlite3_errstr(code)}});
        return std::unexpected(connection.last_error(code));
    }
    return connection;
}

Error Connection::last_error(int code) const {
    int extended = handle_ ? sqlite3_extended_errcode(handle_) : code;
    const char* message = handle_ ? sqlite3_errmsg(handle_) : sqlite3_errstr(code);
    return Error{Error::Database{code & 0xff, extended, message}};
}

Result<void> Connection::execute(std::string_view sql) {
    // sqlite3_exec needs a terminated string.
    std::string script(sql);
    // Execution stops at the first failing statement; the effects of earlier ones stay unless a
    // surrounding transaction is rolled back.
    int code = sqlite3_exec(handle_, script.c_str(), nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) return std::unexpected(last_error(code));
    return {};
}

Result<void> Connection::set_busy_timeout(int milliseconds) {
    int code = sqlite3_busy_timeout(handle_, milliseconds);
    if (code != SQLITE_OK) return std::unexpected(last_error(code));
    return {};
}

// Asks SQLite instead of keeping a flag, because some errors, such as a full disk, can make SQLite
// roll back by itself.
bool Connection::in_transaction() const { return sqlite3_get_autocommit(handle_) == 0; }
std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(handle_); }
std::int64_t Connection::changes() const { return sqlite3_changes64(handle_); }

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        if (statement_) sqlite3_finalize(statement_);
        statement_ = std::exchange(other.statement_, nullptr);
        // The connection pointer is only borrowed, so it is copied and `other` may keep it.
        connection_ = other.connection_;
    }
    return *this;
}

Statement::~Statement() {
    if (statement_) sqlite3_finalize(statement_);
}

Result<Statement> prepare(Connection& connection, std::string_view sql) {
    Statement statement;
    statement.connection_ = connection.raw();
    // The length is passed because a view need not be zero-terminated. Only the first statement in
    // `sql` is compiled.
    int code = sqlite3_prepare_v2(connection.raw(), sql.data(), static_cast<int>(sql.size()),
                                  &statement.statement_, nullptr);
    if (code != SQLITE_OK) return std::unexpected(connection.last_error(code));
    // Blank or comment-only SQL compiles successfully to a null statement, which could not be
    // stepped.
    if (!statement.statement_) return std::unexpected(binding_error("Empty statement"));
    return statement;
}

namespace {
Result<void> check_bind(sqlite3* connection, int code) {
    if (code == SQLITE_OK) return {};
    // SQLite returns this for an index the statement lacks, such as 3 when the SQL has only ?1 and
    // ?2.
    if (code == SQLITE_RANGE) return std::unexpected(binding_error("Wrong number of parameters"));
    return std::unexpected(database_error(connection, code));
}
}  // namespace

Result<void> Statement::bind(int index, std::int64_t value) {
    return check_bind(connection_, sqlite3_bind_int64(statement_, index, value));
}
Result<void> Statement::bind(int index, double value) {
    return check_bind(connection_, sqlite3_bind_double(statement_, index, value));
}
Result<void> Statement::bind(int index, std::string_view value) {
    // SQLITE_TRANSIENT has SQLite copy the bytes during this call, so a temporary string may be
    // gone by the time of the step.
    return check_bind(connection_, sqlite3_bind_text64(statement_, index, value.data(), value.size(),
                                                       SQLITE_TRANSIENT, SQLITE_UTF8));
}
Result<void> Statement::bind(int index, std::nullopt_t) {
    return check_bind(connection_, sqlite3_bind_null(statement_, index));
}

Result<bool> Statement::step() {
    int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) return true;
    // Callers stop at false: stepping a finished statement again without a reset would start it
    // over.
    if (code == SQLITE_DONE) return false;
    return std::unexpected(database_error(connection_, code));
}

Result<void> Statement::run() {
    for (;;) {
        VQ_TRY_ASSIGN(bool has_row, step());
        if (!has_row) return {};
    }
}

Result<void> Statement::reset() {
    // sqlite3_reset repeats the error of the last failed step, so a failure here can be that
    // earlier one; the statement is reset all the same.
    int code = sqlite3_reset(statement_);
    if (code != SQLITE_OK)
        return std::unexpected(database_error(connection_, code));
    return {};
}

Statement::Stored Statement::stored(int column) const {
    switch (sqlite3_column_type(statement_, column)) {
        case SQLITE_INTEGER: return Stored::integer;
        case SQLITE_FLOAT: return Stored::real;
        case SQLITE_TEXT: return Stored::text;
        case SQLITE_BLOB: return Stored::blob;
        default: return Stored::null;
    }
}

bool Statement::holds(int column, Reading reading) const {
    const Stored found = stored(column);
    switch (reading) {
        case Reading::integer: return found == Stored::integer;
        case Reading::optional_integer: return found == Stored::integer || found == Stored::null;
        case Reading::text: return found == Stored::text;
        case Reading::optional_text: return found == Stored::text || found == Stored::null;
    }
    return false;
}

Result<void> Statement::expect(int column, Reading reading) const {
    if (holds(column, reading)) return {};
    // The order matches `Stored`, whose values index this array: text is 3 and gives "Text". Both
    // must change together.
    static constexpr const char* names[] = {"Null", "Integer", "Real", "Text", "Blob"};
    const char* name = sqlite3_column_name(statement_, column);
    return std::unexpected(binding_error("Invalid column type " + std::string(names[static_cast<int>(stored(column))]) +
                                         " at index: " + std::to_string(column) + ", name: " + (name ? name : "")));
}

bool Statement::is_null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(statement_, column); }
std::optional<std::int64_t> Statement::optional_integer(int column) const {
    // The integer reader turns NULL into 0, so NULL has to be recognised before reading.
    if (is_null(column)) return std::nullopt;
    return integer(column);
}
double Statement::real(int column) const { return sqlite3_column_double(statement_, column); }
std::string_view Statement::text(int column) const {
    // The text is fetched before its length because fetching may convert the value: an integer 12
    // becomes "12", and only then is the byte count 2.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    if (!bytes) return {};
    return {bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}
std::optional<std::string_view> Statement::optional_text(int column) const {
    if (is_null(column)) return std::nullopt;
    return text(column);
}

Result<Transaction> begin(Connection& connection, TransactionKind kind) {
    // When BEGIN fails, no Transaction is created, so a nested attempt leaves the outer
    // transaction open. On success the Transaction points at `connection`, which must stay in
    // place until it ends.
    VQ_TRY(connection.execute(kind == TransactionKind::immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED"));
    return Transaction(connection);
}

void roll_back_if_open(Connection& connection) {
    if (connection.in_transaction()) (void)connection.execute("ROLLBACK");
}

Result<void> commit(Transaction& transaction) {
    // Clearing the pointer first leaves the destructor nothing to do. A transaction can therefore
    // be committed only once, whether or not COMMIT succeeds.
    Connection* connection = std::exchange(transaction.connection_, nullptr);
    auto committed = connection->execute("COMMIT");
    // A COMMIT refused as busy leaves the transaction open. Its error is already stored in
    // `committed`, so the ROLLBACK cannot overwrite the message.
    if (connection->in_transaction()) roll_back_if_open(*connection);
    return committed;
}

Transaction::~Transaction() {
    // The pointer is null after a commit or a move, so only the current owner of an unfinished
    // transaction rolls back.
    if (connection_) roll_back_if_open(*connection_);
}

}  // namespace vellum_quills::library
