#pragma once

// Helpers for tests that build library files of older versions from the SQL scripts under
// tests/data/migrations and look at what an upgrade made of them.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "library/sqlite.h"

namespace vellum_quills::library::migration_support {

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A connection that creates the file when missing (":memory:" works too), foreign keys on as in the
// store, so that steps run directly meet the same constraints as inside an open.
inline Connection connect(const std::string& path) {
    auto connection = Connection::open(path, 0x2 | 0x4 /* read-write, create */);
    EXPECT_TRUE(connection) << connection.error().debug_string();
    if (!connection) return Connection();
    EXPECT_TRUE(connection->execute("PRAGMA foreign_keys=ON;"));
    return std::move(*connection);
}

// Runs the script of fixture `name` ("v8" for tests/data/migrations/v8.sql), then `tweak`, with
// foreign keys off so that tweaks may leave a file half made.
inline void build_fixture(Connection& connection, const std::string& name, const std::string& tweak = "") {
    // One transaction without syncing: the file is scratch until the test opens it.
    ASSERT_TRUE(connection.execute("PRAGMA foreign_keys=OFF; PRAGMA synchronous=OFF; BEGIN;"));
    const std::string script = read_text(std::filesystem::path(VQ_TEST_DATA) / "migrations" / (name + ".sql"));
    auto built = connection.execute(script);
    ASSERT_TRUE(built) << name << ": " << built.error().debug_string();
    if (!tweak.empty()) {
        auto tweaked = connection.execute(tweak);
        ASSERT_TRUE(tweaked) << tweak << ": " << tweaked.error().debug_string();
    }
    ASSERT_TRUE(connection.execute("COMMIT; PRAGMA foreign_keys=ON;"));
}

inline void build_fixture_file(const std::filesystem::path& path, const std::string& name,
                               const std::string& tweak = "") {
    Connection connection = connect(path.string());
    build_fixture(connection, name, tweak);
}

// Every row as its columns joined by "|", NULL as "NULL".
inline std::vector<std::string> rows(Connection& connection, const std::string& sql) {
    std::vector<std::string> result;
    auto statement = prepare(connection, sql);
    EXPECT_TRUE(statement) << sql << ": " << statement.error().debug_string();
    if (!statement) return result;
    const int columns = sqlite3_column_count(statement->raw());
    for (;;) {
        auto has_row = statement->step();
        EXPECT_TRUE(has_row) << sql << ": " << has_row.error().debug_string();
        if (!has_row || !*has_row) return result;
        std::string row;
        for (int column = 0; column < columns; ++column) {
            if (column > 0) row += '|';
            row += statement->optional_text(column).value_or("NULL");
        }
        result.push_back(std::move(row));
    }
}

// SQL text as tokens: white space dropped, identifiers and keywords lower-cased and unquoted, string
// literals kept as written. Two declarations that differ only in spacing, case or quoting (SQLite
// quotes the names it rewrites when a table is renamed) give the same tokens.
inline std::vector<std::string> sql_tokens(std::string_view sql) {
    std::vector<std::string> tokens;
    auto lower = [](std::string_view text) {
        std::string result(text);
        std::ranges::transform(result, result.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return result;
    };
    std::size_t i = 0;
    while (i < sql.size()) {
        const unsigned char c = static_cast<unsigned char>(sql[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (c == '\'') {
            std::size_t end = i + 1;
            while (end < sql.size() && !(sql[end] == '\'' && (end + 1 >= sql.size() || sql[end + 1] != '\'')))
                end += sql[end] == '\'' ? 2 : 1;
            tokens.emplace_back(sql.substr(i, end + 1 - i));
            i = end + 1;
        } else if (c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : static_cast<char>(c);
            const std::size_t end = sql.find(close, i + 1);
            tokens.push_back(lower(sql.substr(i + 1, end - i - 1)));
            i = end == std::string_view::npos ? sql.size() : end + 1;
        } else if (std::isalnum(c) || c == '_') {
            std::size_t end = i;
            while (end < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[end])) || sql[end] == '_')) ++end;
            tokens.push_back(lower(sql.substr(i, end - i)));
            i = end;
        } else {
            tokens.emplace_back(1, static_cast<char>(c));
            ++i;
        }
    }
    return tokens;
}

// One line per table and index of the file, sorted. A table reads as its name and its column and
// constraint definitions in order; with `any_column_order_in` naming a table, that table's
// definitions are sorted, since an upgraded file may have added its columns in another order.
inline std::vector<std::string> schema_lines(Connection& connection, std::string_view any_column_order_in = "") {
    std::vector<std::string> lines;
    for (const std::string& entry :
         rows(connection, "SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name")) {
        const std::size_t first = entry.find('|');
        const std::size_t second = entry.find('|', first + 1);
        const std::string type = entry.substr(0, first);
        const std::string name = entry.substr(first + 1, second - first - 1);
        const std::vector<std::string> tokens = sql_tokens(std::string_view(entry).substr(second + 1));
        if (type != "table") {
            std::string line = type + " " + name + ":";
            for (const std::string& token : tokens) line += " " + token;
            lines.push_back(std::move(line));
            continue;
        }
        // Split the body between the outermost parentheses at its top-level commas.
        std::vector<std::string> definitions(1);
        int depth = 0;
        for (const std::string& token : tokens) {
            if (token == ")") --depth;
            if (depth >= 1 && !(depth == 1 && token == ",")) {
                definitions.back() += definitions.back().empty() ? token : " " + token;
            } else if (depth == 1) {
                definitions.emplace_back();
            }
            if (token == "(") ++depth;
        }
        if (name == any_column_order_in) std::ranges::sort(definitions);
        std::string line = "table " + name + "(";
        for (std::size_t index = 0; index < definitions.size(); ++index)
            line += (index > 0 ? ", " : "") + definitions[index];
        lines.push_back(line + ")");
    }
    return lines;
}

}  // namespace vellum_quills::library::migration_support
