#pragma once

// Small helpers for tests that look at library files directly.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "library/sqlite.h"
#include "temporary_folder.h"

namespace vellum_quills::library::test_support {

using vellum_quills::testing::TemporaryFolder;

// The whole content of a file, or nothing when it cannot be read.
inline std::optional<std::string> file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A plain read-write connection to an existing file, for arranging and inspecting test files
// behind the store's back.
inline Connection raw_connection(const std::filesystem::path& path) {
    auto connection = Connection::open(path.string(), 0x2 /* read-write, no create */);
    EXPECT_TRUE(connection) << connection.error().debug_string();
    return connection ? std::move(*connection) : Connection();
}

// The first column of every row as text; NULL reads "NULL". Tests build row texts with json_array().
inline std::vector<std::string> query_texts(Connection& connection, const std::string& sql) {
    std::vector<std::string> rows;
    auto statement = prepare(connection, sql);
    EXPECT_TRUE(statement) << sql << ": " << statement.error().debug_string();
    if (!statement) return rows;
    for (;;) {
        auto has_row = statement->step();
        EXPECT_TRUE(has_row) << sql << ": " << has_row.error().debug_string();
        if (!has_row || !*has_row) return rows;
        rows.emplace_back(statement->optional_text(0).value_or("NULL"));
    }
}

inline std::int64_t query_number(Connection& connection, const std::string& sql) {
    auto value = query_integer(connection, sql);
    EXPECT_TRUE(value) << sql << ": " << value.error().debug_string();
    return value.value_or(-999);
}

}  // namespace vellum_quills::library::test_support
