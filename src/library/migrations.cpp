#include "library/migrations.h"

#include <span>
#include <string_view>

#include "library/migration_batches.h"
#include "library/migration_steps.h"
#include "library/schema.h"

namespace vellum_quills::library {

namespace {

// One rung of the ladder: the version or step it records and what it changes.
struct Rung {
    int number;
    std::string_view change;
    Result<void> (*run)(Connection&);
};

// The middle chain, from a file at version 7 or 8 up to version 19. Step 16 follows step 11
// because it names the variations that step 11 introduces.
constexpr Rung middle_chain[] = {
    {8, "copy order: last copy time and sort order", ensure_copy_order_schema},
    {9, "arrangement: tier, placement, usage count, grouping and order", ensure_arrangement_schema},
    {10, "a single grouping", ensure_single_group_schema},
    {11, "variations", ensure_alternatives_schema},
    {16, "variation names", ensure_alternative_names_schema},
    {12, "prefix and suffix attachments", ensure_attachment_schema},
    {13, "fixed prompt types replace tags and tools", ensure_prompt_type_schema},
    {14, "interface size", ensure_interface_scale_schema},
    {15, "interface size from 80 to 120", ensure_interface_scale_range},
    {17, "confidence replaces tier", ensure_confidence_schema},
    {18, "prompt types become a table", run_batch_18},
    {19, "the type filter becomes a table", run_batch_19},
};

// A file written at version 13 may predate variation names, so step 16 comes after step 15 here.
constexpr Rung from_version_13[] = {
    {14, "interface size", ensure_interface_scale_schema},
    {15, "interface size from 80 to 120", ensure_interface_scale_range},
    {16, "variation names", ensure_alternative_names_schema},
    {17, "confidence replaces tier", ensure_confidence_schema},
    {18, "prompt types become a table", run_batch_18},
    {19, "the type filter becomes a table", run_batch_19},
};

// The closing steps, for files below version 25. Step 21 runs before step 20.
constexpr Rung closing_steps[] = {
    {21, "view mode", ensure_view_mode_schema},
    {20, "tags, empty", ensure_tag_schema},
    {22, "confidence of variations", ensure_alternative_confidence_schema},
    {23, "three confidence levels", ensure_three_level_confidence},
    {24, "compact icon", ensure_compact_hover_schema},
    {25, "the flag replaces confidence", ensure_flag_schema},
};

// The closing batches: each runs when the file is at the version just before it.
constexpr Rung closing_batches[] = {
    {26, "notes, attachments and grouping by placement go", run_batch_26},
    {27, "the compact icon goes", run_batch_27},
    {28, "variations become a \"variant\" block", run_batch_28},
};

Result<void> climb(Connection& connection, std::span<const Rung> rungs) {
    for (const Rung& rung : rungs) VQ_TRY(rung.run(connection));
    return {};
}

Result<std::int64_t> user_version(Connection& connection) {
    return query_integer(connection, "PRAGMA user_version");
}

// Versions 1 to 6 were written by fixed batches alone; each brings the layout one version on.
Result<void> reach_version_7(Connection& connection, std::int64_t version) {
    if (version == 1) VQ_TRY(run_batch_2(connection));
    if (version <= 2) VQ_TRY(run_batch_3(connection));
    if (version <= 3) VQ_TRY(run_batch_4(connection));
    if (version == 5) VQ_TRY(run_batch_6(connection));
    if (version <= 6) VQ_TRY(run_tools_batch(connection));
    return {};
}

}  // namespace

Result<void> run_migration_ladder(Connection& connection, std::int64_t version) {
    // Read as unsigned, every negative version counts as above the newest one.
    if (static_cast<std::uint64_t>(version) > 28) return fail(newer_app_sentence);
    switch (version) {
        case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8:
            VQ_TRY(reach_version_7(connection, version));
            VQ_TRY(climb(connection, middle_chain));
            break;
        case 13:
            VQ_TRY(climb(connection, from_version_13));
            break;
        case 17:
            VQ_TRY(run_batch_18(connection));
            VQ_TRY(run_batch_19(connection));
            break;
        case 18:
            VQ_TRY(run_batch_19(connection));
            break;
        case 19: case 25: case 26: case 27: case 28:
            break;
        default:
            // No release wrote these versions; a file that claims one is not ours to change.
            return fail(newer_app_sentence);
    }
    return run_closing_chain(connection);
}

Result<void> run_closing_chain(Connection& connection) {
    VQ_TRY_ASSIGN(std::int64_t version, user_version(connection));
    if (version < 25) VQ_TRY(climb(connection, closing_steps));
    // The version is read afresh before each batch: the one before may have failed to move it.
    for (const Rung& batch : closing_batches) {
        VQ_TRY_ASSIGN(std::int64_t current, user_version(connection));
        if (current == batch.number - 1) VQ_TRY(batch.run(connection));
    }
    return {};
}

}  // namespace vellum_quills::library
