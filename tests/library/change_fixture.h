#pragma once

// A fresh library per test, arranged and inspected with plain SQL so the checks do not depend on the
// code under test, and a way to tell whether the file changed at all.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/change.h"
#include "library/library.h"
#include "library/sqlite.h"

namespace vellum_quills::library::change_test {

inline constexpr std::string_view missing_row_text = "This item no longer exists. Reload the library.";
inline constexpr std::string_view long_ago = "2000-01-01T00:00:00.000Z";

class ChangeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "vq-change-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        path_ = folder_ / "library.sqlite3";
        auto opened = Library::open(path_);
        ASSERT_TRUE(opened) << opened.error().debug_string();
        library_.emplace(std::move(*opened));
    }

    void TearDown() override {
        library_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    Library& library() { return *library_; }
    Connection& connection() { return library_->connection(); }
    const std::filesystem::path& path() const { return path_; }

    std::string file_bytes() const {
        std::ifstream file(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    // Runs `work` inside an IMMEDIATE transaction, as Library::apply would, and commits only when it
    // succeeded.
    Result<void> in_transaction(const std::function<Result<void>(Connection&)>& work) {
        VQ_TRY_ASSIGN(Transaction transaction, begin(connection(), TransactionKind::immediate));
        Result<void> result = work(connection());
        if (!result) {
            roll_back_if_open(connection());
            return result;
        }
        return commit(transaction);
    }

    void execute(std::string_view sql) {
        auto done = connection().execute(sql);
        ASSERT_TRUE(done) << sql << ": " << done.error().debug_string();
    }

    std::int64_t integer(std::string_view sql) {
        auto value = query_integer(connection(), sql);
        EXPECT_TRUE(value) << sql << ": " << value.error().debug_string();
        return value.value_or(-999);
    }

    // The first column of every row, NULL written as "NULL".
    std::vector<std::string> texts(std::string_view sql) {
        std::vector<std::string> values;
        auto statement = prepare(connection(), sql);
        EXPECT_TRUE(statement) << sql << ": " << statement.error().debug_string();
        if (!statement) return values;
        for (;;) {
            auto row = statement->step();
            EXPECT_TRUE(row) << sql << ": " << row.error().debug_string();
            if (!row || !*row) return values;
            values.emplace_back(statement->optional_text(0).value_or("NULL"));
        }
    }

    std::string text(std::string_view sql) {
        auto values = texts(sql);
        return values.empty() ? std::string("no row") : values.front();
    }

    // Inserts a prompt row directly and answers its id.
    std::int64_t add_prompt(std::string_view prompt_text, std::int64_t bank_id = 1) {
        auto inserted = run(connection(), "INSERT INTO prompts(bank_id,text) VALUES (?1,?2)", bank_id, prompt_text);
        EXPECT_TRUE(inserted) << inserted.error().debug_string();
        return connection().last_insert_rowid();
    }

    // Inserts a block with options directly; no owner makes it shared. Answers the block id.
    std::int64_t add_block(std::optional<std::int64_t> owner, std::string_view key, std::string_view mode,
                           const std::vector<std::string>& option_texts) {
        auto inserted = run(connection(), "INSERT INTO blocks(prompt_id,key,mode) VALUES (?1,?2,?3)", owner, key, mode);
        EXPECT_TRUE(inserted) << inserted.error().debug_string();
        const std::int64_t block_id = connection().last_insert_rowid();
        for (std::size_t position = 0; position < option_texts.size(); ++position) {
            auto option = run(connection(), "INSERT INTO block_options(block_id,position,text) VALUES (?1,?2,?3)",
                              block_id, static_cast<std::int64_t>(position), option_texts[position]);
            EXPECT_TRUE(option) << option.error().debug_string();
        }
        return block_id;
    }

    std::int64_t option_id(std::int64_t block_id, std::int64_t position) {
        auto id = query_integer(connection(), "SELECT id FROM block_options WHERE block_id=?1 AND position=?2",
                                block_id, position);
        EXPECT_TRUE(id) << id.error().debug_string();
        return id.value_or(-999);
    }

    void choose(std::int64_t prompt_id, std::int64_t option) {
        auto inserted = run(connection(), "INSERT INTO block_choices(prompt_id,option_id) VALUES (?1,?2)", prompt_id, option);
        ASSERT_TRUE(inserted) << inserted.error().debug_string();
    }

private:
    std::filesystem::path folder_;
    std::filesystem::path path_;
    std::optional<Library> library_;
};

// The error text of a failed result, or a note that it succeeded.
template <class T>
std::string error_text(const Result<T>& result) {
    return result ? std::string("(succeeded)") : result.error().to_string();
}

}  // namespace vellum_quills::library::change_test
