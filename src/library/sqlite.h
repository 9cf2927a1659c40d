#pragma once

// A thin owner of an SQLite connection and its statements. Only sqlite.cpp includes <sqlite3.h>.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vellum_quills::library {

class Connection {
public:
    Connection() = default;
    explicit Connection(sqlite3* handle) : handle_(handle) {}
    Connection(Connection&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();  // closes; a failure to close is ignored

    // Opens with the given sqlite3_open_v2 flags, extended result codes on.
    [[nodiscard]] static Result<Connection> open(const std::string& path, int flags);

    // Runs a script of one or more statements that return no rows.
    [[nodiscard]] Result<void> execute(std::string_view sql);
    [[nodiscard]] Result<void> set_busy_timeout(int milliseconds);

    [[nodiscard]] bool in_transaction() const;  // autocommit off
    [[nodiscard]] std::int64_t last_insert_rowid() const;
    [[nodiscard]] std::int64_t changes() const;  // rows changed by the last statement
    [[nodiscard]] sqlite3* raw() const { return handle_; }

    // The error SQLite reports for the last failing call on this connection.
    [[nodiscard]] Error last_error(int code) const;

private:
    sqlite3* handle_ = nullptr;
};

class Statement {
public:
    Statement() = default;
    Statement(Statement&& other) noexcept
        : statement_(std::exchange(other.statement_, nullptr)), connection_(other.connection_) {}
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Parameters are numbered from 1, as in "?1". Text is bound as a copy.
    [[nodiscard]] Result<void> bind(int index, std::int64_t value);
    [[nodiscard]] Result<void> bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    [[nodiscard]] Result<void> bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value)); }
    [[nodiscard]] Result<void> bind(int index, double value);
    [[nodiscard]] Result<void> bind(int index, std::string_view value);
    [[nodiscard]] Result<void> bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
    [[nodiscard]] Result<void> bind(int index, const char* value) { return bind(index, std::string_view(value)); }
    [[nodiscard]] Result<void> bind(int index, std::nullopt_t);
    template <class T>
    [[nodiscard]] Result<void> bind(int index, const std::optional<T>& value) {
        if (!value) return bind(index, std::nullopt);
        return bind(index, *value);
    }

    // Binds every argument in order, starting at ?1.
    template <class... Arguments>
    [[nodiscard]] Result<void> bind_all(const Arguments&... arguments) {
        int index = 0;
        Result<void> result;
        ((result = result ? bind(++index, arguments) : result), ...);
        return result;
    }

    // True while a row is available, false when the statement is done.
    [[nodiscard]] Result<bool> step();
    // Steps to completion, for statements that return no rows.
    [[nodiscard]] Result<void> run();
    [[nodiscard]] Result<void> reset();  // keeps the bindings

    // How a column is about to be read. The readers below convert whatever the column holds; a
    // caller that must refuse a value of another kind (NULL where a value is required, text where a
    // number is, a fraction where an integer is) tests the column first, before any reading.
    enum class Reading { integer, optional_integer, text, optional_text };
    // The storage class of a column's value, before any reader converts it.
    enum class Stored { null, integer, real, text, blob };
    [[nodiscard]] Stored stored(int column) const;
    // True when the column holds exactly what `reading` reads.
    [[nodiscard]] bool holds(int column, Reading reading) const;
    // Fails with a binding error naming the column unless it `holds` what `reading` reads.
    [[nodiscard]] Result<void> expect(int column, Reading reading) const;

    [[nodiscard]] bool is_null(int column) const;
    [[nodiscard]] std::int64_t integer(int column) const;
    [[nodiscard]] std::optional<std::int64_t> optional_integer(int column) const;
    [[nodiscard]] double real(int column) const;
    // Valid until the next step, reset or destruction.
    [[nodiscard]] std::string_view text(int column) const;
    [[nodiscard]] std::optional<std::string_view> optional_text(int column) const;

    [[nodiscard]] sqlite3_stmt* raw() const { return statement_; }

private:
    friend Result<Statement> prepare(Connection& connection, std::string_view sql);
    sqlite3_stmt* statement_ = nullptr;
    sqlite3* connection_ = nullptr;
};

[[nodiscard]] Result<Statement> prepare(Connection& connection, std::string_view sql);

// Prepares, binds and runs a statement that returns no rows.
template <class... Arguments>
[[nodiscard]] Result<void> run(Connection& connection, std::string_view sql, const Arguments&... arguments) {
    VQ_TRY_ASSIGN(Statement statement, prepare(connection, sql));
    VQ_TRY(statement.bind_all(arguments...));
    return statement.run();
}

// The error for a statement that had to return a row and returned none.
[[nodiscard]] Error no_row_error();

// Prepares, binds and reads the first column of the one row a query must return.
template <class... Arguments>
[[nodiscard]] Result<std::int64_t> query_integer(Connection& connection, std::string_view sql,
                                                 const Arguments&... arguments) {
    VQ_TRY_ASSIGN(Statement statement, prepare(connection, sql));
    VQ_TRY(statement.bind_all(arguments...));
    VQ_TRY_ASSIGN(bool has_row, statement.step());
    if (!has_row) return std::unexpected(no_row_error());
    return statement.integer(0);
}

enum class TransactionKind { deferred, immediate };

// An open transaction. Unless committed, it is rolled back when dropped.
class Transaction {
public:
    Transaction(Transaction&& other) noexcept : connection_(std::exchange(other.connection_, nullptr)) {}
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    ~Transaction();

private:
    friend Result<Transaction> begin(Connection&, TransactionKind);
    friend Result<void> commit(Transaction&);
    explicit Transaction(Connection& connection) : connection_(&connection) {}
    Connection* connection_;
};

[[nodiscard]] Result<Transaction> begin(Connection& connection, TransactionKind kind);
// Runs COMMIT; when the connection is still inside a transaction afterwards, rolls back and
// reports the COMMIT's error.
[[nodiscard]] Result<void> commit(Transaction& transaction);
// Rolls back when SQLite reports an open transaction; a failing ROLLBACK is ignored.
void roll_back_if_open(Connection& connection);

}  // namespace vellum_quills::library
