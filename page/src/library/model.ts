// The page's client model: labels, draft blocks, grouping and the arrangement summary.
import type { Block, BlockOption, GroupField, Id, Prompt, PromptType, Snapshot, SortOrder } from "../bridge";
import { firstLine, sameKey, templateKeys, trimText, isBlank } from "./text";

export { firstLine, sameKey, validKey, templateKeys, renameMarkers, MARKER_PATTERN } from "./text";

export function promptLabel(prompt: Pick<Prompt, "name" | "text">): string {
  return trimText(prompt.name) || firstLine(prompt.text) || "Untitled prompt";
}

export function optionLabel(option: Pick<BlockOption, "name">, index: number): string {
  return trimText(option.name) || `Option ${index + 1}`;
}

// What the prompt editor edits: the fields that savePrompt sends.
export interface PromptDraft {
  id: Id | null;
  // null only for a new prompt opened while all banks are shown, until a bank is chosen
  bankId: Id | null;
  promptTypeId: Id | null;
  flagged: boolean;
  name: string;
  text: string;
  blocks: Block[];
  tagNames: string[];
  // Each stored shared block the draft has edited, as it was stored when the draft took it; the save
  // names them, so the store never writes over another writer's later version. Not an edit itself.
  sharedBases?: Block[];
}

export function draftBlocks(draft: Pick<PromptDraft, "text" | "blocks">, sharedBlocks: readonly Block[]): Block[] {
  return templateKeys(draft.text).map(
    (key) =>
      draft.blocks.find((block) => sameKey(block.key, key)) ??
      sharedBlocks.find((block) => sameKey(block.key, key)) ?? { id: null, key, mode: "one", shared: false, options: [] },
  );
}

// Shared blocks the draft merely uses are saved by the store already; only the draft's own blocks go out.
export function blocksToSave(draft: Pick<PromptDraft, "text" | "blocks">, sharedBlocks: readonly Block[]): Block[] {
  const shared = new Set(sharedBlocks.map((block) => block.id));
  const own = new Set(draft.blocks.map((block) => block.id));
  return draftBlocks(draft, sharedBlocks).filter((block) => block.id === null || !shared.has(block.id) || own.has(block.id));
}

export function blocksComplete(draft: Pick<PromptDraft, "text" | "blocks">, sharedBlocks: readonly Block[]): boolean {
  return blocksToSave(draft, sharedBlocks).every(
    (block) => block.options.every((option) => !isBlank(option.text)) && (block.mode !== "fixed" || block.options.length === 1),
  );
}

export const GROUP_FIELDS: readonly GroupField[] = ["type"];
export const GROUP_LABELS: Record<GroupField, string> = { type: "Type" };
export const ORDER_LABELS: Record<SortOrder, string> = {
  date: "Date added",
  recent: "Recently copied",
  usage: "Most used",
  name: "Name",
};

export interface PromptGroup {
  key: string;
  label: string;
  prompts: Prompt[];
}

export function groupPrompts(prompts: readonly Prompt[], field: GroupField, promptTypes: readonly PromptType[]): PromptGroup[] {
  const ranks = new Map(promptTypes.map((type, index) => [type.id, index]));
  const groups = new Map<string, PromptGroup & { rank: number }>();
  for (const prompt of prompts) {
    const rank = prompt.promptTypeId === null ? undefined : ranks.get(prompt.promptTypeId);
    const type = rank === undefined ? undefined : promptTypes[rank];
    const key = `${field}:${type ? String(type.id) : "none"}`;
    let group = groups.get(key);
    if (!group) {
      group = { key, label: type ? type.name : "No type", prompts: [], rank: rank ?? promptTypes.length };
      groups.set(key, group);
    }
    group.prompts.push(prompt);
  }
  return [...groups.values()].sort((a, b) => a.rank - b.rank).map(({ key, label, prompts: members }) => ({ key, label, prompts: members }));
}

export function arrangementSummary(library: Pick<Snapshot, "preferences">): string {
  const { groupBy, orderBy } = library.preferences;
  return `${groupBy === null ? "No groups" : GROUP_LABELS[groupBy]} · ${ORDER_LABELS[orderBy]}`;
}

// The lower-cased texts a prompt is searched by are kept per prompt object: a snapshot's prompts are
// searched on every keystroke, and lower-casing every composed text each time makes a large library
// lag behind the typing. Tag names are looked up afresh, since they come with their own map.
//
// Every answer brings every prompt as a new object, while a change alters one prompt or a few; and in
// WebKit, lower-casing with the locale's rules costs far more than comparing the texts (figures in
// docs/performance.md). So the texts of the previous prompt list are kept by prompt id, and a prompt
// whose texts are unchanged reuses their lower-cased forms. Only the latest two lists are kept, and
// the older one only until the latest is prepared, so neither a deleted prompt nor an old snapshot
// stays alive through them.
interface PreparedTexts {
  sources: string[];
  lowered: string[];
}
const searchTexts = new WeakMap<Prompt, PreparedTexts>();
let latestList: readonly Prompt[] | null = null;
let latestTexts = new Map<Id, PreparedTexts>();
let previousTexts = new Map<Id, PreparedTexts>();

function noteList(prompts: readonly Prompt[]) {
  if (prompts === latestList) return;
  latestList = prompts;
  previousTexts = latestTexts;
  latestTexts = new Map();
}

function sourceTexts(prompt: Prompt): string[] {
  const texts = [prompt.name, prompt.composed];
  for (const block of prompt.blocks) for (const option of block.options) texts.push(option.name, option.text);
  return texts;
}

function sameTexts(a: readonly string[], b: readonly string[]): boolean {
  if (a.length !== b.length) return false;
  for (let index = 0; index < a.length; index++) if (a[index] !== b[index]) return false;
  return true;
}

function textsOf(prompt: Prompt): string[] {
  let prepared = searchTexts.get(prompt);
  if (!prepared) {
    const sources = sourceTexts(prompt);
    const last = previousTexts.get(prompt.id);
    const lowered = last && sameTexts(last.sources, sources) ? last.lowered : sources.map((text) => text.toLocaleLowerCase());
    prepared = { sources, lowered };
    searchTexts.set(prompt, prepared);
  }
  latestTexts.set(prompt.id, prepared);
  return prepared.lowered;
}

// Prepares the search texts of `prompts` from `start` while `more()` allows; answers where it stopped.
// Called in idle time after a snapshot arrives, so the first keystroke finds them ready.
export function prepareSearch(prompts: readonly Prompt[], start: number, more: () => boolean): number {
  noteList(prompts);
  let index = start;
  while (index < prompts.length && more()) {
    const end = Math.min(prompts.length, index + 200);
    for (; index < end; index++) textsOf(prompts[index]);
  }
  if (index === prompts.length) previousTexts = new Map();
  return index;
}

// The search of the Use toolbar and the Manage sidebar: names, composed text, own options and tags.
export function searchPrompts(prompts: readonly Prompt[], query: string, tagNames: ReadonlyMap<Id, string>): Prompt[] {
  const needle = query.trim().toLocaleLowerCase();
  if (needle === "") return prompts as Prompt[];
  noteList(prompts);
  return prompts.filter(
    (prompt) =>
      textsOf(prompt).some((text) => text.includes(needle)) ||
      prompt.tagIds.some((id) => (tagNames.get(id) ?? "").toLocaleLowerCase().includes(needle)),
  );
}
