#pragma once
// Script the host puts into the page: the page's entry to the bridge and its event dispatcher, defined
// before any script of the page runs, the forwarder in the bridge's own script world, and the calls
// that hand the page an event.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vellum_quills {

// The script world of the forwarder, and the message handler WebKit exposes in that world alone. The
// page's own world, in every frame, sees only `page_message_handler`, whose messages are all refused.
inline constexpr const char* bridge_world = "vellum-quills-bridge";
inline constexpr const char* bridge_message_handler = "vellumQuillsTop";
inline constexpr const char* page_message_handler = "vellumQuills";

// For the top frame's page world: defines window.__vellumQuills with `post` (a call to the core,
// handed to the forwarder through events on the top document) and `listen`, `unlisten`, `emit` (the
// event dispatcher). An event nobody listens to yet is kept, in order, and delivered to the first
// listener that registers for it, so an event sent during start-up reaches a page that subscribes
// only once it has rendered.
[[nodiscard]] std::string_view page_world_script();

// For the bridge world of the top frame only: posts each call of the top document to
// `bridge_message_handler` and hands the answer back.
[[nodiscard]] std::string_view bridge_world_script();

// The call that hands one event to the dispatcher; built only from JSON text, never pasted.
[[nodiscard]] std::string emit_script(std::string_view event, const nlohmann::json& payload);

}  // namespace vellum_quills
