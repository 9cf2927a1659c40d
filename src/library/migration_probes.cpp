#include <fmt/format.h>

#include "library/migration_steps.h"

namespace vellum_quills::library {

namespace {
Result<bool> probe(Connection& connection, const std::string& sql) {
    VQ_TRY_ASSIGN(std::int64_t found, query_integer(connection, sql));
    return found != 0;
}
}  // namespace

// Table and column names come from the steps' own constants, never from the file or the user.
Result<bool> column_exists(Connection& connection, std::string_view table, std::string_view column) {
    return probe(connection,
                 fmt::format("SELECT EXISTS(SELECT 1 FROM pragma_table_info('{}') WHERE name='{}')", table, column));
}

Result<bool> table_exists(Connection& connection, std::string_view table) {
    return probe(connection,
                 fmt::format("SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type='table' AND name='{}')", table));
}

Result<bool> step_recorded(Connection& connection, int step) {
    return probe(connection, fmt::format("SELECT EXISTS(SELECT 1 FROM schema_migrations WHERE version={})", step));
}

// The table may be missing in a file whose steps were all made before it existed.
Result<void> record_step(Connection& connection, int step) {
    return connection.execute(
        fmt::format("CREATE TABLE IF NOT EXISTS schema_migrations(\n  version INTEGER PRIMARY KEY\n);\n"
                    "INSERT OR IGNORE INTO schema_migrations(version) VALUES ({});",
                    step));
}

}  // namespace vellum_quills::library
