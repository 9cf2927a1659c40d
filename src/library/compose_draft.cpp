// The editor's preview of an unsaved prompt.

#include "composition/compose.h"
#include "library/library.h"

namespace vellum_quills::library {

namespace {

// The shared blocks with their options, read by one statement. There is no transaction around this
// read, and another connection may commit at any moment: a single statement sees one committed
// state, so an option can never be paired with a block of another moment. The IFNULL term is the
// key index's own expression, which lets the read skip the prompts' blocks instead of scanning them.
Result<std::vector<Block>> shared_blocks_now(Connection& connection) {
    VQ_TRY_ASSIGN(Statement statement,
                  prepare(connection, "SELECT b.id,b.key,b.mode,o.id,o.name,o.text,o.flagged FROM blocks b "
                                      "LEFT JOIN block_options o ON o.block_id=b.id "
                                      "WHERE IFNULL(b.prompt_id,0)=0 AND b.prompt_id IS NULL "
                                      "ORDER BY lower(b.key),b.id,o.position"));
    std::vector<Block> blocks;
    for (;;) {
        VQ_TRY_ASSIGN(bool has_row, statement.step());
        if (!has_row) return blocks;
        const std::int64_t id = statement.integer(0);
        if (blocks.empty() || blocks.back().id != id) {
            const std::string_view mode = statement.text(2);
            blocks.push_back(Block{
                .id = id,
                .key = std::string(statement.text(1)),
                .mode = mode == "many" ? BlockMode::many : mode == "fixed" ? BlockMode::fixed : BlockMode::one,
                .shared = true,
                .options = {},
            });
        }
        if (statement.is_null(3)) continue;  // a block without options
        blocks.back().options.push_back(BlockOption{
            .id = statement.integer(3),
            .name = std::string(statement.text(4)),
            .text = std::string(statement.text(5)),
            .flagged = statement.integer(6) != 0,
        });
    }
}

}  // namespace

Result<std::string> Library::compose_draft(const std::string& text, const std::vector<Block>& blocks,
                                           const std::vector<std::int64_t>& chosen) {
    VQ_TRY_ASSIGN(std::vector<Block> shared, shared_blocks_now(connection_));
    return composition::compose(text, blocks, shared, chosen);
}

}  // namespace vellum_quills::library
