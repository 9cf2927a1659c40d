#pragma once
// The page's own origin, app://localhost/: every file comes from the table compiled into the program.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vellum_quills::platform {

inline constexpr std::string_view asset_scheme = "app";

struct AssetServer {
    // The file's bytes, decompressed, for an exact URL path such as "/index.html"; nothing when the
    // table has no such path.
    std::function<std::optional<std::string>(std::string_view path)> read;
    // Sent with every HTML document in the Content-Security-Policy header.
    std::string content_security_policy;
};

// The content type a file is served with; module scripts are refused under any but a script type.
[[nodiscard]] std::string_view content_type_for(std::string_view path);
[[nodiscard]] bool is_html(std::string_view path);

// The URL path of an app://localhost/ address, without query or fragment; nothing for another origin.
[[nodiscard]] std::optional<std::string> asset_path(std::string_view uri);

}  // namespace vellum_quills::platform
