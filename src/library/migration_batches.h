#pragma once

// The fixed SQL texts of the upgrade path: the batches that carry a file from one version to the
// next without looking at it first. Each runs on the caller's open transaction.

#include <string_view>

#include "common/result.h"
#include "library/sqlite.h"

namespace vellum_quills::library {

// `tags` and `prompt_tags` (with its index) as the current layout declares them.
extern const std::string_view create_tag_tables;

[[nodiscard]] Result<void> run_batch_2(Connection& connection);   // groups become tags
[[nodiscard]] Result<void> run_batch_3(Connection& connection);   // colour theme
[[nodiscard]] Result<void> run_batch_4(Connection& connection);   // a prompt's name may be empty
[[nodiscard]] Result<void> run_batch_6(Connection& connection);   // the update-check switch goes
[[nodiscard]] Result<void> run_tools_batch(Connection& connection);  // version 7: tools
[[nodiscard]] Result<void> run_batch_18(Connection& connection);  // prompt types become a table
[[nodiscard]] Result<void> run_batch_19(Connection& connection);  // the type filter becomes a table
[[nodiscard]] Result<void> run_batch_26(Connection& connection);  // notes and attachments go
[[nodiscard]] Result<void> run_batch_27(Connection& connection);  // the compact icon goes
[[nodiscard]] Result<void> run_batch_28(Connection& connection);  // variations become blocks

}  // namespace vellum_quills::library
