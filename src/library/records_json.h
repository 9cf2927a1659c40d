#pragma once

// The JSON form of the library records and the preference enumerations.
//
// Snapshot and Changed go to the page as compact text with every record's keys in field order;
// the command line gets the shared blocks as generic values. The enumerations are read from
// the fields of a change and, by the same names, from the preference columns of the file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "composition/json_reader.h"
#include "library/records.h"

namespace vellum_quills::library {

// ---- Enumeration names: the JSON names, also the texts stored in the preferences row ----

[[nodiscard]] std::string_view to_string(Theme theme);
[[nodiscard]] std::string_view to_string(ViewMode view_mode);
[[nodiscard]] std::string_view to_string(SortOrder order);
[[nodiscard]] std::string_view to_string(GroupField field);

[[nodiscard]] std::optional<Theme> parse_theme(std::string_view name);
[[nodiscard]] std::optional<ViewMode> parse_view_mode(std::string_view name);
[[nodiscard]] std::optional<SortOrder> parse_sort_order(std::string_view name);
[[nodiscard]] std::optional<GroupField> parse_group_field(std::string_view name);

// ---- Reading an enumeration from the value of a field ----

[[nodiscard]] Result<Theme, composition::json_reader::ReadError> read_theme(const composition::json_reader::Value& value);
[[nodiscard]] Result<ViewMode, composition::json_reader::ReadError> read_view_mode(
    const composition::json_reader::Value& value);
[[nodiscard]] Result<SortOrder, composition::json_reader::ReadError> read_sort_order(
    const composition::json_reader::Value& value);
// Null is refused here; a field that may be absent reads null itself.
[[nodiscard]] Result<GroupField, composition::json_reader::ReadError> read_group_field(
    const composition::json_reader::Value& value);

// ---- Writing ----

// Compact JSON text, keys in field order.
[[nodiscard]] std::string write_snapshot(const Snapshot& snapshot);
[[nodiscard]] std::string write_changed(const Changed& changed);

// The answer that carries a snapshot to the page (docs/bridge.md): `{"version":V,"library":SNAPSHOT}`,
// or, given the snapshot the page holds as version `base`, `{"version":V,"base":B,"patch":PATCH}` with
// only what differs from it. Changed's answer has "promptId" last.
struct Delivery {
    std::uint64_t version = 0;
    const Snapshot* held = nullptr;  // null: the whole snapshot
    std::uint64_t base = 0;
};
[[nodiscard]] std::string write_snapshot_delivery(const Snapshot& snapshot, const Delivery& delivery);
// The same, for a load that watched a prompt the view leaves out (Library::read_watching):
// "watched" last, with the prompt as stored, or null when it is gone.
[[nodiscard]] std::string write_snapshot_delivery(const Snapshot& snapshot, const Delivery& delivery,
                                                  const std::optional<Prompt>& watched);
[[nodiscard]] std::string write_changed_delivery(const Changed& changed, const Delivery& delivery);

// Generic values (keys sorted by their bytes) for the command line.
[[nodiscard]] nlohmann::json library_block_value(const LibraryBlock& block);
[[nodiscard]] nlohmann::json library_blocks_value(const std::vector<LibraryBlock>& blocks);

}  // namespace vellum_quills::library
