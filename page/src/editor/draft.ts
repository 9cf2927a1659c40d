// The prompt editor's draft: how it is opened, edited block by block, and turned into the one change
// a save sends.
import type { Block, Change, ExpectedPrompt, Prompt, Snapshot } from "../bridge";
import type { PromptEditorState } from "../shell/AppContext";
import { blocksToSave, sameKey, templateKeys, type PromptDraft } from "../library/model";
import { isBlank, renameMarkers } from "../library/text";

export function draftFromPrompt(prompt: Prompt, library: Pick<Snapshot, "tags">): PromptDraft {
  const names = new Map(library.tags.map((tag) => [tag.id, tag.name]));
  return {
    id: prompt.id,
    bankId: prompt.bankId,
    promptTypeId: prompt.promptTypeId,
    flagged: prompt.flagged,
    name: prompt.name,
    text: prompt.text,
    blocks: prompt.blocks,
    tagNames: prompt.tagIds.flatMap((id) => {
      const name = names.get(id);
      return name === undefined ? [] : [name];
    }),
  };
}

// An editor opened on a stored prompt, clean, remembering which stored version it started from.
export function editorOn(prompt: Prompt, library: Pick<Snapshot, "tags">): PromptEditorState {
  const draft = draftFromPrompt(prompt, library);
  return { draft, original: draft, stored: prompt };
}

// What a save or a delete from this editor would overwrite, as the editor opened it. Tags go by name:
// a tag renamed elsewhere keeps its id but not what the draft would store.
export function expectedPrompt(editor: Pick<PromptEditorState, "original"> & { stored: Prompt }): ExpectedPrompt {
  const { id, createdAt, updatedAt, bankId, promptTypeId, flagged, name, text, blocks } = editor.stored;
  return { id, createdAt, updatedAt, bankId, promptTypeId, flagged, name, text, tagNames: editor.original.tagNames, blocks: blocks.map(plainBlock) };
}

function plainBlock({ id, key, mode, shared, options }: Block): Block {
  return { id, key, mode, shared, options };
}

// Remembers, the first time the draft takes a stored shared block to edit, the block as stored then.
export function withSharedBase(draft: PromptDraft, block: Block, sharedBlocks: readonly Block[]): PromptDraft {
  if (!block.shared || block.id === null || draft.sharedBases?.some((base) => base.id === block.id)) return draft;
  const stored = sharedBlocks.find((each) => each.id === block.id);
  if (!stored) return draft;
  return { ...draft, sharedBases: [...(draft.sharedBases ?? []), plainBlock(stored)] };
}

export function newPromptDraft(library: Pick<Snapshot, "preferences">): PromptDraft {
  const { bankId, promptTypeIds } = library.preferences;
  return {
    id: null,
    bankId,
    promptTypeId: promptTypeIds.length === 1 ? promptTypeIds[0] : null,
    flagged: false,
    name: "",
    text: "",
    blocks: [],
    tagNames: [],
  };
}

// An edited block takes the place of the block of its key; only a block the draft did not hold yet is
// appended. Keeping the place means an edit taken back leaves the draft equal to what was opened.
export function withBlockEdited(blocks: readonly Block[], edited: Block): Block[] {
  const at = blocks.findIndex((block) => sameKey(block.key, edited.key));
  if (at < 0) return [...blocks, edited];
  return blocks.flatMap((block, index) => (index === at ? [edited] : sameKey(block.key, edited.key) ? [] : [block]));
}

// Renames the block of `oldKey` and its markers. The block keeps its place; a block of the new key that
// the draft still held for a marker no longer in the text gives way, or it would shadow the renamed one.
export function withBlockRenamed(draft: PromptDraft, block: Block, newKey: string): PromptDraft {
  const renamed = { ...block, key: newKey };
  const oldKey = block.key;
  const kept = draft.blocks.filter((each) => sameKey(each.key, oldKey) || !sameKey(each.key, newKey));
  const at = kept.findIndex((each) => sameKey(each.key, oldKey));
  const blocks =
    at < 0
      ? [...kept, renamed]
      : kept.flatMap((each, index) => (index === at ? [renamed] : sameKey(each.key, oldKey) ? [] : [each]));
  return { ...draft, text: renameMarkers(draft.text, oldKey, newKey), blocks };
}

// "block", then "block2", "block3"...: the first not used by a marker of the text or a shared block.
// Keys only the draft's blocks hold do not count, so a former block of that name comes back.
export function inventBlockKey(text: string, sharedBlocks: readonly Pick<Block, "key">[]): string {
  const used = [...templateKeys(text), ...sharedBlocks.map((block) => block.key)];
  for (let number = 1; ; number += 1) {
    const key = number === 1 ? "block" : `block${number}`;
    if (!used.some((each) => sameKey(each, key))) return key;
  }
}

// Exactly the keys of savePrompt: the store refuses any other. A stored prompt's save names the prompt
// as the editor opened it, and every shared block it writes as the draft took it, so the store never
// writes over what another writer saved meanwhile.
export function savePromptChange(
  draft: PromptDraft & { bankId: number },
  sharedBlocks: readonly Block[],
  editor: Pick<PromptEditorState, "original" | "stored"> | null = null,
): Change {
  const blocks = blocksToSave(draft, sharedBlocks);
  const change: Change = {
    type: "savePrompt",
    id: draft.id,
    bankId: draft.bankId,
    promptTypeId: draft.promptTypeId,
    flagged: draft.flagged,
    name: draft.name,
    text: draft.text,
    blocks,
    tagNames: draft.tagNames,
  };
  const stored = editor?.stored;
  if (draft.id !== null && editor && stored && stored.id === draft.id) change.expectedPrompt = expectedPrompt({ ...editor, stored });
  const bases = blocks.flatMap((block) => {
    const base = block.shared && block.id !== null ? draft.sharedBases?.find((each) => each.id === block.id) : undefined;
    return base ? [base] : [];
  });
  if (bases.length > 0) change.expectedSharedBlocks = bases;
  return change;
}

// The question names the prompt as the editor opened it, and the deletion is refused when the stored
// prompt is no longer that one.
export function deletePromptRequest(editor: Pick<PromptEditorState, "original" | "stored"> & { original: { id: number } }) {
  const { original, stored } = editor;
  const name = original.name;
  const action: Change = { type: "deletePrompts", ids: [original.id] };
  if (stored && stored.id === original.id) action.expectedPrompts = [expectedPrompt({ original, stored })];
  return {
    title: isBlank(name) ? "Delete this prompt?" : `Delete “${name}”?`,
    detail: "This permanently deletes the prompt and its own blocks. Shared blocks stay in the library.",
    action,
  };
}
