#include "panel_core/asset_scheme.h"

namespace vellum_quills {

std::optional<std::string> asset_path(std::string_view uri) {
    constexpr std::string_view origin = "app://localhost";
    if (!uri.starts_with(origin)) {
        return std::nullopt;
    }
    std::string_view rest = uri.substr(origin.size());
    if (rest.empty() || rest.front() != '/') {
        return std::nullopt;  // "app://localhost.example/" is another host
    }
    // With neither mark, npos keeps everything; "/a.js?v=1#x" becomes "/a.js".
    return std::string(rest.substr(0, rest.find_first_of("?#")));
}

}  // namespace vellum_quills
