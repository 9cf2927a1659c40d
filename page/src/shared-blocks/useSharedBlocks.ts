// The operations of the shared-block editor: open, new, save, cancel, delete and open a user.
import { useCallback, useRef } from "react";
import type { Block, Change, Id, LibraryBlock } from "../bridge";
import { sameKey } from "../library/model";
import { trimText } from "../library/text";
import { useApp } from "../shell/AppContext";

export const NEW_SHARED_BLOCK: Block = { id: null, key: "", mode: "one", shared: true, options: [] };

// A stored block's save names the version the editor started from, so the store never writes over what
// another writer saved meanwhile.
export function saveSharedBlockChange(draft: Block, original: Block, key: string): Change {
  const change: Change = { type: "saveSharedBlock", block: { ...draft, key, shared: true } };
  if (draft.id !== null && original.id === draft.id) {
    const { id, key: storedKey, mode, shared, options } = original;
    change.expectedBlock = { id, key: storedKey, mode, shared, options };
  }
  return change;
}

export function useSharedBlocks() {
  const app = useApp();
  const latest = useRef(app);
  latest.current = app;

  const openBlock = useCallback((block: LibraryBlock | Block) => {
    const { setErrorText, setBlockEditor } = latest.current;
    setErrorText("");
    setBlockEditor({ draft: block, original: block });
  }, []);

  const newBlock = useCallback(() => openBlock(NEW_SHARED_BLOCK), [openBlock]);

  const saveSharedBlockDraft = useCallback(async () => {
    const { blockEditor, applyChange, setBlockEditor, showToast } = latest.current;
    if (!blockEditor) return;
    const key = trimText(blockEditor.draft.key);
    const answer = await applyChange(saveSharedBlockChange(blockEditor.draft, blockEditor.original, key));
    if (!answer) return;
    const saved = answer.library.sharedBlocks.find((block) => sameKey(block.key, key));
    setBlockEditor(saved ? { draft: saved, original: saved } : null);
    showToast("Block saved");
  }, []);

  const cancel = useCallback(() => {
    const { blockDirty, setConfirmRequest, setBlockEditor } = latest.current;
    if (blockDirty) {
      setConfirmRequest({
        title: "Discard block changes?",
        detail: "The unsaved changes to this shared block will be lost.",
        action: "discardBlock",
      });
    } else {
      setBlockEditor(null);
    }
  }, []);

  const requestDelete = useCallback(() => {
    const { blockEditor, setConfirmRequest } = latest.current;
    const original = blockEditor?.original;
    if (!original || original.id === null) return;
    setConfirmRequest({
      title: `Delete “${original.key}”?`,
      detail: "No prompt uses this shared block. Its options are deleted.",
      action: { type: "deleteSharedBlock", id: original.id },
    });
  }, []);

  const openUser = useCallback((promptId: Id) => {
    const { library, setSidebarTab, openEditor } = latest.current;
    const prompt = library?.prompts.find((each) => each.id === promptId);
    if (!prompt) return;
    setSidebarTab("prompts");
    openEditor(prompt);
  }, []);

  return { openBlock, newBlock, saveSharedBlockDraft, cancel, requestDelete, openUser };
}
