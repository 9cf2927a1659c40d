/*
 * Guards a save or delete by rebuilding the stored prompt from its row, tag links and own blocks,
 * then comparing it with the copy the editor opened. The row is read first, since a missing one
 * ends the check before tags or blocks are queried. Both sides are then sorted the same way, so
 * that the order of tags and blocks does not count as a change.
 */
#include "library/prompt_expectations.h"

#include <algorithm>
#include <string>
#include <vector>

#include "composition/block_json.h"
#include "library/apply_helpers.h"
#include "library/block_store.h"

namespace vellum_quills::library {

namespace {

// The prompt's own row, as the snapshot reads it (stamps as text, whatever their storage).
Result<std::optional<ExpectedPrompt>> stored_fields(Connection& connection, std::int64_t id) {
    VQ_TRY_ASSIGN(Statement statement,
                  prepare(connection, "SELECT created_at,updated_at,bank_id,prompt_type_id,flagged,name,text "
                                      "FROM prompts WHERE id=?1"));
    VQ_TRY(statement.bind(1, id));
    VQ_TRY_ASSIGN(bool found, statement.step());
    // An empty optional means no such row, which the caller tells apart from a database error.
    if (!found) return std::optional<ExpectedPrompt>();
    ExpectedPrompt stored;
    stored.id = id;
    stored.created_at = statement.text(0);
    stored.updated_at = statement.text(1);
    stored.bank_id = statement.integer(2);
    stored.prompt_type_id = statement.optional_integer(3);
    stored.flagged = statement.integer(4) != 0;
    stored.name = statement.text(5);
    stored.text = statement.text(6);
    return std::optional<ExpectedPrompt>(std::move(stored));
}

// No ORDER BY is needed, as sort_for_comparison orders the names later. The inner join yields
// nothing for a link without a tag row.
Result<std::vector<std::string>> stored_tag_names(Connection& connection, std::int64_t id) {
    VQ_TRY_ASSIGN(Statement statement,
                  prepare(connection, "SELECT t.name FROM prompt_tags pt JOIN tags t ON t.id=pt.tag_id WHERE pt.prompt_id=?1"));
    VQ_TRY(statement.bind(1, id));
    std::vector<std::string> names;
    for (;;) {
        VQ_TRY_ASSIGN(bool has_row, statement.step());
        if (!has_row) break;
        names.emplace_back(statement.text(0));
    }
    return names;
}

Result<std::vector<Block>> stored_own_blocks(Connection& connection, std::int64_t id) {
    std::vector<Block> blocks;
    {
        // Selects by the owner column, so a block with another owner or none stays out. The
        // enclosing braces end this statement's life before stored_options runs.
        VQ_TRY_ASSIGN(Statement statement, prepare(connection, "SELECT id,key,mode FROM blocks WHERE prompt_id=?1"));
        VQ_TRY(statement.bind(1, id));
        for (;;) {
            VQ_TRY_ASSIGN(bool has_row, statement.step());
            if (!has_row) break;
            Block& block = blocks.emplace_back();
            block.id = statement.integer(0);
            block.key = statement.text(1);
            // A stored mode that does not parse is read as `one` instead of raising an error.
            block.mode = composition::parse_block_mode(statement.text(2)).value_or(BlockMode::one);
        }
    }
    for (Block& block : blocks) {
        VQ_TRY_ASSIGN(block.options, stored_options(connection, *block.id));
    }
    return blocks;
}

// The page lists tags and blocks in its own order; what counts is which ones there are.
void sort_for_comparison(ExpectedPrompt& prompt) {
    std::ranges::sort(prompt.tag_names);
    // `shared` is the page's view of a record, not something stored to compare.
    for (Block& block : prompt.blocks) block.shared = false;
    // Block ids are optional, and an empty one sorts before any number. Options are not sorted
    // here, so their order is left as it was.
    std::ranges::sort(prompt.blocks, {}, [](const Block& block) { return block.id; });
}

}  // namespace

Result<void> check_prompt_unchanged(Connection& connection, const ExpectedPrompt& expected) {
    VQ_TRY_ASSIGN(std::optional<ExpectedPrompt> stored, stored_fields(connection, expected.id));
    if (!stored) return missing_row();
    VQ_TRY_ASSIGN(stored->tag_names, stored_tag_names(connection, expected.id));
    VQ_TRY_ASSIGN(stored->blocks, stored_own_blocks(connection, expected.id));
    // Sorts a copy, because the caller's record is const.
    ExpectedPrompt opened = expected;
    sort_for_comparison(opened);
    sort_for_comparison(*stored);
    if (*stored != opened) return fail(prompt_changed_sentence);
    return {};
}

}  // namespace vellum_quills::library
