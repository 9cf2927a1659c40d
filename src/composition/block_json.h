#pragma once

// The JSON form of blocks, their options and modes.
//
// Written two ways: in field order, as part of the snapshot text the page receives, and as
// generic nlohmann::json values (keys sorted) for the command line's output. Read from a node of the
// json_reader tree (json_reader::read_text and read_json read whole documents with these readers). Unknown keys of a block or
// option are ignored, so the page may send a shared block with its `usedBy` list.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "composition/block.h"
#include "composition/json_reader.h"

namespace vellum_quills::composition {

// "one", "many", "fixed": the JSON names, also what the library file stores.
[[nodiscard]] std::string_view to_string(BlockMode mode);
[[nodiscard]] std::optional<BlockMode> parse_block_mode(std::string_view name);

// ---- Writing in field order ----

[[nodiscard]] nlohmann::ordered_json ordered_value(BlockMode mode);
[[nodiscard]] nlohmann::ordered_json ordered_value(const BlockOption& option);
[[nodiscard]] nlohmann::ordered_json ordered_value(const Block& block);

// Appends the compact text of a value in field order to `out`.
void write_json(std::string& out, BlockMode mode);
void write_json(std::string& out, const BlockOption& option);
void write_json(std::string& out, const Block& block);

// ---- Writing as generic values (keys sorted by their bytes) ----

[[nodiscard]] nlohmann::json block_mode_value(BlockMode mode);
[[nodiscard]] nlohmann::json block_option_value(const BlockOption& option);
[[nodiscard]] nlohmann::json block_value(const Block& block);

// ---- Reading from a node ----

[[nodiscard]] Result<BlockMode, json_reader::ReadError> read_block_mode(const json_reader::Value& value);
[[nodiscard]] Result<BlockOption, json_reader::ReadError> read_block_option(const json_reader::Value& value);
[[nodiscard]] Result<std::vector<BlockOption>, json_reader::ReadError> read_block_options(const json_reader::Value& value);
[[nodiscard]] Result<Block, json_reader::ReadError> read_block(const json_reader::Value& value);
[[nodiscard]] Result<std::vector<Block>, json_reader::ReadError> read_blocks(const json_reader::Value& value);

// A parsed value read as a list of blocks; errors are the message alone.
[[nodiscard]] Result<std::vector<Block>> blocks_from_json(const nlohmann::json& json);

}  // namespace vellum_quills::composition
