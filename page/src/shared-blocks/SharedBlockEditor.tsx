// The detail pane of the Shared blocks tab: the open block's editor, or a note when none is open.
import { ChevronRight, Link2, Trash } from "lucide-react";
import type { FormEvent } from "react";
import { EditorFooter } from "../components/EditorFooter";
import { validKey } from "../library/model";
import { isBlank } from "../library/text";
import { useApp } from "../shell/AppContext";
import { SharedBlockFields } from "./SharedBlockFields";
import { useSharedBlocks } from "./useSharedBlocks";

export function SharedBlockPane() {
  const { blockEditor } = useApp();
  // Keyed by the block, so that opening New from another block shows a fresh form that takes the focus.
  return blockEditor ? <SharedBlockEditor key={blockEditor.original.id ?? "new"} /> : <NoSharedBlockOpen />;
}

function NoSharedBlockOpen() {
  return (
    <section className="management-detail-empty">
      <Link2 size={28} strokeWidth={1.3} aria-hidden="true" />
      <h2>No shared block open</h2>
      <p>
        Pick a shared block to edit it for every prompt that uses it, or create one. Renaming a block updates its markers in
        those prompts.
      </p>
    </section>
  );
}

export function SharedBlockEditor() {
  const { library, busy, blockEditor, setBlockEditor, blockDirty, openBlockUsers } = useApp();
  const { saveSharedBlockDraft, cancel, requestDelete, openUser } = useSharedBlocks();
  const { draft, original } = blockEditor!;
  const saved = original.id !== null;
  const used = openBlockUsers.length > 0;
  const canSave =
    !busy &&
    blockDirty &&
    validKey(draft.key) &&
    draft.options.every((option) => !isBlank(option.text)) &&
    (draft.mode !== "fixed" || draft.options.length === 1);
  const openable = blockDirty ? new Set<number>() : new Set(library!.prompts.map((prompt) => prompt.id));

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (canSave) void saveSharedBlockDraft();
  };

  return (
    <form className="editor" onSubmit={submit}>
      <header className="editor-crumb">
        <span className="crumb-bank">Shared blocks</span>
        <ChevronRight size={14} aria-hidden="true" />
        <strong>{original.key === "" ? "New block" : original.key}</strong>
        <span className="editor-spacer" />
        {blockDirty && (
          <span className="unsaved-chip">
            <i />
            Unsaved changes
          </span>
        )}
      </header>
      <fieldset className="editor-fields" disabled={busy}>
        <div className="shared-block-page">
          <SharedBlockFields
            draft={draft}
            originalKey={saved ? original.key : null}
            usedBy={openBlockUsers}
            openablePromptIds={openable}
            onDraft={(next) => setBlockEditor((current) => (current ? { ...current, draft: next } : current))}
            onOpenPrompt={openUser}
          />
        </div>
      </fieldset>
      <EditorFooter busy={busy} canSave={canSave} onCancel={cancel}>
        {saved && (
          <button
            type="button"
            className="danger-button"
            disabled={busy || used}
            title={used ? "Remove its marker from every prompt that uses it first" : undefined}
            onClick={requestDelete}
          >
            <Trash size={15} aria-hidden="true" />
            Delete
          </button>
        )}
      </EditorFooter>
    </form>
  );
}
