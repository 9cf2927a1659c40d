// What an editor without unsaved changes does when a new library arrives: it shows the record as stored
// now. Another writer (the command line, an agent) may have changed or deleted it meanwhile, and an
// editor that kept the old version would show stale data as current. An editor with unsaved changes is
// left alone: the user's typing is never replaced, and the store refuses its save if the record moved on.
import type { Prompt, Snapshot } from "../bridge";
import { editorOn, expectedPrompt } from "../editor/draft";
import type { BlockEditorState, PromptEditorState } from "./AppContext";
import { blockEditorDirty, promptEditorDirty } from "./derived";

// What a load that watched the editor's prompt said of it when the filters left it out (bridge's
// `Watching`): the prompt as stored, or null when it is gone.
export interface OutsideView {
  watch: number;
  outside?: Prompt | null;
}

export function followStoredPrompt(editor: PromptEditorState | null, library: Snapshot, outsideView?: OutsideView): PromptEditorState | null {
  if (!editor || editor.stored === null || promptEditorDirty(editor)) return editor;
  const id = editor.draft.id;
  const listed = library.prompts.find((each) => each.id === id);
  const prompt = listed ?? (outsideView?.watch === id ? outsideView.outside : undefined);
  // Gone, whatever the filters show.
  if (prompt === null) return null;
  // Not listed, and nothing said of it: outside the filters as far as this library tells.
  if (prompt === undefined) return editor;
  // Another prompt under a reused id: the one the editor was opened on is gone.
  if (prompt.createdAt !== editor.stored.createdAt) return null;
  const now = editorOn(prompt, library);
  const same = JSON.stringify(expectedPrompt({ original: now.original, stored: prompt })) === JSON.stringify(expectedPrompt({ ...editor, stored: editor.stored }));
  return same ? editor : now;
}

export function followStoredBlock(editor: BlockEditorState | null, library: Snapshot): BlockEditorState | null {
  if (!editor || editor.original.id === null || blockEditorDirty(editor)) return editor;
  const block = library.sharedBlocks.find((each) => each.id === editor.original.id);
  // Every shared block is in every snapshot, so a missing one was deleted.
  if (!block) return null;
  if (JSON.stringify(block) === JSON.stringify(editor.original)) return editor;
  return { draft: block, original: block };
}
