#pragma once
// What happens on the tray icon, as the panel's handlers see it, whichever tray carries the icon.

#include <variant>

namespace vellum_quills {

enum class TrayButton { left, middle, right };
enum class TrayButtonState { down, up };

struct TrayClick {
    TrayButton button;
    TrayButtonState state;
};
struct TrayDoubleClick {};
struct TrayPointer {};  // the pointer entering, moving over or leaving the icon, or a scroll on it

using TrayEvent = std::variant<TrayClick, TrayDoubleClick, TrayPointer>;

}  // namespace vellum_quills
