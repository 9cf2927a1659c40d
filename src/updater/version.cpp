/*
 * Decides whether one version text is strictly newer than another. Both texts are parsed first,
 * and malformed input comes back as nullopt instead of a guess. Comparison then works on the
 * parsed values and relies on the parser's checks, so the two halves must change together. The
 * helpers keep no state and work on views into the caller's text; only the pre-release identifiers
 * are copied into the result.
 */
#include "updater/version.h"

#include <algorithm>
#include <charconv>

namespace vellum_quills::updater {
namespace {

bool is_digits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// Numbers carry no leading zero, so "01" cannot pass for "1".
std::optional<std::uint64_t> parse_number(std::string_view text) {
    // "0" passes, while "" and "00" are refused.
    if (!is_digits(text) || (text.size() > 1 && text.front() == '0')) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A value past 64 bits, such as 18446744073709551616, makes from_chars report an error and is
    // refused, not wrapped.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Keeps empty parts and returns at least one: "1..2" gives "1", "" and "2", and "" gives a single
// "". The checks in the caller refuse those empty parts.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto position = text.find(separator);
        parts.push_back(text.substr(0, position));
        if (position == std::string_view::npos) return parts;
        text.remove_prefix(position + 1);
    }
}

std::strong_ordering compare_identifiers(const std::string& left, const std::string& right) {
    bool left_numeric = is_digits(left);
    bool right_numeric = is_digits(right);
    if (left_numeric && right_numeric) {
        // Parsing guaranteed no leading zeros, so a longer number is a larger one.
        if (left.size() != right.size()) return left.size() <=> right.size();
        // At equal length, digit strings sort as text just as they do as numbers.
        return left.compare(right) <=> 0;
    }
    // A numeric identifier ranks below one with letters or a hyphen, so 1.0.0-2 comes before
    // 1.0.0-alpha.
    if (left_numeric != right_numeric) return left_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return left.compare(right) <=> 0;
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
    // Build metadata is cut off before the hyphen is looked for, because it may hold one itself:
    // "1.0.0+a-b" has no pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        for (auto part : split(text.substr(plus + 1), '.')) {
            if (!is_identifier(part)) return std::nullopt;
        }
        text = text.substr(0, plus);
    }
    std::string_view prerelease;
    bool has_prerelease = false;
    // Only the first hyphen separates: "1.0.0-x-y.2" has the identifiers "x-y" and "2".
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        prerelease = text.substr(dash + 1);
        has_prerelease = true;
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    auto major = parse_number(core[0]);
    auto minor = parse_number(core[1]);
    auto patch = parse_number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    SemanticVersion version{*major, *minor, *patch, {}};
    // The flag tells "1.0.0-" from "1.0.0": the former splits into one empty identifier and is
    // refused.
    if (has_prerelease) {
        for (auto part : split(prerelease, '.')) {
            if (!is_identifier(part) || (is_digits(part) && !parse_number(part))) return std::nullopt;
            version.prerelease.emplace_back(part);
        }
    }
    return version;
}

std::strong_ordering compare_versions(const SemanticVersion& left, const SemanticVersion& right) {
    if (auto order = left.major <=> right.major; order != 0) return order;
    if (auto order = left.minor <=> right.minor; order != 0) return order;
    if (auto order = left.patch <=> right.patch; order != 0) return order;
    // A pre-release comes before the release it leads up to.
    if (left.prerelease.empty() || right.prerelease.empty()) {
        // At least one list is empty here, so equal sizes mean that both are.
        return right.prerelease.size() == left.prerelease.size() ? std::strong_ordering::equal
               : left.prerelease.empty()                         ? std::strong_ordering::greater
                                                                 : std::strong_ordering::less;
    }
    auto common = std::min(left.prerelease.size(), right.prerelease.size());
    for (std::size_t index = 0; index < common; ++index) {
        if (auto order = compare_identifiers(left.prerelease[index], right.prerelease[index]); order != 0) return order;
    }
    // With the shared identifiers equal, the longer list wins: alpha.1 is above alpha.
    return left.prerelease.size() <=> right.prerelease.size();
}

bool is_newer_version(std::string_view offered, std::string_view running) {
    auto offered_version = parse_semantic_version(offered);
    auto running_version = parse_semantic_version(running);
    return offered_version && running_version && compare_versions(*offered_version, *running_version) > 0;
}

}  // namespace vellum_quills::updater
