// What an editor without unsaved changes does when a new library arrives: it shows the record as stored
// now. Another writer (the command line, an agent) may have changed or deleted it meanwhile, and an
// editor that kept the old version would show stale data as current. An editor with unsaved changes is
// left alone: the user's typing is never replaced, and the store refuses its save if the record moved on.
import type { Snapshot } from "../bridge";
import { editorOn } from "../editor/draft";
import type { BlockEditorState, PromptEditorState } from "./AppContext";
import { blockEditorDirty, draftDiffers, promptEditorDirty } from "./derived";

export function followStoredPrompt(editor: PromptEditorState | null, library: Snapshot): PromptEditorState | null {
  if (!editor || editor.stored === null || promptEditorDirty(editor)) return editor;
  const prompt = library.prompts.find((each) => each.id === editor.draft.id);
  // Not listed: outside the current filters, or deleted. A save finds out which.
  if (!prompt) return editor;
  // Another prompt under a reused id: the one the editor was opened on is gone.
  if (prompt.createdAt !== editor.stored.createdAt) return null;
  const now = editorOn(prompt, library);
  if (prompt.updatedAt === editor.stored.updatedAt && !draftDiffers(now.draft, editor.original)) return editor;
  return now;
}

export function followStoredBlock(editor: BlockEditorState | null, library: Snapshot): BlockEditorState | null {
  if (!editor || editor.original.id === null || blockEditorDirty(editor)) return editor;
  const block = library.sharedBlocks.find((each) => each.id === editor.original.id);
  // Every shared block is in every snapshot, so a missing one was deleted.
  if (!block) return null;
  if (JSON.stringify(block) === JSON.stringify(editor.original)) return editor;
  return { draft: block, original: block };
}
