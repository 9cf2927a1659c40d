#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellum_quills::composition {

// How a block fills its markers; the order is the order of the JSON names.
enum class BlockMode { one, many, fixed };

struct BlockOption {
    std::optional<std::int64_t> id;  // absent until the option is stored
    std::string name;
    std::string text;
    bool flagged = false;

    bool operator==(const BlockOption&) const = default;
};

struct Block {
    std::optional<std::int64_t> id;  // absent until the block is stored
    std::string key;
    BlockMode mode = BlockMode::one;
    bool shared = false;
    std::vector<BlockOption> options;

    bool operator==(const Block&) const = default;
};

}  // namespace vellum_quills::composition
