#pragma once

// The compiled-in application configuration. The values come from config/vellum-quills.json and the
// icons beside it, turned into constants when the program is built; at run time the program reads
// no configuration file. The identifier and the updater settings are built once per executable
// (the testing build differs by its identifier), everything else is shared.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vellum_quills::app_config {

// The testing build is told apart by this identifier alone.
inline constexpr std::string_view TESTING_IDENTIFIER = "local.vellum-quill.testing";

// ---- Identity ----
extern const std::string_view PRODUCT_NAME;  // "vellum-quills": window title, tray id and tooltip
extern const std::string_view VERSION;       // "1.14.0"
extern const std::string_view DESCRIPTION;
extern const std::string_view IDENTIFIER;    // per executable: folders, bus name, testing flag

[[nodiscard]] bool is_testing_identifier(std::string_view identifier);

// Per executable: whether WebKitWebDriver may drive it (when started with --automation). Only the
// testing build and the test-only executables allow it; the normal build never does.
extern const bool AUTOMATION_ALLOWED;

// ---- Build settings ----
// Where a development build finds the page's development server; a release build never loads it.
extern const std::string_view DEVELOPMENT_URL;
// The bundle icons, relative to config/: the tray image and the desktop entry's icon.
extern const std::array<std::string_view, 2> BUNDLE_ICONS;

// ---- Window "main" ----
struct Colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;
};

// The window as config/vellum-quills.json declares it; the desktop program turns it into the
// toolkit window's options.
struct ConfiguredWindow {
    std::string_view label;
    std::string_view page;   // resolved against the embedded assets
    std::string_view title;
    double width = 0;        // inner size at creation, logical pixels
    double height = 0;
    double min_width = 0;
    double min_height = 0;
    bool centred = false;
    bool resizable = false;
    bool maximisable = false;
    bool minimisable = false;
    bool closable = false;
    bool visible = false;
    bool focused = false;
    bool transparent = false;
    Colour background;
    bool decorations = false;
    bool shadow = false;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool accept_first_mouse = false;
    std::string_view theme;  // "light": the page picks its own colours
    bool zoom_hotkeys = false;
};

extern const ConfiguredWindow MAIN_WINDOW;

// ---- Content security policy ----
struct CspDirective {
    std::string_view name;
    std::string_view sources;  // blank-separated
};

// In the order they are written.
extern const std::array<CspDirective, 8> CSP_DIRECTIVES;

// "name sources; name sources; ..." in directive order.
[[nodiscard]] std::string content_security_policy();

// The policy with extra sources appended to the named directives (a hash or nonce source each).
struct ExtraSources {
    std::string_view directive;
    std::string_view source;
};
[[nodiscard]] std::string content_security_policy(std::span<const ExtraSources> extra);

// ---- Page permissions ----
// The framework operations the page may call besides the program's nine commands. Each is granted
// to the window PERMITTED_WINDOW only; the names are those of the bridge (docs/bridge.md).
struct PagePermission {
    std::string_view area;
    std::string_view operation;
};

extern const std::string_view PERMITTED_WINDOW;
extern const std::array<PagePermission, 18> PAGE_PERMISSIONS;

[[nodiscard]] bool page_may_call(std::string_view window_label, std::string_view operation);

// ---- Updater ----
struct UpdaterSettings {
    std::string_view endpoint;    // the release manifest, HTTPS
    std::string_view public_key;  // minisign public key file, base64 (152 characters)
    std::string_view ca_file;     // certificate authorities trusted instead of the system's; empty: the system's
};

extern const UpdaterSettings UPDATER;  // per executable

// ---- Default window icon ----
inline constexpr std::size_t ICON_SIZE = 32;
// 32 × 32 pixels of 8-bit red, green, blue and alpha, row by row: config/icons/32x32.png.
extern const std::array<std::uint8_t, ICON_SIZE * ICON_SIZE * 4> DEFAULT_WINDOW_ICON;

}  // namespace vellum_quills::app_config
