#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "panel_core/asset_scheme.h"
#include "panel_core/page_scripts.h"
#include "panel_core/tray_pixmap.h"

namespace vellum_quills {
namespace {

TEST(AssetPath, OnlyOurOriginWithoutQueryOrFragment) {
    EXPECT_EQ(asset_path("app://localhost/index.html"), "/index.html");
    EXPECT_EQ(asset_path("app://localhost/assets/index-1.js?v=2#top"), "/assets/index-1.js");
    EXPECT_EQ(asset_path("app://localhost/"), "/");
    EXPECT_EQ(asset_path("app://localhost"), std::nullopt);
    EXPECT_EQ(asset_path("app://localhost.example/index.html"), std::nullopt);
    EXPECT_EQ(asset_path("https://localhost/index.html"), std::nullopt);
}

TEST(EmitScript, CarriesEventAndPayloadAsJsonText) {
    EXPECT_EQ(emit_script("library-changed", nullptr),
              R"(window.__vellumQuills && window.__vellumQuills.emit("library-changed", null);)");
    // A payload that would end a string or the call in pasted text stays inside its JSON string.
    EXPECT_EQ(emit_script("shortcut-error", "it\"s\n</script>);alert(1)//"),
              R"(window.__vellumQuills && window.__vellumQuills.emit("shortcut-error", "it\"s\n</script>);alert(1)//");)");
    // Bytes that are not UTF-8 cannot break the script either.
    EXPECT_EQ(emit_script("shortcut-error", std::string("\xff")),
              "window.__vellumQuills && window.__vellumQuills.emit(\"shortcut-error\", \"\xEF\xBF\xBD\");");
}

TEST(TrayPixmap, RgbaBecomesArgbInNetworkOrder) {
    const std::vector<std::uint8_t> rgba = {0x10, 0x20, 0x30, 0x40, 0xff, 0x00, 0x80, 0x00};
    EXPECT_EQ(argb_from_rgba(rgba), (std::vector<std::uint8_t>{0x40, 0x10, 0x20, 0x30, 0x00, 0xff, 0x00, 0x80}));
}

}  // namespace
}  // namespace vellum_quills
