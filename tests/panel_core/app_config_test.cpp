/*
 * Pins the values built into the normal build: identity, main window, content security policy,
 * page permissions, updater and icon. Most checks compare a constant with a literal, so a
 * deliberate change of a setting has to be made here too. The permissions are instead compared
 * with the table in docs/bridge.md, which text_of reads from the source folder at run time, and
 * the icon is sampled at a few pixels.
 */
#include "panel_core/app_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <ranges>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace vellum_quills::app_config {
namespace {

// A file that cannot be opened gives an empty text rather than an error, so the caller has to
// check for that.
std::string text_of(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(AppConfig, IdentityOfTheNormalBuild) {
    EXPECT_EQ(PRODUCT_NAME, "vellum-quills");
    EXPECT_EQ(VERSION, "1.14.0");
    EXPECT_EQ(VERSION, VQ_VERSION);
    EXPECT_EQ(IDENTIFIER, "local.vellum-quill");
    EXPECT_FALSE(is_testing_identifier(IDENTIFIER));
    EXPECT_TRUE(is_testing_identifier("local.vellum-quill.testing"));
    EXPECT_FALSE(AUTOMATION_ALLOWED) << "WebKitWebDriver must never drive the normal build";
    EXPECT_EQ(DESCRIPTION, "Private desktop prompt library");
}

TEST(AppConfig, WindowMain) {
    const ConfiguredWindow& window = MAIN_WINDOW;
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.page, "index.html");
    EXPECT_EQ(window.title, "vellum-quills");
    EXPECT_EQ(window.width, 420.0);
    EXPECT_EQ(window.height, 800.0);
    EXPECT_EQ(window.min_width, 320.0);
    EXPECT_EQ(window.min_height, 460.0);
    // The flags are gathered into two lists, so a failure says that some flag in a list is wrong
    // but not which one.
    const bool on[] = {window.centred, window.resizable, window.closable, window.visible, window.focused,
                       window.transparent, window.always_on_top, window.skip_taskbar, window.accept_first_mouse};
    const bool off[] = {window.maximisable, window.minimisable, window.decorations, window.shadow, window.zoom_hotkeys};
    EXPECT_TRUE(std::ranges::all_of(on, [](bool value) { return value; }));
    EXPECT_TRUE(std::ranges::none_of(off, [](bool value) { return value; }));
    EXPECT_EQ(window.background.alpha, 0);
    EXPECT_EQ(window.theme, "light");
}

TEST(AppConfig, ContentSecurityPolicyInDirectiveOrder) {
    EXPECT_EQ(content_security_policy(),
              "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'none'; "
              "object-src 'none'; base-uri 'none'; frame-src 'none'");
    // Each extra source is appended to the directive it names, after 'self', and the order of the
    // directives stays the same.
    const ExtraSources extra[] = {{"script-src", "'sha256-abc'"}, {"style-src", "'sha256-def'"}};
    EXPECT_EQ(content_security_policy(extra),
              "default-src 'self'; script-src 'self' 'sha256-abc'; style-src 'self' 'sha256-def'; img-src 'self' "
              "data:; connect-src 'none'; object-src 'none'; base-uri 'none'; frame-src 'none'");
}

// The permissions are the page operations that docs/bridge.md lists, with event listening, and
// nothing else.
TEST(AppConfig, PagePermissionsAreTheBridgesOperations) {
    const std::string bridge = text_of(VQ_SOURCE_FOLDER "/docs/bridge.md");
    // Stops here if the document could not be read; otherwise the comparison below would fail with
    // a misleading difference.
    ASSERT_FALSE(bridge.empty());
    std::set<std::string> documented = {"event.listen", "event.unlisten"};
    // Table rows of the page operations: "| `area.operation` | ...".
    std::istringstream lines(bridge);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("| `")) continue;
        // The name starts at index 3, after the bar, space and backtick. For a row starting "|
        // `window.hide`" the closing backtick is at 14, so 14 - 3 = 11 characters are taken.
        const std::string name = line.substr(3, line.find('`', 3) - 3);
        // Names without a dot are passed over, so table rows for other things do not count as page
        // operations.
        if (name.find('.') != std::string::npos) documented.insert(name);
    }
    std::set<std::string> configured;
    for (const PagePermission& permission : PAGE_PERMISSIONS) configured.emplace(permission.operation);
    // A set drops duplicates, so equal sizes prove that no operation is listed twice in
    // PAGE_PERMISSIONS.
    EXPECT_EQ(configured.size(), PAGE_PERMISSIONS.size());
    EXPECT_EQ(configured, documented);

    EXPECT_TRUE(page_may_call("main", "window.set_size"));
    EXPECT_TRUE(page_may_call("main", "window.hide"));
    EXPECT_FALSE(page_may_call("main", "window.is_visible"));
    EXPECT_FALSE(page_may_call("main", "window.set_always_on_top"));
    EXPECT_FALSE(page_may_call("main", "load_library"));  // the program's commands need no entry
    EXPECT_FALSE(page_may_call("other", "window.hide"));
}

TEST(AppConfig, UpdaterSettings) {
    EXPECT_TRUE(UPDATER.endpoint.starts_with("https://"));
    EXPECT_TRUE(UPDATER.endpoint.ends_with("/updates/latest.json"));
    ASSERT_EQ(UPDATER.public_key.size(), 152u);
    EXPECT_TRUE(UPDATER.ca_file.empty()) << "the normal build trusts the system's certificate authorities";
}

// The icon is decoded when the program is built; its pixels are the PNG's, row by row.
TEST(AppConfig, DefaultWindowIconIsTheBundleIconsPixels) {
    // 32 x 32 pixels of four bytes each, with alpha last.
    EXPECT_EQ(DEFAULT_WINDOW_ICON.size(), 4096u);
    EXPECT_EQ(BUNDLE_ICONS[0], "icons/32x32.png");
    // Gives the address of a pixel's first byte. With a side of 32, pixel(19, 14) starts at (14 *
    // 32 + 19) * 4 = 1868.
    auto pixel = [](std::size_t x, std::size_t y) { return &DEFAULT_WINDOW_ICON[(y * ICON_SIZE + x) * 4]; };
    // The quill runs from the lower left to the upper right: the other corners stay transparent.
    EXPECT_EQ(pixel(0, 0)[3], 0);
    EXPECT_EQ(pixel(31, 31)[3], 0);
    // The middle of the vane is solid ink.
    const std::uint8_t* vane = pixel(19, 14);
    EXPECT_EQ(vane[3], 255);
    EXPECT_EQ(vane[0], 43);
    EXPECT_EQ(vane[1], 58);
    EXPECT_EQ(vane[2], 103);
    // Counts the pixels with any alpha above 0, soft edges included. The loose bounds catch an
    // empty or a filled icon without fixing the exact drawing.
    const auto opaque = std::ranges::count_if(std::views::iota(std::size_t{0}, std::size_t{1024}),
                                              [](std::size_t index) { return DEFAULT_WINDOW_ICON[index * 4 + 3] > 0; });
    EXPECT_GT(opaque, 100);
    EXPECT_LT(opaque, 600);
}

}  // namespace
}  // namespace vellum_quills::app_config
