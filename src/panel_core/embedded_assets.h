#pragma once

// The page as compiled into the program: each file of the page's build, Brotli-compressed under
// its URL path ("/index.html", "/assets/index-....js"), decompressed only when it is served. The
// program reads no file of the page at run time.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace vellum_quills::embedded_assets {

struct EmbeddedAsset {
    std::string_view path;              // begins with "/"
    std::span<const std::uint8_t> brotli;
    std::size_t size = 0;               // of the decompressed file
    // For HTML files: the hash sources of their inline scripts and styles (the page has none).
    std::span<const std::string_view> inline_script_hashes;
    std::span<const std::string_view> inline_style_hashes;
};

// Every file, sorted by path.
extern const std::span<const EmbeddedAsset> ASSETS;
// The hash sources ("'sha256-...'") of the page's script files, added to script-src of every HTML
// page served.
extern const std::span<const std::string_view> SCRIPT_HASHES;

// Exact lookup: no case folding, no index files, no query strings.
[[nodiscard]] const EmbeddedAsset* find(std::string_view path);

// The file's bytes; fails only when the stored stream is damaged.
[[nodiscard]] Result<std::string> decompress(const EmbeddedAsset& asset);

// The content type for a path, by its extension; "application/octet-stream" when unknown.
[[nodiscard]] std::string_view content_type(std::string_view path);

// The Content-Security-Policy header of an HTML file: the configured policy with the script hashes
// and the file's inline hashes added. Nothing for other files.
[[nodiscard]] std::optional<std::string> content_security_policy(const EmbeddedAsset& asset);

struct ServedAsset {
    std::string content_type;
    std::string body;
    std::optional<std::string> content_security_policy;
};

enum class ServeFailure { not_found, damaged };

// Everything a response to a request for `path` needs.
[[nodiscard]] Result<ServedAsset, ServeFailure> serve(std::string_view path);

}  // namespace vellum_quills::embedded_assets
