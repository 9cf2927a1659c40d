// Sends a change to several prompts, then brings an open editor up to date with what it changed.
import { useCallback, useRef } from "react";
import type { Change } from "../bridge";
import { useApp } from "../shell/AppContext";

export type BulkChange = Extract<Change, { type: "movePrompts" | "setPromptsType" | "tagPrompts" | "untagPrompts" }>;

export const SAVE_OPEN_PROMPT_FIRST = "Save or discard the open prompt before changing several prompts.";

export function useBulkChange(): (change: BulkChange) => Promise<boolean> {
  const app = useApp();
  const latest = useRef(app);
  latest.current = app;
  return useCallback(async (change: BulkChange) => {
    const { promptDirty, setErrorText, applyChange } = latest.current;
    if (promptDirty) {
      setErrorText(SAVE_OPEN_PROMPT_FIRST);
      return false;
    }
    const answer = await applyChange(change);
    if (!answer) return false;
    // The editor is read again after the answer, since it may have been closed meanwhile.
    const { promptEditor, reopenEditor, setPromptEditor } = latest.current;
    const openId = promptEditor?.draft.id;
    if (openId != null && change.ids.includes(openId)) {
      const prompt = answer.library.prompts.find((each) => each.id === openId);
      if (prompt) reopenEditor(prompt, answer.library);
      else setPromptEditor(null);
    }
    return true;
  }, []);
}
