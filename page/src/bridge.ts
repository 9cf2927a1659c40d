import { receive, type Delivery, type HeldSnapshot } from "./library/delivery";

// The one module that touches the transport between the page and the core (docs/bridge.md).
// Components call these functions and never `window.__vellumQuills` directly.

export type Id = number;

export type Theme = "light" | "dark";
export type ViewMode = "use" | "manage";
export type SortOrder = "date" | "recent" | "usage" | "name";
export type GroupField = "type";
export type BlockMode = "one" | "many" | "fixed";
export type InterfaceScale = 80 | 90 | 100 | 110 | 120;

export interface PromptType {
  id: Id;
  name: string;
  icon: string;
}

export interface Bank {
  id: Id;
  name: string;
  promptCount: number;
}

export interface Tag {
  id: Id;
  name: string;
  promptCount: number;
}

export interface BlockOption {
  id: Id | null;
  name: string;
  text: string;
  flagged: boolean;
}

export interface Block {
  id: Id | null;
  key: string;
  mode: BlockMode;
  shared: boolean;
  options: BlockOption[];
}

export interface BlockUser {
  promptId: Id;
  label: string;
}

export interface LibraryBlock extends Block {
  id: Id;
  shared: true;
  options: (BlockOption & { id: Id })[];
  usedBy: BlockUser[];
}

export interface Prompt {
  id: Id;
  bankId: Id;
  name: string;
  text: string;
  blocks: (Block & { id: Id; options: (BlockOption & { id: Id })[] })[];
  usedBlockIds: Id[];
  chosenOptionIds: Id[];
  composed: string;
  tagIds: Id[];
  promptTypeId: Id | null;
  flagged: boolean;
  copyCount: number;
  createdAt: string;
  updatedAt: string;
}

export interface Preferences {
  bankId: Id | null;
  promptTypeIds: Id[];
  theme: Theme;
  interfaceScale: number;
  viewMode: ViewMode;
  groupBy: GroupField | null;
  orderBy: SortOrder;
  showVariations: boolean;
  collapsedGroups: string[];
  expandedPromptIds: Id[];
}

export interface Snapshot {
  promptTypes: PromptType[];
  banks: Bank[];
  tags: Tag[];
  prompts: Prompt[];
  sharedBlocks: LibraryBlock[];
  preferences: Preferences;
}

export interface Changed {
  library: Snapshot;
  promptId: Id | null;
}

// A stored prompt as the page's editor opened it: what a save or a delete from that editor would
// overwrite. The store refuses either when the prompt is no longer stored exactly so.
export interface ExpectedPrompt {
  id: Id;
  createdAt: string;
  updatedAt: string;
  bankId: Id;
  promptTypeId: Id | null;
  flagged: boolean;
  name: string;
  text: string;
  tagNames: string[];
  blocks: Block[];
}

// One write request, tagged by "type"; the store refuses any key a variant does not have.
export type Change =
  | { type: "createBank"; name: string }
  | { type: "renameBank"; id: Id; name: string }
  | { type: "deleteBank"; id: Id }
  | { type: "renameTag"; id: Id; name: string }
  | { type: "deleteTag"; id: Id }
  | { type: "selectBank"; id: Id | null }
  | { type: "selectPromptTypes"; promptTypeIds: Id[] }
  | { type: "createPromptType"; name: string; icon: string }
  | { type: "updatePromptType"; id: Id; name: string; icon: string }
  | { type: "setTheme"; theme: Theme }
  | { type: "setInterfaceScale"; scale: number }
  | { type: "setViewMode"; viewMode: ViewMode }
  | { type: "setArrangement"; groupBy: GroupField | null; orderBy: SortOrder }
  | { type: "setShowVariations"; enabled: boolean }
  | { type: "setChoice"; id: Id; optionId: Id; chosen: boolean }
  // expectedBlock: the stored block as the editor opened it; the store refuses the save when it has changed since
  | { type: "saveSharedBlock"; block: Block; expectedBlock?: Block }
  | { type: "deleteSharedBlock"; id: Id }
  | { type: "setGroupCollapsed"; key: string; collapsed: boolean }
  | { type: "setPromptExpanded"; id: Id; expanded: boolean }
  | { type: "recordCopy"; id: Id }
  | {
      type: "savePrompt";
      id: Id | null;
      bankId: Id;
      promptTypeId: Id | null;
      flagged: boolean;
      name: string;
      text: string;
      blocks: Block[];
      tagNames: string[];
      // the prompt as the editor opened it, and each stored shared block the save writes as the draft took it
      expectedPrompt?: ExpectedPrompt;
      expectedSharedBlocks?: Block[];
    }
  // expectedPrompts: the prompts as the question named them
  | { type: "deletePrompts"; ids: Id[]; expectedPrompts?: ExpectedPrompt[] }
  | { type: "movePrompts"; ids: Id[]; bankId: Id }
  | { type: "setPromptsType"; ids: Id[]; promptTypeId: Id | null }
  | { type: "tagPrompts"; ids: Id[]; tagName: string }
  | { type: "untagPrompts"; ids: Id[]; tagId: Id };

export type ChangeType = Change["type"];

export interface RuntimeInfo {
  testLibrary: boolean;
  macOS: boolean;
  updaterLogPath: string;
  appVersion: string;
}

export interface Position {
  x: number;
  y: number;
}

export interface Size {
  width: number;
  height: number;
}

export interface Monitor {
  name: string | null;
  position: Position;
  size: Size;
  workArea: { position: Position; size: Size };
  scaleFactor: number;
}

export interface UpdateOffer {
  rid: number;
  version: string;
  currentVersion: string;
  date: string | null;
  body: string | null;
}

type NoArgs = Record<string, never>;

// Every call the page may make, with its arguments and its answer.
export interface Commands {
  // watch: the prompt an open editor shows; "watched" says what became of it when the filters leave it out
  load_library: { args: { held: number | null; watch?: Id }; answer: Delivery & { watched?: Prompt | null } };
  change_library: { args: { change: Change; held: number | null }; answer: Delivery & { promptId: Id | null } };
  compose_draft: { args: { text: string; blocks: Block[]; chosen: Id[] }; answer: string };
  runtime_info: { args: NoArgs; answer: RuntimeInfo };
  updater_trace: { args: { event: string; detail: string | null }; answer: null };
  restart_app: { args: NoArgs; answer: null };
  quit_app: { args: NoArgs; answer: null };
  install_agent_skill: { args: NoArgs; answer: string[] };
  set_drag_region: { args: { width: number; height: number }; answer: null };
  "clipboard.write_text": { args: { text: string }; answer: null };
  "window.current_monitor": { args: NoArgs; answer: Monitor | null };
  "window.inner_size": { args: NoArgs; answer: Size };
  "window.outer_size": { args: NoArgs; answer: Size };
  "window.outer_position": { args: NoArgs; answer: Position };
  "window.scale_factor": { args: NoArgs; answer: number };
  "window.hide": { args: NoArgs; answer: null };
  "window.set_min_size": { args: Size; answer: null };
  "window.set_size": { args: Size; answer: null };
  "window.set_position": { args: Position; answer: null };
  "window.start_dragging": { args: NoArgs; answer: null };
  "webview.set_zoom": { args: { factor: number }; answer: null };
  "updater.check": { args: { timeout: number }; answer: UpdateOffer | null };
  "updater.download": { args: { rid: number; timeout: number }; answer: null };
  "updater.install": { args: { rid: number }; answer: null };
  "resources.close": { args: { rid: number }; answer: null };
}

export type CommandName = keyof Commands;

export type UpdaterProgress =
  | { rid: number; event: "Started"; data: { contentLength: number | null } }
  | { rid: number; event: "Progress"; data: { chunkLength: number } }
  | { rid: number; event: "Finished"; data?: unknown };

export interface Events {
  "library-changed": null;
  "shortcut-error": string;
  "quit-requested": null;
  "updater-progress": UpdaterProgress;
}

export type EventName = keyof Events;

interface HostBridge {
  // Resolves with the answer's JSON text (docs/bridge.md).
  post(message: { cmd: string; args: unknown }): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): number;
  unlisten(id: number): void;
}

declare global {
  interface Window {
    __vellumQuills?: HostBridge;
  }
}

// Callers always see one text, whatever shape the rejection took on its way.
export function errorText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  if (reason && typeof reason === "object" && "message" in reason) return String(reason.message);
  return String(reason);
}

export async function invoke<K extends CommandName>(
  cmd: K,
  ...rest: Commands[K]["args"] extends NoArgs ? [args?: Commands[K]["args"]] : [args: Commands[K]["args"]]
): Promise<Commands[K]["answer"]> {
  const bridge = window.__vellumQuills;
  if (!bridge) throw "The native bridge is not available.";
  try {
    // The host answers with JSON text: the page's own parser turns a large answer (the whole library)
    // into values several times faster than WebKit's conversion of a structured value.
    const text = await bridge.post({ cmd, args: rest[0] ?? {} });
    return JSON.parse(text as string) as Commands[K]["answer"];
  } catch (reason) {
    throw errorText(reason);
  }
}

export type Unlisten = () => void;

// Resolves once the handler is registered; rejects with a text when it cannot be.
export async function listen<E extends EventName>(event: E, handler: (payload: Events[E]) => void): Promise<Unlisten> {
  const dispatcher = window.__vellumQuills;
  if (!dispatcher) throw "The native event bridge is not available.";
  let id: number;
  try {
    id = dispatcher.listen(event, handler as (payload: unknown) => void);
  } catch (reason) {
    throw errorText(reason);
  }
  let listening = true;
  return () => {
    if (!listening) return;
    listening = false;
    dispatcher.unlisten(id);
  };
}

// The library client of the page. The bridge holds the snapshot last received, and every call names
// its version, so the core answers with only what differs from it (docs/bridge.md); callers always get
// the whole Snapshot. A patch is applied only to the very version it was made from: when the page
// holds another one by then (answers that crossed, a reload), the whole library is asked for instead.
let held: HeldSnapshot | null = null;
// The library last held, kept while `held` is dropped: a stored change whose answer could not be
// turned into a snapshot still answers with the newest library the page has.
let lastLibrary: Snapshot | null = null;

export const WHOLE_LOAD_ATTEMPTS = 3;
export const WHOLE_LOAD_RETRY_MS = 100;

// The core posts its answers in the order of their versions, but a whole library asked for after a
// refused patch may come back later than a newer answer: the held version only moves forward.
function keep(answer: Delivery, library: Snapshot): Snapshot {
  if (held === null || answer.version > held.version) {
    held = { version: answer.version, library };
    lastLibrary = library;
  }
  return library;
}

// A load that fails may be a moment's contention (the file locked by another writer): tried again a
// few times before its error reaches the caller.
async function loadWhole(): Promise<Snapshot> {
  for (let attempt = 1; ; attempt += 1) {
    try {
      const whole = await invoke("load_library", { held: null });
      return keep(whole, receive(null, whole));
    } catch (reason) {
      if (attempt >= WHOLE_LOAD_ATTEMPTS) throw reason;
      await new Promise((resolve) => setTimeout(resolve, WHOLE_LOAD_RETRY_MS * attempt));
    }
  }
}

async function received(answer: Delivery): Promise<Snapshot> {
  try {
    return keep(answer, receive(held, answer));
  } catch {
    // A patch for another version, or one that names records the held snapshot lacks.
    held = null;
    return loadWhole();
  }
}

// Told when a stored change had to be answered with an older library than the one it made: the page
// shows that library until it loads the library again.
const behindHandlers = new Set<() => void>();
export function onLibraryBehind(handler: () => void): Unlisten {
  behindHandlers.add(handler);
  return () => {
    behindHandlers.delete(handler);
  };
}

export const loadLibrary = async (): Promise<Snapshot> =>
  received(await invoke("load_library", { held: held?.version ?? null }));

// The library, and what became of the prompt `watch` when the filters leave it out: `outside` is then
// the prompt as stored, or null when it is gone (docs/bridge.md).
export interface Watching {
  library: Snapshot;
  watch: Id;
  outside?: Prompt | null;
}

export const loadLibraryWatching = async (watch: Id): Promise<Watching> => {
  const answer = await invoke("load_library", { held: held?.version ?? null, watch });
  const library = await received(answer);
  return answer.watched === undefined ? { library, watch } : { library, watch, outside: answer.watched };
};

export const changeLibrary = async (change: Change): Promise<Changed> => {
  const answer = await invoke("change_library", { change, held: held?.version ?? null });
  // The change is stored once the core has answered: from here the caller learns that it was saved,
  // and the id it saved under, whatever becomes of the snapshot.
  try {
    return { library: await received(answer), promptId: answer.promptId };
  } catch (reason) {
    // Another answer that came meanwhile and is at least as new already shows the change.
    if (held !== null && held.version >= answer.version) return { library: held.library, promptId: answer.promptId };
    if (lastLibrary === null) throw reason;
    // The next call asks for the whole library, and whoever shows it loads it again.
    held = null;
    for (const handler of [...behindHandlers]) handler();
    return { library: lastLibrary, promptId: answer.promptId };
  }
};

export const composeDraft = (text: string, blocks: Block[], chosen: Id[]): Promise<string> =>
  invoke("compose_draft", { text, blocks, chosen });

export const runtimeInfo = (): Promise<RuntimeInfo> => invoke("runtime_info");
export const quitApp = (): Promise<null> => invoke("quit_app");
export const restartApp = (): Promise<null> => invoke("restart_app");
export const installAgentSkill = (): Promise<string[]> => invoke("install_agent_skill");
export const setDragRegion = (width: number, height: number): Promise<null> =>
  invoke("set_drag_region", { width, height });
export const updaterTrace = (event: string, detail: string | null = null): Promise<null> =>
  invoke("updater_trace", { event, detail });

export const writeClipboardText = (text: string): Promise<null> => invoke("clipboard.write_text", { text });

export const appWindow = {
  currentMonitor: () => invoke("window.current_monitor"),
  innerSize: () => invoke("window.inner_size"),
  outerSize: () => invoke("window.outer_size"),
  outerPosition: () => invoke("window.outer_position"),
  scaleFactor: () => invoke("window.scale_factor"),
  hide: () => invoke("window.hide"),
  setMinSize: (size: Size) => invoke("window.set_min_size", size),
  setSize: (size: Size) => invoke("window.set_size", size),
  setPosition: (position: Position) => invoke("window.set_position", position),
  startDragging: () => invoke("window.start_dragging"),
};

export const setZoom = (factor: number): Promise<null> => invoke("webview.set_zoom", { factor });

export const updater = {
  check: (timeout: number) => invoke("updater.check", { timeout }),
  download: (rid: number, timeout: number) => invoke("updater.download", { rid, timeout }),
  install: (rid: number) => invoke("updater.install", { rid }),
  close: (rid: number) => invoke("resources.close", { rid }),
};
