// Saves and deletes from the page's prompt editor name the records as the editor opened them. The
// checks run inside the change's own write transaction, so whatever another writer stored after the
// editor opened is never overwritten or deleted, however close before the change it lands.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "library/kinds_fixture.h"

namespace vellum_quills::library {
namespace {

class PromptExpectations : public KindsFixture {
protected:
    // The prompt as the page's editor opens it: read from the page's snapshot, tags by name.
    ExpectedPrompt opened(std::int64_t id) {
        auto read = library().read();
        EXPECT_TRUE(read) << read.error().debug_string();
        if (!read) return {};
        const auto prompt = std::ranges::find(read->prompts, id, &Prompt::id);
        EXPECT_NE(prompt, read->prompts.end());
        if (prompt == read->prompts.end()) return {};
        ExpectedPrompt expected{prompt->id,   prompt->created_at, prompt->updated_at, prompt->bank_id,
                                prompt->prompt_type_id, prompt->flagged, prompt->name, prompt->text, {}, prompt->blocks};
        for (std::int64_t tag : prompt->tag_ids) {
            const auto found = std::ranges::find(read->tags, tag, &Tag::id);
            if (found != read->tags.end()) expected.tag_names.push_back(found->name);
        }
        return expected;
    }

    // The shared block of that key as the snapshot shows it.
    Block shared_block(std::string_view key) {
        auto read = library().read();
        EXPECT_TRUE(read);
        for (const LibraryBlock& each : read->shared_blocks)
            if (each.block.key == key) return each.block;
        ADD_FAILURE() << "no shared block " << key;
        return {};
    }

    changes::SavePrompt save_from_editor(const ExpectedPrompt& expected, std::string text) {
        auto save = saving(expected.id, expected.bank_id, std::move(text), expected.tag_names, expected.prompt_type_id);
        save.blocks = expected.blocks;
        save.expected_prompt = expected;
        return save;
    }

    changes::DeletePrompts delete_from_editor(const ExpectedPrompt& expected) {
        return changes::DeletePrompts{{expected.id}, std::vector<ExpectedPrompt>{expected}};
    }

    // Another writer (the command line) saving the prompt with one thing altered.
    void rewrite(std::int64_t id, const std::function<void(changes::SavePrompt&)>& alter) {
        const ExpectedPrompt now = opened(id);
        auto save = saving(id, now.bank_id, now.text, now.tag_names, now.prompt_type_id);
        save.name = now.name;
        save.flagged = now.flagged;
        save.blocks = now.blocks;
        alter(save);
        applied(save, false);
    }
};

TEST_F(PromptExpectations, RefusesWhatAnotherWriterStoredAfterTheEditorOpened) {
    const Block tone = block_of("tone", {"warm", "cool"});
    struct Row {
        const char* name;
        std::function<void(std::int64_t)> elsewhere;
        std::string_view message;
    };
    const Row rows[] = {
        {"text", [this](std::int64_t id) { rewrite(id, [](auto& s) { s.text = "Rewritten {{tone}}"; }); }, prompt_changed},
        {"name", [this](std::int64_t id) { rewrite(id, [](auto& s) { s.name = "Renamed"; }); }, prompt_changed},
        {"flag", [this](std::int64_t id) { rewrite(id, [](auto& s) { s.flagged = true; }); }, prompt_changed},
        {"own option text", [this](std::int64_t id) {
             rewrite(id, [](auto& s) { s.blocks[0].options[1].text = "cool (agent)"; });
         }, prompt_changed},
        {"own option added without ids", [this](std::int64_t id) {
             rewrite(id, [](auto& s) { s.blocks[0].options = block_of("tone", {"warm", "cool", "hot"}).options; });
         }, prompt_changed},
        {"tag renamed, which leaves updated_at alone", [this](std::int64_t) {
             applied(changes::RenameTag{integer("SELECT id FROM tags WHERE name='draft'"), "final"}, false);
         }, prompt_changed},
        {"tag deleted", [this](std::int64_t) {
             applied(changes::DeleteTag{integer("SELECT id FROM tags WHERE name='draft'")}, false);
         }, prompt_changed},
        {"moved", [this](std::int64_t id) {
             applied(changes::CreateBank{"Other"}, false);
             applied(changes::MovePrompts{{id}, integer("SELECT id FROM banks WHERE name='Other'")}, false);
         }, prompt_changed},
        {"deleted", [this](std::int64_t id) { applied(changes::DeletePrompts{{id}}, false); }, missing_row},
        {"deleted and replaced under the same id", [this](std::int64_t id) {
             applied(changes::DeletePrompts{{id}}, false);
             // SQLite hands the highest id out again.
             ASSERT_EQ(add_prompt("Someone else's {{tone}}", {"draft"}, {block_of("tone", {"warm", "cool"})}), id);
         }, prompt_changed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        execute("DELETE FROM prompts");
        add_prompt("Bystander", {"draft"});
        const std::int64_t id = add_prompt("Victim {{tone}}", {"draft"}, {tone});
        const ExpectedPrompt editor = opened(id);
        ASSERT_NO_FATAL_FAILURE(row.elsewhere(id));
        expect_refused(save_from_editor(editor, "From the editor {{tone}}"), row.message);
        // A deleted prompt gets the Manage list's own sentence, as before.
        expect_refused(delete_from_editor(editor),
                       row.message == missing_row ? "A selected prompt no longer exists. Reload the library." : row.message);
    }

    // A blank text is still judged before what another writer stored.
    execute("DELETE FROM prompts");
    ExpectedPrompt stale = opened(add_prompt("Hello"));
    stale.updated_at = "2000-01-01T00:00:00.000Z";
    expect_refused(save_from_editor(stale, " "), "Enter some prompt text before saving.");
}

TEST_F(PromptExpectations, GoesThroughOverTheVersionItOpened) {
    const std::int64_t id = add_prompt("Hello {{tone}}", {"draft"}, {block_of("tone", {"warm"})});
    // A copy and a choice are not edits of the prompt: they leave what the editor compares alone.
    applied(changes::RecordCopy{id});
    ExpectedPrompt editor = opened(id);
    auto save = save_from_editor(editor, "From the editor {{tone}}");
    EXPECT_EQ(applied(save).prompt_id, id);
    EXPECT_EQ(text("SELECT text FROM prompts"), "From the editor {{tone}}");

    // Without an expectation (the command line), a save and a delete go through whatever is stored.
    applied(saving(id, 1, "From the command line", {"draft"}), false);
    EXPECT_EQ(text("SELECT text FROM prompts"), "From the command line");
    editor = opened(id);
    applied(delete_from_editor(editor));
    EXPECT_EQ(integer("SELECT COUNT(*) FROM prompts"), 0);
}

TEST_F(PromptExpectations, RefusesASharedBlockChangedSinceTheEditorTookIt) {
    const std::int64_t alpha = add_prompt("Alpha {{tone}}", {}, {block_of("tone", {"warm words", "cool words"}, true)});
    const std::int64_t beta = add_prompt("Beta {{tone}}");
    const Block taken = shared_block("tone");
    const ExpectedPrompt editor = opened(alpha);

    // The editor changes Warm; meanwhile the agent saves Beta with tone's Cool changed and Hot added.
    Block agent = taken;
    agent.options[1].text = "cool words (agent)";
    agent.options.push_back(BlockOption{std::nullopt, "Hot", "hot words", false});
    auto from_agent = saving(beta, 1, "Beta {{tone}}");
    from_agent.blocks = {agent};
    applied(from_agent, false);

    Block mine = taken;
    mine.options[0].text = "warm words (panel)";
    auto save = save_from_editor(editor, "Alpha {{tone}}");
    save.blocks = {mine};
    save.expected_shared_blocks = std::vector<Block>{taken};
    expect_refused(save, block_changed);

    // Taken from the stored version, the same edit goes through.
    mine = shared_block("tone");
    mine.options[0].text = "warm words (panel)";
    save.blocks = {mine};
    save.expected_shared_blocks = std::vector<Block>{shared_block("tone")};
    applied(save);
    EXPECT_EQ(texts("SELECT text FROM block_options ORDER BY position"),
              (std::vector<std::string>{"warm words (panel)", "cool words (agent)", "hot words"}));
}

}  // namespace
}  // namespace vellum_quills::library
