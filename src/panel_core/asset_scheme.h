#pragma once
// The page's own origin, app://localhost/: every file comes from the table compiled into the program.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vellum_quills {

struct ServedFile {
    std::string content_type;
    std::string body;
    std::optional<std::string> content_security_policy;  // sent as the header, for HTML documents
};

// The response for an exact URL path such as "/index.html"; nothing when the page has no such file.
using AssetServer = std::function<std::optional<ServedFile>(std::string_view path)>;

// The URL path of an app://localhost/ address, without query or fragment; nothing for another origin.
[[nodiscard]] std::optional<std::string> asset_path(std::string_view uri);

}  // namespace vellum_quills
