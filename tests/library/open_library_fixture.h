#pragma once

// A fresh library file per test, in a folder of its own, with plain SQL to arrange and inspect it
// behind the store's back, so checks do not lean on the code under test.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/library.h"
#include "library/sqlite.h"
#include "library_file_support.h"

namespace vellum_quills::library {

class OpenLibraryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.path().empty()) << "no temporary folder";
        path_ = folder_ / "library.sqlite3";
        auto opened = Library::open(path_);
        ASSERT_TRUE(opened) << opened.error().debug_string();
        library_.emplace(std::move(*opened));
    }

    // The connection closes before the folder goes.
    void TearDown() override { library_.reset(); }

    Library& library() { return *library_; }
    Connection& connection() { return library_->connection(); }
    const std::filesystem::path& path() const { return path_; }

    // The file as it stands, to tell whether a change touched it at all.
    std::string file_bytes() const { return test_support::file_bytes(path_).value_or(""); }

    void execute(std::string_view sql) {
        auto done = connection().execute(sql);
        ASSERT_TRUE(done) << sql << ": " << done.error().debug_string();
    }

    std::int64_t integer(std::string_view sql) { return test_support::query_number(connection(), std::string(sql)); }

    // The first column of every row, NULL written as "NULL".
    std::vector<std::string> texts(std::string_view sql) {
        return test_support::query_texts(connection(), std::string(sql));
    }

    std::string text(std::string_view sql) {
        auto values = texts(sql);
        return values.empty() ? std::string("no row") : values.front();
    }

private:
    test_support::TemporaryFolder folder_;
    std::filesystem::path path_;
    std::optional<Library> library_;
};

}  // namespace vellum_quills::library
