#pragma once

// A fresh library file in a temporary folder and the executable run over it as a user would.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "library/library.h"
#include "process.h"
#include "temporary_folder.h"

namespace vellum_quills::testing {

// A block with new, unnamed options of these texts.
inline library::Block block(std::string key, library::BlockMode mode, std::vector<std::string> texts,
                            bool shared = false) {
    library::Block made;
    made.key = std::move(key);
    made.mode = mode;
    made.shared = shared;
    for (std::string& text : texts) made.options.push_back({std::nullopt, "", std::move(text), false});
    return made;
}

// A savePrompt change for a new prompt.
inline library::changes::SavePrompt new_prompt(std::int64_t bank_id, std::string text, std::string name = "",
                                               std::vector<std::string> tag_names = {},
                                               std::vector<library::Block> blocks = {},
                                               std::optional<std::int64_t> prompt_type_id = std::nullopt,
                                               bool flagged = false) {
    library::changes::SavePrompt change;
    change.bank_id = bank_id;
    change.text = std::move(text);
    change.name = std::move(name);
    change.tag_names = std::move(tag_names);
    change.blocks = std::move(blocks);
    change.prompt_type_id = prompt_type_id;
    change.flagged = flagged;
    return change;
}

class CliFixture : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = temporary_.path();
        ASSERT_FALSE(folder_.empty()) << "no temporary folder";
        path_ = (folder_ / "library.sqlite3").string();
        auto opened = library::Library::open(path_);
        ASSERT_TRUE(opened.has_value()) << opened.error().debug_string();
    }

    // The executable with "cli" and `arguments`, nothing added.
    static ProcessResult cli(std::vector<std::string> arguments, const std::optional<std::string>& input = {}) {
        arguments.insert(arguments.begin(), "cli");
        return run_process(VQ_EXECUTABLE, arguments, input);
    }

    // The same with "--library" and the fixture's file in front.
    ProcessResult on_library(std::vector<std::string> arguments, const std::optional<std::string>& input = {}) const {
        arguments.insert(arguments.begin(), {"--library", path_});
        return cli(std::move(arguments), input);
    }

    // A run that must succeed: exactly one line on standard output, nothing on standard error.
    nlohmann::json answer(std::vector<std::string> arguments, const std::optional<std::string>& input = {}) const {
        ProcessResult result = on_library(std::move(arguments), input);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        if (result.out.empty() || result.out.back() != '\n' || result.out.find('\n') != result.out.size() - 1) {
            ADD_FAILURE() << "not one line: " << result.out;
            return nullptr;
        }
        return nlohmann::json::parse(result.out, nullptr, false);
    }

    // A run that must fail: the message after "error: ", nothing on standard output, status 1.
    static std::string failure(const ProcessResult& result) {
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        if (!result.err.starts_with("error: ") || !result.err.ends_with('\n')) {
            ADD_FAILURE() << "not an error line: " << result.err;
            return result.err;
        }
        return result.err.substr(7, result.err.size() - 8);
    }

    std::optional<library::Library> open() const {
        auto opened = library::Library::open(path_);
        if (!opened) {
            ADD_FAILURE() << opened.error().debug_string();
            return std::nullopt;
        }
        return std::move(*opened);
    }

    // Applies changes in-process, as another program would (the view does not follow).
    void apply(std::initializer_list<library::Change> changes) const {
        auto library = open();
        ASSERT_TRUE(library.has_value());
        for (const library::Change& change : changes) {
            auto changed = library->apply(change, false);
            ASSERT_TRUE(changed.has_value()) << changed.error().debug_string();
        }
    }

    TemporaryFolder temporary_;
    std::filesystem::path folder_;
    std::string path_;
};

}  // namespace vellum_quills::testing
