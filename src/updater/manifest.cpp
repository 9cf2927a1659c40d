/*
 * Turns the JSON text of an update manifest into a release record for one platform, stopping at
 * the first problem with a sentence as the error. JSON syntax errors do not throw here, and each
 * value's type is tested before it is read. The version and the download address are checked
 * during parsing, so code holding the result can compare the one and fetch the other; the
 * signature is only known to be non-empty text. The comment that a release's signature must carry
 * is also built here, from the version exactly as it is spelled.
 */
#include "updater/manifest.h"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/ascii.h"
#include "common/result.h"
#include "updater/version.h"

namespace vellum_quills::updater {
namespace {

using Json = nlohmann::json;

// Absent and null both give an empty optional, while a value of another type is an error. An empty
// string counts as present.
Result<std::optional<std::string>> optional_text(const Json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::optional<std::string>{};
    if (!found->is_string()) return fail(fmt::format("The update manifest's \"{}\" is not text.", key));
    return std::optional<std::string>{found->get<std::string>()};
}

}  // namespace

std::string release_signature_comment(std::string_view version) {
    return fmt::format("vellum-quills {} {}", version, update_platform_key);
}

bool is_https_address(std::string_view address) {
    constexpr std::string_view scheme = "https://";
    if (address.size() <= scheme.size()) return false;
    if (!ascii_equal_ignoring_case(address.substr(0, scheme.size()), scheme)) return false;
    auto rest = address.substr(scheme.size());
    auto host_end = rest.find_first_of("/?#");
    return host_end != 0 &&
           std::ranges::none_of(address, [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '\\'; });
}

Result<ReleaseManifest> parse_release_manifest(std::string_view text) {
    Json document = Json::parse(text, nullptr, false);
    if (document.is_discarded()) return fail("The update manifest is not valid JSON.");
    if (!document.is_object()) return fail("The update manifest is not a JSON object.");

    ReleaseManifest manifest;
    auto version = document.find("version");
    if (version == document.end() || !version->is_string()) {
        return fail("The update manifest names no version.");
    }
    manifest.version = version->get<std::string>();
    if (!parse_semantic_version(manifest.version)) {
        return fail(
            fmt::format("The update manifest's version \"{}\" is not a semantic version.", manifest.version));
    }

    VQ_TRY_ASSIGN(auto notes, optional_text(document, "notes"));
    manifest.notes = std::move(notes);
    VQ_TRY_ASSIGN(auto pub_date, optional_text(document, "pub_date"));
    manifest.pub_date = std::move(pub_date);

    auto platforms = document.find("platforms");
    // Stays null when "platforms" is missing, is not an object or has no object for this platform,
    // so these cases share one error. Once set, it points into `document` and must not outlive it.
    const Json* release = nullptr;
    if (platforms != document.end() && platforms->is_object()) {
        auto found = platforms->find(std::string{update_platform_key});
        if (found != platforms->end() && found->is_object()) release = &*found;
    }
    if (release == nullptr) {
        return fail(fmt::format("The update manifest offers no release for {}.", update_platform_key));
    }

    auto url = release->find("url");
    // `get_ref` throws on a value of another type, so the `is_string` test has to come first.
    if (url == release->end() || !url->is_string() || url->get_ref<const std::string&>().empty()) {
        return fail(fmt::format("The {} release has no download address.", update_platform_key));
    }
    manifest.url = url->get<std::string>();
    if (!is_https_address(manifest.url)) {
        return fail(fmt::format("The release download address must use HTTPS: {}", manifest.url));
    }

    auto signature = release->find("signature");
    if (signature == release->end() || !signature->is_string() || signature->get_ref<const std::string&>().empty()) {
        return fail(fmt::format("The {} release has no signature.", update_platform_key));
    }
    manifest.signature = signature->get<std::string>();
    return manifest;
}

}  // namespace vellum_quills::updater
