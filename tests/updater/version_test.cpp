/*
 * Checks which texts are read as semantic versions and when an offered version counts as newer
 * than the running one. Each test runs a table through one function, so a further case needs only
 * a row. The comparison takes plain texts, and one that is no version gives false instead of an
 * error.
 */
#include "updater/version.h"

#include <gtest/gtest.h>

namespace vellum_quills::updater {
namespace {

TEST(UpdaterVersion, ReadsOnlySemanticVersions) {
    struct Row {
        const char* text;
        bool valid;
    };
    // Twenty nines exceed the largest unsigned 64-bit number, 18446744073709551615, and must be
    // refused, not wrapped round. Leading zeros are refused in numeric pre-release identifiers
    // too, and a leading space is not trimmed.
    const Row rows[] = {
        {"1.14.0", true},
        {"0.0.0", true},
        {"1.15.0-beta.2", true},
        {"1.15.0+build.7", true},
        {"1.15.0-rc.1+linux", true},
        {"10.200.3000", true},
        {"", false},
        {"1.15", false},
        {"1.15.0.1", false},
        {"v1.15.0", false},
        {"01.15.0", false},
        {"1.15.0-", false},
        {"1.15.0-beta..1", false},
        {"1.15.0-01", false},
        {"1.15.0+", false},
        {"1.15.0-beta_1", false},
        {" 1.15.0", false},
        {"1.-1.0", false},
        {"99999999999999999999.0.0", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(parse_semantic_version(row.text).has_value(), row.valid);
    }
}

TEST(UpdaterVersion, OffersOnlyStrictlyNewerReleases) {
    struct Row {
        const char* offered;
        const char* running;
        bool newer;
    };
    // Pre-release identifiers are compared from the left: beta against alpha.9 is settled by the
    // first, so the 9 does not count. beta.10 comes after beta.9 because 10 is compared with 9 as
    // a number; as text it would sort first.
    const Row rows[] = {
        {"1.15.0", "1.14.0", true},
        {"1.14.1", "1.14.0", true},
        {"2.0.0", "1.14.0", true},
        {"1.14.10", "1.14.9", true},  // numbers, not text
        {"1.14.0", "1.14.0", false},
        {"1.13.9", "1.14.0", false},
        {"1.14.0+rebuild", "1.14.0", false},  // build metadata does not make a release newer
        {"1.15.0-beta.1", "1.14.0", true},
        {"1.14.0-rc.1", "1.14.0", false},  // a pre-release comes before its release
        {"1.14.0", "1.14.0-rc.1", true},
        {"1.15.0-beta.2", "1.15.0-beta.1", true},
        {"1.15.0-beta.10", "1.15.0-beta.9", true},
        {"1.15.0-beta", "1.15.0-alpha.9", true},
        {"1.15.0-alpha.1", "1.15.0-alpha", true},  // more identifiers come later
        {"1.15.0-alpha", "1.15.0-1", true},        // text identifiers come after numbers
        {"not a version", "1.14.0", false},
        {"1.15.0", "garbage", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.offered) + " over " + row.running);
        EXPECT_EQ(is_newer_version(row.offered, row.running), row.newer);
    }
}

}  // namespace
}  // namespace vellum_quills::updater
