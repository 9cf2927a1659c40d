#pragma once

// A fresh library per test for the block store and the change frame, with direct row inserts to
// arrange it.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/change.h"
#include "library/library.h"
#include "library/sqlite.h"
#include "open_library_fixture.h"

namespace vellum_quills::library::change_test {

inline constexpr std::string_view missing_row_text = "This item no longer exists. Reload the library.";
inline constexpr std::string_view long_ago = "2000-01-01T00:00:00.000Z";

class ChangeFixture : public OpenLibraryFixture {
protected:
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
};

// The error text of a failed result, or a note that it succeeded.
template <class T>
std::string error_text(const Result<T>& result) {
    return result ? std::string("(succeeded)") : result.error().to_string();
}

}  // namespace vellum_quills::library::change_test
