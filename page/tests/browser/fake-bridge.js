// The fake host of the page tests, installed with addInitScript before any page script runs. It
// offers exactly what the GTK host offers (docs/bridge.md) and a control object, window.__fakeBridge,
// that the tests drive through page.evaluate. `__FAKE_BRIDGE_CONFIG__` is set just before this script.
(() => {
  const config = window.__FAKE_BRIDGE_CONFIG__ || {};
  const clone = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));

  const state = {
    library: clone(config.library) ?? null,
    runtime: config.runtime ?? { testLibrary: false, macOS: true, updaterLogPath: "/tmp/vq/updater.jsonl", appVersion: "1.14.0" },
    skillPaths: config.skillPaths ?? ["/home/user/.claude/skills/vellum-quills/SKILL.md"],
    clipboard: null,
    window: Object.assign(
      {
        innerSize: { width: 420, height: 800 },
        outerSize: { width: 420, height: 800 },
        position: { x: 1400, y: 100 },
        scaleFactor: 1,
        monitor: {
          name: "fake",
          position: { x: 0, y: 0 },
          size: { width: 1920, height: 1080 },
          workArea: { position: { x: 0, y: 32 }, size: { width: 1920, height: 1048 } },
          scaleFactor: 1,
        },
        minSize: null,
        zoom: 1,
        hidden: false,
        dragging: 0,
      },
      config.window,
    ),
    // updater.check answers `offer`; a download emits `chunks` as progress events.
    updater: Object.assign({ offer: null, contentLength: 300, chunks: [100, 200], installed: false, closed: [] }, config.updater),
  };

  const calls = [];
  const answers = new Map(Object.entries(config.answers ?? {}));
  const once = new Map();
  const held = new Set(config.hold ?? []);
  const pending = [];
  const refusedEvents = new Set(config.refuseListen ?? []);

  // Preference changes are applied to the held library so views can be driven without scripted
  // answers; other changes answer the library unchanged unless a test gives the answer.
  const preferenceChanges = {
    selectBank: (p, c) => (p.bankId = c.id),
    selectPromptTypes: (p, c) => (p.promptTypeIds = [...new Set(c.promptTypeIds)].sort((a, b) => a - b)),
    setTheme: (p, c) => (p.theme = c.theme),
    setInterfaceScale: (p, c) => (p.interfaceScale = c.scale),
    setViewMode: (p, c) => (p.viewMode = c.viewMode),
    setArrangement: (p, c) => {
      p.groupBy = c.groupBy;
      p.orderBy = c.orderBy;
    },
    setShowVariations: (p, c) => (p.showVariations = c.enabled),
    setGroupCollapsed: (p, c) => {
      p.collapsedGroups = p.collapsedGroups.filter((key) => key !== c.key);
      if (c.collapsed) p.collapsedGroups = [...p.collapsedGroups, c.key].sort();
    },
    setPromptExpanded: (p, c) => {
      p.expandedPromptIds = p.expandedPromptIds.filter((id) => id !== c.id);
      if (c.expanded) p.expandedPromptIds = [...p.expandedPromptIds, c.id].sort((a, b) => a - b);
    },
  };

  function emitProgress(rid) {
    const { contentLength, chunks } = state.updater;
    emit("updater-progress", { rid, event: "Started", data: { contentLength } });
    for (const chunkLength of chunks) emit("updater-progress", { rid, event: "Progress", data: { chunkLength } });
    emit("updater-progress", { rid, event: "Finished" });
  }

  const builtIn = {
    load_library: () => clone(state.library),
    change_library: ({ change }) => {
      const apply = preferenceChanges[change.type];
      if (apply && state.library) apply(state.library.preferences, change);
      return { library: clone(state.library), promptId: null };
    },
    compose_draft: ({ text }) => text,
    runtime_info: () => clone(state.runtime),
    updater_trace: () => null,
    restart_app: () => null,
    quit_app: () => null,
    install_agent_skill: () => clone(state.skillPaths),
    set_drag_region: () => null,
    "clipboard.write_text": ({ text }) => {
      state.clipboard = text;
      return null;
    },
    "window.current_monitor": () => clone(state.window.monitor),
    "window.inner_size": () => clone(state.window.innerSize),
    "window.outer_size": () => clone(state.window.outerSize),
    "window.outer_position": () => clone(state.window.position),
    "window.scale_factor": () => state.window.scaleFactor,
    "window.hide": () => {
      state.window.hidden = true;
      return null;
    },
    "window.set_min_size": (size) => {
      state.window.minSize = size;
      return null;
    },
    "window.set_size": ({ width, height }) => {
      const f = state.window.scaleFactor;
      state.window.innerSize = { width: Math.round(width * f), height: Math.round(height * f) };
      state.window.outerSize = clone(state.window.innerSize);
      return null;
    },
    "window.set_position": (position) => {
      state.window.position = position;
      return null;
    },
    "window.start_dragging": () => {
      state.window.dragging += 1;
      return null;
    },
    "webview.set_zoom": ({ factor }) => {
      state.window.zoom = factor;
      return null;
    },
    "updater.check": () => clone(state.updater.offer),
    // As the host does: every progress event is out before the download's answer.
    "updater.download": ({ rid }) => {
      emitProgress(rid);
      return null;
    },
    "updater.install": () => {
      state.updater.installed = true;
      return null;
    },
    "resources.close": ({ rid }) => {
      state.updater.closed.push(rid);
      return null;
    },
  };

  // An outcome is {value} or {error}; a test's answer wins over the built-in behaviour.
  function outcomeFor(cmd, args) {
    const queue = once.get(cmd);
    if (queue && queue.length > 0) return queue.shift();
    if (answers.has(cmd)) return answers.get(cmd);
    const run = builtIn[cmd];
    if (!run) return { error: `command ${cmd} not found` };
    try {
      return { value: run(args) };
    } catch (error) {
      return { error: String(error && error.message ? error.message : error) };
    }
  }

  // The library travels whole, as the host sends it to a page that holds none (docs/bridge.md).
  let version = 0;
  function delivered(cmd, value) {
    if (cmd === "load_library") return { version: ++version, library: value };
    if (cmd === "change_library" && value) return { version: ++version, ...value };
    return value;
  }

  function settle(call, outcome) {
    const chosen = outcome ?? outcomeFor(call.cmd, call.args);
    if (chosen.value !== undefined && call.cmd === "change_library" && chosen.value && chosen.value.library) {
      state.library = clone(chosen.value.library);
    }
    if ("error" in chosen) call.reject(chosen.error);
    // Answers are JSON text, as the host sends them; `raw` hands over a text that is already JSON.
    else call.resolve(chosen.raw ? chosen.value : JSON.stringify(delivered(call.cmd, chosen.value ?? null)));
  }

  function post(message) {
    const call = { cmd: message.cmd, args: clone(message.args) };
    calls.push({ cmd: call.cmd, args: clone(call.args) });
    return new Promise((resolve, reject) => {
      call.resolve = resolve;
      call.reject = reject;
      if (held.has(call.cmd)) pending.push(call);
      else queueMicrotask(() => settle(call));
    });
  }

  // The host's event dispatcher: events emitted before anyone listens wait, in order.
  const listeners = new Map();
  const waiting = new Map();
  let nextId = 1;
  function listen(event, handler) {
    if (refusedEvents.has(event)) throw `event.listen not allowed for ${event}`;
    const id = nextId++;
    listeners.set(id, { event, handler });
    const queued = waiting.get(event);
    if (queued) {
      waiting.delete(event);
      for (const payload of queued) setTimeout(() => handler(payload), 0);
    }
    return id;
  }
  function unlisten(id) {
    listeners.delete(id);
  }
  function emit(event, payload) {
    const targets = [...listeners.values()].filter((entry) => entry.event === event);
    if (targets.length === 0) {
      if (!waiting.has(event)) waiting.set(event, []);
      waiting.get(event).push(payload ?? null);
      return;
    }
    for (const target of targets) target.handler(payload ?? null);
  }

  window.__vellumQuills = { post, listen, unlisten, emit };
  // Events the host sends before the page has loaded (the start-up "shortcut-error").
  for (const [event, payload] of config.emitAtStart ?? []) emit(event, payload);

  window.__fakeBridge = {
    state,
    calls,
    callsOf: (cmd) => calls.filter((call) => call.cmd === cmd).map((call) => call.args),
    answer: (cmd, outcome) => answers.set(cmd, outcome),
    clearAnswer: (cmd) => answers.delete(cmd),
    answerOnce: (cmd, outcome) => {
      if (!once.has(cmd)) once.set(cmd, []);
      once.get(cmd).push(outcome);
    },
    setLibrary: (library) => (state.library = clone(library)),
    hold: (cmd) => held.add(cmd),
    unhold: (cmd) => held.delete(cmd),
    pendingCount: (cmd) => pending.filter((call) => cmd === undefined || call.cmd === cmd).length,
    // Settles the oldest held call of `cmd`, with the given outcome or the usual answer.
    release: (cmd, outcome) => {
      const index = pending.findIndex((call) => call.cmd === cmd);
      if (index < 0) throw new Error(`no pending ${cmd} call`);
      const [call] = pending.splice(index, 1);
      settle(call, outcome);
    },
    emit,
    listenerCount: (event) => [...listeners.values()].filter((entry) => entry.event === event).length,
  };
})();
