import { useCallback, useRef } from "react";
import type { Change, Changed, Prompt, Snapshot, ViewMode } from "../bridge";
import type { PromptEditorState, Setter } from "../shell/AppContext";
import { editorOn, newPromptDraft } from "./draft";

export const FINISH_FIRST = "Finish or cancel your unsaved prompt before opening another.";

export interface OpenEditorInputs {
  library: Snapshot | null;
  viewMode: ViewMode;
  promptEditor: PromptEditorState | null;
  promptDirty: boolean;
  operationLock: { current: boolean };
  applyChange: (change: Change) => Promise<Changed | undefined>;
  setPromptEditor: Setter<PromptEditorState | null>;
  setErrorText: Setter<string>;
}

// App's openEditor and reopenEditor. openEditor edits the given prompt, or starts a new one; from the
// Use view it switches to Manage first, and it never replaces a draft with unsaved changes.
export function useOpenEditor(inputs: OpenEditorInputs) {
  const latest = useRef(inputs);
  latest.current = inputs;

  const reopenEditor = useCallback((prompt: Prompt, library: Snapshot) => {
    latest.current.setPromptEditor(editorOn(prompt, library));
  }, []);

  const openEditor = useCallback(async (prompt?: Prompt) => {
    const { library, viewMode, promptEditor, promptDirty, operationLock, applyChange, setPromptEditor, setErrorText } = latest.current;
    if (!library || library.banks.length === 0 || operationLock.current) return;
    let current = library;
    if (viewMode === "use") {
      const answer = await applyChange({ type: "setViewMode", viewMode: "manage" });
      if (!answer) return;
      current = answer.library;
      if (promptDirty) {
        if ((promptEditor?.draft.id ?? null) !== (prompt?.id ?? null)) setErrorText(FINISH_FIRST);
        return;
      }
    }
    setErrorText("");
    if (prompt) {
      setPromptEditor(editorOn(prompt, current));
    } else {
      const draft = newPromptDraft(current);
      setPromptEditor({ draft, original: draft, stored: null });
    }
  }, []);

  return { openEditor, reopenEditor };
}
