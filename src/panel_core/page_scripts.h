#pragma once
// Script the host puts into the page: the event dispatcher defined before any script of the page runs,
// and the calls that hand it an event.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vellum_quills::platform {

// Defines window.__vellumQuills (listen, unlisten, emit) in the main frame. An event nobody listens to
// yet is kept, in order, and delivered to the first listener that registers for it, so an event sent
// during start-up reaches a page that subscribes only once it has rendered.
[[nodiscard]] std::string_view event_dispatcher_script();

// Runs in every frame but the main one: only the page itself may post to the host.
[[nodiscard]] std::string_view subframe_guard_script();

// The call that hands one event to the dispatcher; built only from JSON text, never pasted.
[[nodiscard]] std::string emit_script(std::string_view event, const nlohmann::json& payload);

}  // namespace vellum_quills::platform
