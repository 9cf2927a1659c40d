#pragma once

// A fresh library file per test, changed through Library::apply and inspected with plain SQL, so
// the checks do not lean on the snapshot reader except where the answer itself is the point.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/change.h"
#include "library/library.h"
#include "library/sqlite.h"
#include "open_library_fixture.h"

namespace vellum_quills::library {

// A savePrompt change; a case sets any further field afterwards.
inline changes::SavePrompt saving(std::optional<std::int64_t> id, std::int64_t bank_id, std::string text,
                                  std::vector<std::string> tag_names = {},
                                  std::optional<std::int64_t> prompt_type_id = std::nullopt) {
    changes::SavePrompt save;
    save.id = id;
    save.bank_id = bank_id;
    save.prompt_type_id = prompt_type_id;
    save.text = std::move(text);
    save.tag_names = std::move(tag_names);
    return save;
}

// A block of mode "one" with new options of these texts.
inline Block block_of(std::string key, std::vector<std::string> texts, bool shared = false) {
    Block block;
    block.key = std::move(key);
    block.shared = shared;
    for (auto& option_text : texts) {
        BlockOption option;
        option.text = std::move(option_text);
        block.options.push_back(std::move(option));
    }
    return block;
}

class KindsFixture : public OpenLibraryFixture {
protected:
    Result<Changed> apply(Change change, bool follow = true) { return library().apply(std::move(change), follow); }

    // Applies a change that the test needs to succeed.
    Changed applied(Change change, bool follow = true) {
        auto changed = apply(std::move(change), follow);
        if (!changed) {
            ADD_FAILURE() << changed.error().debug_string();
            return {};
        }
        return std::move(*changed);
    }

    // Saves a new prompt in the seeded bank and answers its id.
    std::int64_t add_prompt(std::string text, std::vector<std::string> tag_names = {},
                            std::vector<Block> blocks = {}) {
        auto save = saving(std::nullopt, 1, std::move(text), std::move(tag_names));
        save.blocks = std::move(blocks);
        auto changed = applied(std::move(save));
        return changed.prompt_id.value_or(-1);
    }

    std::vector<std::int64_t> integers(std::string_view sql) {
        std::vector<std::int64_t> values;
        for (const auto& value : texts(sql)) values.push_back(std::stoll(value));
        return values;
    }

    // A refused change answers `message` and leaves the file exactly as it was.
    void expect_refused(Change change, std::string_view message, bool follow = true) {
        const std::string before = file_bytes();
        auto changed = apply(std::move(change), follow);
        ASSERT_FALSE(changed) << "the change was accepted";
        EXPECT_EQ(changed.error().to_string(), message) << changed.error().debug_string();
        EXPECT_FALSE(connection().in_transaction());
        EXPECT_TRUE(file_bytes() == before) << "the file changed";
    }

    static constexpr std::string_view missing_row = "This item no longer exists. Reload the library.";
    static constexpr std::string_view prompt_changed =
        "This prompt was changed elsewhere; cancel your edits to see the saved version.";
    static constexpr std::string_view block_changed =
        "This shared block was changed elsewhere; cancel your edits to see the saved version.";
    static constexpr std::string_view foreign_key_failed = "FOREIGN KEY constraint failed";
    static constexpr std::string_view long_ago = "2000-01-01T00:00:00.000Z";
};

}  // namespace vellum_quills::library
