// Copying a prompt: the clipboard gets its composed text, then the copy is recorded under the same
// hold of the operation lock, so nothing else changes the library in between.
import { useCallback } from "react";
import { changeLibrary, errorText as textOf, writeClipboardText, type Prompt } from "../bridge";
import { useApp } from "../shell/AppContext";

export const COPIED = "Copied to clipboard";

export function useCopyPrompt(): (prompt: Prompt) => Promise<void> {
  const { operationLock, changeCounter, setBusy, setErrorText, setLibrary, showToast } = useApp();
  return useCallback(
    async (prompt: Prompt) => {
      // A second click while any library operation runs does nothing at all.
      if (operationLock.current) return;
      operationLock.current = true;
      setBusy(true);
      setErrorText("");
      try {
        try {
          await writeClipboardText(prompt.composed);
        } catch (reason) {
          setErrorText(`Could not copy: ${textOf(reason)}`);
          return;
        }
        showToast(COPIED);
        try {
          const answer = await changeLibrary({ type: "recordCopy", id: prompt.id });
          changeCounter.current += 1;
          setLibrary(answer.library);
        } catch (reason) {
          setErrorText(`Copied, but recent-copy order could not be saved: ${textOf(reason)}`);
        }
      } finally {
        operationLock.current = false;
        setBusy(false);
      }
    },
    [operationLock, changeCounter, setBusy, setErrorText, setLibrary, showToast],
  );
}
