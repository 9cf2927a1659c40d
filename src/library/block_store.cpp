// Blocks, options and choices. Keys are compared here with composition::same_key, never with the
// ASCII-only lower(trim(key)) of SQL: the unique index on blocks folds less than same_key does, so
// every clash the index could report is found first in code, with the user's sentence.

#include "library/block_store.h"

#include <algorithm>
#include <optional>
#include <string>

#include "composition/block_json.h"
#include "composition/compose.h"
#include "composition/text.h"
#include "library/apply_helpers.h"
#include "library/snapshot.h"

namespace vellum_quills::library {

namespace {

constexpr std::string_view invalid_key_sentence = "Block names need 1 to 40 characters without braces.";
constexpr std::string_view blank_option_sentence = "Enter some text for every block option.";
constexpr std::string_view fixed_count_sentence = "A fixed block has exactly one text.";


// What the key checks need of a stored block: its id, its owner (none when shared) and its key.
struct StoredBlock {
    std::int64_t id = 0;
    std::optional<std::int64_t> owner;
    std::string key;
};

// The shared blocks and, when `owner` is given, that prompt's own blocks: every block whose key a
// save can clash with. The IFNULL term is the key index's own expression, so the read looks up
// these few blocks instead of scanning every prompt's.
Result<std::vector<StoredBlock>> stored_blocks(Connection& connection, std::optional<std::int64_t> owner) {
    VQ_TRY_ASSIGN(Statement statement,
                  prepare(connection, "SELECT id,prompt_id,key FROM blocks WHERE IFNULL(prompt_id,0) IN (0,?1) "
                                      "AND (prompt_id IS NULL OR prompt_id=?1)"));
    VQ_TRY(statement.bind(1, owner));
    std::vector<StoredBlock> blocks;
    for (;;) {
        VQ_TRY_ASSIGN(bool has_row, statement.step());
        if (!has_row) return blocks;
        blocks.push_back({statement.integer(0), statement.optional_integer(1), std::string(statement.text(2))});
    }
}

const StoredBlock* find_stored(const std::vector<StoredBlock>& blocks, std::int64_t id) {
    auto found = std::find_if(blocks.begin(), blocks.end(), [&](const StoredBlock& block) { return block.id == id; });
    return found == blocks.end() ? nullptr : &*found;
}

bool has_same_key(const std::vector<std::string>& keys, std::string_view key) {
    return std::any_of(keys.begin(), keys.end(), [&](const std::string& other) { return composition::same_key(other, key); });
}

// The checks a block passes on its own, before anything about the library is looked at.
Result<void> check_block(const Block& block) {
    if (!composition::valid_key(block.key)) return fail(invalid_key_sentence);
    for (const BlockOption& option : block.options)
        if (composition::is_blank(option.text)) return fail(blank_option_sentence);
    if (block.mode == BlockMode::fixed && block.options.size() != 1) return fail(fixed_count_sentence);
    return {};
}

// The keys of the prompt's own blocks as stored, for the choices that same_key makes between an
// own block and a shared one.
Result<std::vector<std::string>> own_block_keys(Connection& connection, std::int64_t prompt_id) {
    VQ_TRY_ASSIGN(Statement statement, prepare(connection, "SELECT key FROM blocks WHERE prompt_id=?1"));
    VQ_TRY(statement.bind(1, prompt_id));
    std::vector<std::string> keys;
    for (;;) {
        VQ_TRY_ASSIGN(bool has_row, statement.step());
        if (!has_row) return keys;
        keys.emplace_back(statement.text(0));
    }
}

// Gives the prompts that use a shared block its new key, one prompt after another.
Result<void> rename_in_users(Connection& connection, std::string_view old_key, std::string_view new_key) {
    VQ_TRY_ASSIGN(std::vector<BlockUser> users, shared_users(connection, old_key));
    for (const BlockUser& user : users) {
        VQ_TRY_ASSIGN(std::vector<std::string> own_keys, own_block_keys(connection, user.prompt_id));
        // An own block of the old key serves the prompt's markers, so they are not this block's to
        // rename, even where the ASCII-only folding of the users query did not see that block.
        if (has_same_key(own_keys, old_key)) continue;
        if (has_same_key(own_keys, new_key))
            return fail("A prompt using this block has its own block with the new name.");
        VQ_TRY_ASSIGN(Statement read, prepare(connection, "SELECT text FROM prompts WHERE id=?1"));
        VQ_TRY(read.bind(1, user.prompt_id));
        VQ_TRY_ASSIGN(bool found, read.step());
        if (!found) return missing_row();
        std::string text = composition::rename_markers(read.text(0), old_key, new_key);
        VQ_TRY(run(connection,
                   "UPDATE prompts SET text=?1,updated_at=strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE id=?2", text,
                   user.prompt_id));
    }
    return {};
}

}  // namespace

Result<void> save_blocks(Connection& connection, std::int64_t prompt_id, std::string_view text,
                         const std::vector<Block>& blocks) {
    const std::vector<std::string> keys = composition::template_keys(text);

    // Every check of one block runs before any check of the next.
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        const Block& block = blocks[index];
        VQ_TRY(check_block(block));
        for (std::size_t earlier = 0; earlier < index; ++earlier) {
            if (composition::same_key(blocks[earlier].key, block.key)) return fail("Two blocks have the same name.");
            // Both would write the one stored row, and the second would undo the first.
            if (block.id && blocks[earlier].id == block.id) return fail("Two blocks have the same id.");
        }
        if (!has_same_key(keys, block.key)) return fail("Every block must appear as {{name}} in the prompt text.");
    }

    VQ_TRY_ASSIGN(const std::vector<StoredBlock> stored, stored_blocks(connection, prompt_id));
    for (const std::string& key : keys) {
        bool served = std::any_of(blocks.begin(), blocks.end(),
                                  [&](const Block& block) { return composition::same_key(block.key, key); }) ||
                      std::any_of(stored.begin(), stored.end(), [&](const StoredBlock& block) {
                          return !block.owner && composition::same_key(block.key, key);
                      });
        if (!served) return fail("Every {{name}} in the prompt text needs a block.");
    }

    for (const StoredBlock& old : stored) {
        if (old.owner != prompt_id) continue;
        bool kept = std::any_of(blocks.begin(), blocks.end(), [&](const Block& block) { return block.id == old.id; });
        if (!kept) VQ_TRY(run(connection, "DELETE FROM blocks WHERE id=?1", old.id));
    }

    for (const Block& block : blocks) {
        const std::string key(composition::trim(block.key));
        const std::optional<std::int64_t> owner = block.shared ? std::nullopt : std::optional(prompt_id);
        // Against the keys as stored before this save, blocks just deleted included: a key that
        // another block gives up in the same save is still taken, so the unique index never sees
        // two rows with one key, whatever the order of the list.
        for (const StoredBlock& other : stored) {
            if (block.id == other.id) continue;
            if (!composition::same_key(other.key, key)) continue;
            if (!other.owner || (owner && other.owner == owner))
                return fail("A shared block already has that name. Use it, or choose another name.");
        }
        std::int64_t block_id = 0;
        if (!block.id) {
            VQ_TRY(run(connection, "INSERT INTO blocks(prompt_id,key,mode) VALUES (?1,?2,?3)", owner, key,
                       composition::to_string(block.mode)));
            block_id = connection.last_insert_rowid();
        } else {
            const StoredBlock* old = find_stored(stored, *block.id);
            bool editable = old && (old->owner == prompt_id || (!old->owner && block.shared));
            if (!editable) return missing_row();
            VQ_TRY(run(connection, "UPDATE blocks SET prompt_id=?1,key=?2,mode=?3 WHERE id=?4", owner, key,
                       composition::to_string(block.mode), *block.id));
            block_id = *block.id;
        }
        VQ_TRY(save_options(connection, block_id, block.mode, block.options));
    }
    return {};
}

Result<void> save_options(Connection& connection, std::int64_t block_id, BlockMode mode,
                          const std::vector<BlockOption>& options) {
    std::vector<std::int64_t> stored;
    {
        VQ_TRY_ASSIGN(Statement statement, prepare(connection, "SELECT id FROM block_options WHERE block_id=?1"));
        VQ_TRY(statement.bind(1, block_id));
        for (;;) {
            VQ_TRY_ASSIGN(bool has_row, statement.step());
            if (!has_row) break;
            stored.push_back(statement.integer(0));
        }
    }
    auto is_stored = [&](std::int64_t id) { return std::find(stored.begin(), stored.end(), id) != stored.end(); };
    auto is_kept = [&](std::int64_t id) {
        return std::any_of(options.begin(), options.end(), [&](const BlockOption& option) { return option.id == id; });
    };
    // An id of another block's option is refused like an unknown one, before anything is written.
    for (const BlockOption& option : options)
        if (option.id && !is_stored(*option.id)) return missing_row();

    for (std::int64_t id : stored)
        if (!is_kept(id)) VQ_TRY(run(connection, "DELETE FROM block_options WHERE id=?1", id));
    // Out of the way of positions 0 to n-1, so renumbering never meets a position still in use.
    VQ_TRY(run(connection, "UPDATE block_options SET position=position+1000000 WHERE block_id=?1", block_id));
    for (std::size_t index = 0; index < options.size(); ++index) {
        const BlockOption& option = options[index];
        const auto position = static_cast<std::int64_t>(index);
        const std::string name(composition::trim(option.name));
        if (option.id) {
            VQ_TRY(run(connection, "UPDATE block_options SET position=?1,name=?2,text=?3,flagged=?4 WHERE id=?5",
                       position, name, option.text, option.flagged, *option.id));
        } else {
            VQ_TRY(run(connection,
                       "INSERT INTO block_options(block_id,position,name,text,flagged) VALUES (?1,?2,?3,?4,?5)",
                       block_id, position, name, option.text, option.flagged));
        }
    }

    switch (mode) {
        case BlockMode::one:
            // Each prompt keeps only its choice that now comes first in the block.
            return run(connection,
                       "DELETE FROM block_choices WHERE rowid IN ("
                       "SELECT c.rowid FROM block_choices c JOIN block_options o ON o.id=c.option_id "
                       "WHERE o.block_id=?1 AND o.position>("
                       "SELECT MIN(o2.position) FROM block_choices c2 JOIN block_options o2 ON o2.id=c2.option_id "
                       "WHERE o2.block_id=?1 AND c2.prompt_id=c.prompt_id))",
                       block_id);
        case BlockMode::many: return {};
        case BlockMode::fixed:
            return run(connection,
                       "DELETE FROM block_choices WHERE option_id IN (SELECT id FROM block_options WHERE block_id=?1)",
                       block_id);
    }
    return {};
}

Result<std::vector<BlockOption>> stored_options(Connection& connection, std::int64_t block_id) {
    VQ_TRY_ASSIGN(Statement statement,
                  prepare(connection, "SELECT id,name,text,flagged FROM block_options WHERE block_id=?1 ORDER BY position"));
    VQ_TRY(statement.bind(1, block_id));
    std::vector<BlockOption> options;
    for (;;) {
        VQ_TRY_ASSIGN(bool has_row, statement.step());
        if (!has_row) break;
        options.push_back(
            {statement.integer(0), std::string(statement.text(1)), std::string(statement.text(2)), statement.integer(3) != 0});
    }
    return options;
}

Result<void> check_shared_block_unchanged(Connection& connection, const Block& expected) {
    if (!expected.id) return missing_row();
    Block stored;
    {
        VQ_TRY_ASSIGN(Statement statement, prepare(connection, "SELECT key,mode FROM blocks WHERE id=?1 AND prompt_id IS NULL"));
        VQ_TRY(statement.bind(1, *expected.id));
        VQ_TRY_ASSIGN(bool found, statement.step());
        if (!found) return missing_row();
        stored.id = expected.id;
        stored.key = std::string(statement.text(0));
        stored.mode = composition::parse_block_mode(statement.text(1)).value_or(BlockMode::one);
    }
    VQ_TRY_ASSIGN(stored.options, stored_options(connection, *expected.id));
    // `shared` is the page's view of the record, not something stored to compare.
    stored.shared = expected.shared;
    if (stored != expected) return fail(block_changed_sentence);
    return {};
}

Result<std::int64_t> save_shared_block(Connection& connection, const Block& block) {
    VQ_TRY(check_block(block));
    const std::string key(composition::trim(block.key));
    VQ_TRY_ASSIGN(const std::vector<StoredBlock> stored, stored_blocks(connection, std::nullopt));
    for (const StoredBlock& other : stored)
        if (!other.owner && block.id != other.id && composition::same_key(other.key, key))
            return fail("A shared block already has that name.");

    if (!block.id) {
        VQ_TRY(run(connection, "INSERT INTO blocks(prompt_id,key,mode) VALUES (NULL,?1,?2)", key, composition::to_string(block.mode)));
        const std::int64_t id = connection.last_insert_rowid();
        VQ_TRY(save_options(connection, id, block.mode, block.options));
        return id;
    }

    const StoredBlock* old = find_stored(stored, *block.id);
    if (!old || old->owner) return missing_row();
    if (!composition::same_key(key, old->key)) VQ_TRY(rename_in_users(connection, old->key, key));
    VQ_TRY(run(connection, "UPDATE blocks SET key=?1,mode=?2 WHERE id=?3", key, composition::to_string(block.mode), *block.id));
    VQ_TRY(save_options(connection, *block.id, block.mode, block.options));
    return *block.id;
}

Result<void> set_choice(Connection& connection, std::int64_t prompt_id, std::int64_t option_id, bool chosen) {
    struct OptionBlock {
        std::int64_t id = 0;
        std::optional<std::int64_t> owner;
        std::string key;
        std::string mode;
    };
    std::optional<OptionBlock> block;
    {
        VQ_TRY_ASSIGN(Statement statement,
                      prepare(connection, "SELECT b.id,b.prompt_id,b.key,b.mode FROM block_options o "
                                          "JOIN blocks b ON b.id=o.block_id WHERE o.id=?1"));
        VQ_TRY(statement.bind(1, option_id));
        VQ_TRY_ASSIGN(bool found, statement.step());
        if (found)
            block = OptionBlock{statement.integer(0), statement.optional_integer(1), std::string(statement.text(2)),
                                std::string(statement.text(3))};
    }
    std::optional<std::string> text;
    {
        VQ_TRY_ASSIGN(Statement statement, prepare(connection, "SELECT text FROM prompts WHERE id=?1"));
        VQ_TRY(statement.bind(1, prompt_id));
        VQ_TRY_ASSIGN(bool found, statement.step());
        if (found) text = std::string(statement.text(0));
    }
    if (!block || !text) return missing_row();

    bool used = has_same_key(composition::template_keys(*text), block->key);
    if (used && block->owner) {
        used = block->owner == prompt_id;
    } else if (used) {
        // An own block of the same key hides the shared one, by the same rule that composes the prompt.
        VQ_TRY_ASSIGN(std::vector<std::string> own_keys, own_block_keys(connection, prompt_id));
        used = !has_same_key(own_keys, block->key);
    }
    if (!used) return fail("This prompt does not use that block.");
    if (block->mode == "fixed") return fail("A fixed block has nothing to choose.");

    if (!chosen) return run(connection, "DELETE FROM block_choices WHERE prompt_id=?1 AND option_id=?2", prompt_id, option_id);
    // Stored modes other than "many" read as "one", so they choose as "one" too.
    if (block->mode != "many")
        VQ_TRY(run(connection,
                   "DELETE FROM block_choices WHERE prompt_id=?1 AND option_id IN "
                   "(SELECT id FROM block_options WHERE block_id=?2)",
                   prompt_id, block->id));
    return run(connection, "INSERT OR IGNORE INTO block_choices(prompt_id,option_id) VALUES (?1,?2)", prompt_id,
               option_id);
}

}  // namespace vellum_quills::library
