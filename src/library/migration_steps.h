#pragma once

// The probed steps of the upgrade path. Each looks at the file first and then makes its change,
// records that the change is already there, does nothing, or refuses a half-made change. Each
// runs on the caller's open transaction and returns the first error.

#include <string_view>

#include "common/result.h"
#include "library/sqlite.h"

namespace vellum_quills::library {

// ---- Probes shared by the steps ---------------------------------------------------------------

[[nodiscard]] Result<bool> column_exists(Connection& connection, std::string_view table, std::string_view column);
[[nodiscard]] Result<bool> table_exists(Connection& connection, std::string_view table);
[[nodiscard]] Result<bool> step_recorded(Connection& connection, int step);

// Notes a step whose change the file already holds.
[[nodiscard]] Result<void> record_step(Connection& connection, int step);

// ---- Steps 8 to 17 ----------------------------------------------------------------------------

[[nodiscard]] Result<void> ensure_copy_order_schema(Connection& connection);          // 8
[[nodiscard]] Result<void> ensure_arrangement_schema(Connection& connection);         // 9
[[nodiscard]] Result<void> ensure_single_group_schema(Connection& connection);        // 10
[[nodiscard]] Result<void> ensure_alternatives_schema(Connection& connection);        // 11
[[nodiscard]] Result<void> ensure_attachment_schema(Connection& connection);          // 12
[[nodiscard]] Result<void> ensure_prompt_type_schema(Connection& connection);         // 13
[[nodiscard]] Result<void> ensure_interface_scale_schema(Connection& connection);     // 14
[[nodiscard]] Result<void> ensure_interface_scale_range(Connection& connection);      // 15
[[nodiscard]] Result<void> ensure_alternative_names_schema(Connection& connection);   // 16
[[nodiscard]] Result<void> ensure_confidence_schema(Connection& connection);          // 17

// ---- Steps 20 to 25 ---------------------------------------------------------------------------

[[nodiscard]] Result<void> ensure_tag_schema(Connection& connection);                     // 20
[[nodiscard]] Result<void> ensure_view_mode_schema(Connection& connection);               // 21
[[nodiscard]] Result<void> ensure_alternative_confidence_schema(Connection& connection);  // 22
[[nodiscard]] Result<void> ensure_three_level_confidence(Connection& connection);         // 23
[[nodiscard]] Result<void> ensure_compact_hover_schema(Connection& connection);           // 24
[[nodiscard]] Result<void> ensure_flag_schema(Connection& connection);                    // 25

}  // namespace vellum_quills::library
