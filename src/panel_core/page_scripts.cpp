#include "panel_core/page_scripts.h"

namespace vellum_quills {

// The two worlds share the document but no script value, so a call crosses as a cancelable event on
// the top document whose detail is one text, "<id> <message JSON>", and its answer as the event
// "vellum-quills:ok:<id>" or "vellum-quills:error:<id>" whose detail is the answer's JSON text or the
// error's text, untouched: a text detail reaches the other world as it is (an object one would be
// copied through the structured clone), and a 25 MB answer is neither joined to nor cut from anything.
// The forwarder cancels each call it takes, so a call nobody takes is refused at once instead of
// waiting for ever.

std::string_view page_world_script() {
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

  const document = window.document;
  let nextCall = 1;
  const post = (message) => new Promise((resolve, reject) => {
    let json;
    try { json = JSON.stringify(message); } catch (error) { reject(String(error && error.message)); return; }
    const id = nextCall++;
    const ok = 'vellum-quills:ok:' + id;
    const failed = 'vellum-quills:error:' + id;
    const forget = () => {
      document.removeEventListener(ok, onOk);
      document.removeEventListener(failed, onFailed);
    };
    const onOk = (event) => { forget(); resolve(event.detail); };
    const onFailed = (event) => { forget(); reject(String(event.detail)); };
    document.addEventListener(ok, onOk);
    document.addEventListener(failed, onFailed);
    const taken = !document.dispatchEvent(new CustomEvent('vellum-quills:call', {
      detail: id + ' ' + (json === undefined ? 'null' : json), cancelable: true,
    }));
    if (!taken) {
      forget();
      reject('The native bridge is not available.');
    }
  });

  Object.defineProperty(window, '__vellumQuills', {
    value: Object.freeze({ post, listen, unlisten, emit }),
    writable: false, configurable: false, enumerable: false,
  });
})();)js";
}

std::string_view bridge_world_script() {
    return R"js((() => {
  if (window !== window.top) return;
  const handler = window.webkit.messageHandlers.vellumQuillsTop;
  const document = window.document;
  const answer = (id, outcome, text) => {
    document.dispatchEvent(new CustomEvent('vellum-quills:' + outcome + ':' + id, { detail: text }));
  };
  document.addEventListener('vellum-quills:call', (event) => {
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    const space = detail.indexOf(' ');
    if (space < 1) return;
    event.preventDefault();
    const id = detail.slice(0, space);
    let message = null;
    try { message = JSON.parse(detail.slice(space + 1)); } catch (error) {}
    handler.postMessage(message).then(
      (text) => answer(id, 'ok', String(text)),
      (error) => answer(id, 'error', error instanceof Error ? error.message : String(error)));
  });
})();)js";
}

std::string emit_script(std::string_view event, const nlohmann::json& payload) {
    const auto text = [](const nlohmann::json& value) {
        return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    return "window.__vellumQuills && window.__vellumQuills.emit(" + text(nlohmann::json(std::string(event))) + ", " +
           text(payload) + ");";
}

}  // namespace vellum_quills
