/*
 * Looks up a page file compiled into the program, unpacks it and gathers what a response needs. A
 * request enters through `serve`, which finds the entry, decompresses its body, then adds the
 * content type and, for HTML, the security policy. The tables are read and not changed here, so
 * calls share no mutable state.
 */
#include "panel_core/embedded_assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "common/result.h"
#include "panel_core/app_config.h"

namespace vellum_quills::embedded_assets {

namespace {

struct ContentType {
    std::string_view extension;
    std::string_view type;
};

// Web views refuse module scripts served with any type but a script type.
constexpr std::array<ContentType, 14> content_types = {{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".ttf", "font/ttf"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".webp", "image/webp"},
    {".ico", "image/x-icon"},
    {".txt", "text/plain; charset=utf-8"},
}};

bool is_html(std::string_view path) { return path.ends_with(".html"); }

}  // namespace

const EmbeddedAsset* find(std::string_view path) {
    // Binary search, so it depends on ASSETS being sorted by path. It yields the first entry not
    // less than `path`, which may be a different file or the end; hence both checks below.
    auto found = std::ranges::lower_bound(ASSETS, path, {}, &EmbeddedAsset::path);
    if (found == ASSETS.end() || found->path != path) return nullptr;
    return &*found;
}

Result<std::string> decompress(const EmbeddedAsset& asset) {
    std::string bytes(asset.size, '\0');
    // In and out: the room in `bytes` going in, the count of bytes written coming out.
    std::size_t decoded = bytes.size();
    const BrotliDecoderResult result = BrotliDecoderDecompress(
        asset.brotli.size(), asset.brotli.data(), &decoded, reinterpret_cast<std::uint8_t*>(bytes.data()));
    // A stream longer than `size` fails for lack of room; a shorter one succeeds with a smaller
    // `decoded`, so the lengths are compared too.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) {
        return fail("The page file " + std::string(asset.path) + " is damaged.");
    }
    return bytes;
}

std::string_view content_type(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The order of the table does not matter, because each extension includes its dot: "app.mjs"
    // does not end with ".js". Case counts, so "A.PNG" falls through to the default.
    for (const ContentType& known : content_types) {
        if (name.ends_with(known.extension)) return known.type;
    }
    return "application/octet-stream";
}

std::optional<std::string> content_security_policy(const EmbeddedAsset& asset) {
    if (!is_html(asset.path)) return std::nullopt;
    std::vector<app_config::ExtraSources> extra;
    for (std::string_view hash : SCRIPT_HASHES) extra.push_back({"script-src", hash});
    for (std::string_view hash : asset.inline_script_hashes) extra.push_back({"script-src", hash});
    for (std::string_view hash : asset.inline_style_hashes) extra.push_back({"style-src", hash});
    return app_config::content_security_policy(extra);
}

Result<ServedAsset, ServeFailure> serve(std::string_view path) {
    const EmbeddedAsset* asset = find(path);
    if (asset == nullptr) return std::unexpected(ServeFailure::not_found);
    auto body = decompress(*asset);
    // The error text of `decompress` is dropped here; the caller learns just the kind of failure.
    if (!body) return std::unexpected(ServeFailure::damaged);
    return ServedAsset{std::string(content_type(path)), std::move(*body), content_security_policy(*asset)};
}

}  // namespace vellum_quills::embedded_assets
