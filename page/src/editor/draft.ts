// The prompt editor's draft: how it is opened, edited block by block, and turned into the one change
// a save sends.
import type { Block, Change, Prompt, Snapshot } from "../bridge";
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
  return { draft, original: draft, stored: { createdAt: prompt.createdAt, updatedAt: prompt.updatedAt } };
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

// Exactly the keys of savePrompt: the store refuses any other. A stored prompt's save names the version
// the editor started from, so the store never writes over what another writer saved meanwhile.
export function savePromptChange(
  draft: PromptDraft & { bankId: number },
  sharedBlocks: readonly Block[],
  stored: PromptEditorState["stored"] = null,
): Change {
  const change: Change = {
    type: "savePrompt",
    id: draft.id,
    bankId: draft.bankId,
    promptTypeId: draft.promptTypeId,
    flagged: draft.flagged,
    name: draft.name,
    text: draft.text,
    blocks: blocksToSave(draft, sharedBlocks),
    tagNames: draft.tagNames,
  };
  if (draft.id !== null && stored) change.expectedUpdatedAt = stored.updatedAt;
  return change;
}

export function deletePromptRequest(original: PromptDraft & { id: number }) {
  const name = original.name;
  return {
    title: isBlank(name) ? "Delete this prompt?" : `Delete “${name}”?`,
    detail: "This permanently deletes the prompt and its own blocks. Shared blocks stay in the library.",
    action: { type: "deletePrompts", ids: [original.id] } satisfies Change,
  };
}
