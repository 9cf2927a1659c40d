#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace vellum_quills::updater {

// The one platform this build installs releases for.
inline constexpr std::string_view update_platform_key = "linux-x86_64";

// The trusted comment of a release's minisign signature, "vellum-quills <version> linux-x86_64", as
// scripts/sign-release writes it: the signature then vouches for this version on this platform only.
[[nodiscard]] std::string release_signature_comment(std::string_view version);

// The release manifest the update feed serves, reduced to what this platform needs:
//   {"version": "1.15.0", "notes": "...", "pub_date": "2026-12-01T09:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...tar.gz", "signature": "<base64 .minisig>"}}}
// `notes` and `pub_date` may be absent or null; `signature` is the base64 text of the whole
// minisign signature file of the archive at `url`.
struct ReleaseManifest {
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::string url;
    std::string signature;
};

// The error is a sentence the update dialog can show as it stands.
[[nodiscard]] Result<ReleaseManifest> parse_release_manifest(std::string_view text);

// True for an absolute "https://" address with a host; anything else is never fetched.
[[nodiscard]] bool is_https_address(std::string_view address);

}  // namespace vellum_quills::updater
