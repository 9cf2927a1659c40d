/*
 * Turns a page address into the path of a file and picks a content type from a path's ending. The
 * suffix tests need a bare path, as `asset_path` returns it after checking the origin and cutting
 * off query and fragment.
 */
#include "platform/asset_scheme.h"

#include <array>
#include <utility>

namespace vellum_quills::platform {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 10> content_types{{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".woff2", "font/woff2"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".ico", "image/x-icon"},
    {".json", "application/json"},
    {".txt", "text/plain; charset=utf-8"},
}};

}  // namespace

std::string_view content_type_for(std::string_view path) {
    for (const auto& [extension, type] : content_types) {
        // The match is case-sensitive and includes the dot: `.mjs` and `.json` do not match `.js`,
        // and `/A.JS` gets the fallback type.
        if (path.ends_with(extension)) {
            return type;
        }
    }
    return "application/octet-stream";
}

bool is_html(std::string_view path) {
    return path.ends_with(".html");
}

std::optional<std::string> asset_path(std::string_view uri) {
    constexpr std::string_view origin = "app://localhost";
    if (!uri.starts_with(origin)) {
        return std::nullopt;
    }
    std::string_view rest = uri.substr(origin.size());
    if (!rest.empty() && rest.front() != '/') {
        return std::nullopt;  // "app://localhost.evil/" is another host
    }
    // Without either mark the whole rest is kept; `/?v=1` becomes `/` and so `/index.html`.
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.empty() || rest == "/") {
        return std::string("/index.html");
    }
    return std::string(rest);
}

}  // namespace vellum_quills::platform
