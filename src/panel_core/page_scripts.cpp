#include "panel_core/page_scripts.h"

namespace vellum_quills::platform {

std::string_view event_dispatcher_script() {
    return R"js((() => {
  if (window.__vellumQuills) return;
  const listeners = new Map();
  const waiting = new Map();
  let nextId = 1;
  const call = (handler, payload) => {
    try { handler(payload); } catch (error) { console.error(error); }
  };
  const listen = (event, handler) => {
    const id = nextId++;
    listeners.set(id, { event: String(event), handler });
    const kept = waiting.get(String(event));
    if (kept) {
      waiting.delete(String(event));
      for (const payload of kept) call(handler, payload);
    }
    return id;
  };
  const unlisten = (id) => { listeners.delete(id); };
  const emit = (event, payload) => {
    const current = [...listeners.values()].filter((entry) => entry.event === event);
    if (current.length === 0) {
      if (!waiting.has(event)) waiting.set(event, []);
      waiting.get(event).push(payload);
      return;
    }
    for (const entry of current) call(entry.handler, payload);
  };
  Object.defineProperty(window, '__vellumQuills', {
    value: Object.freeze({ listen, unlisten, emit }),
    writable: false, configurable: false, enumerable: false,
  });
})();)js";
}

std::string_view subframe_guard_script() {
    return R"js((() => {
  if (window === window.top) return;
  try { Object.defineProperty(window, 'webkit', { value: undefined, configurable: false }); } catch (error) {}
})();)js";
}

std::string emit_script(std::string_view event, const nlohmann::json& payload) {
    const auto text = [](const nlohmann::json& value) {
        return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    return "window.__vellumQuills && window.__vellumQuills.emit(" + text(nlohmann::json(std::string(event))) + ", " +
           text(payload) + ");";
}

}  // namespace vellum_quills::platform
