#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellum_quills::updater {

// A semantic version (major.minor.patch, optional pre-release identifiers). Build metadata is
// accepted when parsing but dropped: it has no say in which release is newer.
struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> prerelease;
};

[[nodiscard]] std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// Precedence as semantic versioning orders releases: 1.0.0-alpha < 1.0.0-alpha.1 < 1.0.0-beta < 1.0.0.
[[nodiscard]] std::strong_ordering compare_versions(const SemanticVersion& left, const SemanticVersion& right);

// True only when `offered` is strictly newer than `running`; an unreadable version is never newer.
[[nodiscard]] bool is_newer_version(std::string_view offered, std::string_view running);

}  // namespace vellum_quills::updater
