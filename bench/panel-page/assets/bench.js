// The placeholder page as the panel benchmark needs it: it asks for the library at once, as the real
// page does, and notes in the diagnostics log when the answer has arrived and been parsed, so the
// benchmark reads the moment from outside the program. Answers are JSON text (docs/bridge.md).
const bridge = window.__vellumQuills;
const root = document.getElementById('root');
bridge.post({ cmd: 'load_library', args: {} }).then((text) => {
  const library = JSON.parse(text);
  root.textContent = `${library.prompts.length} prompts`;
  return bridge.post({
    cmd: 'updater_trace',
    args: { event: 'bench.libraryLoaded', detail: String(library.prompts.length) },
  });
});
