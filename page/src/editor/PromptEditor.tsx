import { ChevronRight, Folder, Link2, Plus, Star, Trash } from "lucide-react";
import { useRef } from "react";
import { SelectMenu, type SelectOption } from "../components/SelectMenu";
import { EditorFooter } from "../components/EditorFooter";
import { TypeIcon } from "../components/TypeIcon";
import { blocksComplete, promptLabel, type PromptDraft } from "../library/model";
import { isBlank } from "../library/text";
import { useApp } from "../shell/AppContext";
import { deletePromptRequest, inventBlockKey, savePromptChange } from "./draft";
import { EditorSide } from "./EditorSide";
import { TagInput } from "./TagInput";
import { TemplateInput } from "./TemplateInput";

const NO_CHOICES: number[] = [];

// The Manage view's detail pane for one prompt. Nothing reaches the store before Save.
export function PromptEditor() {
  const app = useApp();
  const { library, promptEditor, busy, promptDirty, savedPrompt } = app;
  const templateRef = useRef<HTMLTextAreaElement>(null);
  // Which field takes the focus is decided once, when the pane first appears.
  const firstShownNew = useRef(promptEditor?.draft.id === null);
  if (!library || !promptEditor) return null;
  const { draft, original } = promptEditor;
  const sharedBlocks = library.sharedBlocks;

  const edit = (next: PromptDraft) => app.setPromptEditor((editor) => editor && { ...editor, draft: next });
  const set = <K extends keyof PromptDraft>(field: K, value: PromptDraft[K]) =>
    app.setPromptEditor((editor) => editor && { ...editor, draft: { ...editor.draft, [field]: value } });

  const insertBlockMarker = (requested: string) => {
    // The text area holds the newest text even while the draft is still taking in the last key press.
    const area = templateRef.current;
    const text = area ? area.value : draft.text;
    const key = requested === "" ? inventBlockKey(text, sharedBlocks) : requested;
    const start = area ? area.selectionStart : text.length;
    const end = area ? area.selectionEnd : text.length;
    const marker = `{{${key}}}`;
    set("text", text.slice(0, start) + marker + text.slice(end));
    requestAnimationFrame(() => {
      const element = templateRef.current;
      if (!element) return;
      element.focus();
      element.setSelectionRange(start + marker.length, start + marker.length);
    });
  };

  const save = async () => {
    if (draft.bankId === null) return;
    app.hideToast();
    const answer = await app.applyChange(savePromptChange({ ...draft, bankId: draft.bankId }, sharedBlocks, promptEditor));
    if (!answer) return;
    app.showToast("Prompt saved");
    const saved = answer.library.prompts.find((prompt) => prompt.id === answer.promptId);
    if (saved) app.reopenEditor(saved, answer.library);
    else app.setPromptEditor(null);
  };

  const cancel = () => {
    if (promptDirty) {
      app.setConfirmRequest({
        title: "Discard prompt changes?",
        detail: "The unsaved prompt changes will be lost. Saved text will not change.",
        action: "discardEditor",
      });
    } else {
      app.setPromptEditor(null);
      app.setErrorText("");
    }
  };

  const bank = library.banks.find((each) => each.id === draft.bankId);
  const typeOptions: SelectOption<number | "none">[] = [
    { value: "none", label: "No type" },
    ...library.promptTypes.map((type) => ({ value: type.id, label: type.name, icon: <TypeIcon icon={type.icon} size={14} /> })),
  ];
  const insertOptions: SelectOption<string>[] = [
    { value: "", label: "New block" },
    ...sharedBlocks.map((block) => ({
      value: block.key,
      label: block.key,
      icon: <Link2 size={14} aria-hidden="true" />,
      meta: `${block.usedBy.length} ${block.usedBy.length === 1 ? "prompt" : "prompts"}`,
    })),
  ];
  const canSave = !busy && draft.bankId !== null && !isBlank(draft.text) && blocksComplete(draft, sharedBlocks);

  return (
    <form
      className="editor"
      onSubmit={(event) => {
        event.preventDefault();
        if (canSave) void save();
      }}
    >
      <header className="editor-crumb">
        <span className="crumb-bank">{bank ? bank.name : "No bank"}</span>
        <ChevronRight size={14} aria-hidden="true" />
        <strong>{draft.id === null ? "New prompt" : promptLabel(draft)}</strong>
        <span className="editor-spacer" />
        {promptDirty && (
          <span className="unsaved-chip">
            <i />
            Unsaved changes
          </span>
        )}
        {draft.id !== null && savedPrompt && (
          <span className="crumb-stats">
            {savedPrompt.copyCount} {savedPrompt.copyCount === 1 ? "copy" : "copies"}
          </span>
        )}
      </header>
      <fieldset className="editor-fields" disabled={busy}>
        <div className="editor-body">
          <section className="editor-main" aria-label="Prompt">
            <div className="editor-name-row">
              <input
                aria-label="Name"
                placeholder="Untitled prompt"
                title="Optional. When blank, the first line of the text is shown instead."
                autoFocus={!firstShownNew.current}
                value={draft.name}
                onChange={(event) => set("name", event.target.value)}
              />
              <button
                type="button"
                className="flag-toggle"
                aria-pressed={draft.flagged}
                aria-label="Flag prompt"
                title={draft.flagged ? "Flagged" : "Not flagged"}
                onClick={() => set("flagged", !draft.flagged)}
              >
                <Star size={16} aria-hidden="true" fill={draft.flagged ? "currentColor" : "none"} />
              </button>
            </div>
            <div className="editor-meta-row">
              <SelectMenu
                className="meta-select"
                label="Prompt type"
                value={draft.promptTypeId ?? "none"}
                options={typeOptions}
                onChange={(value) => set("promptTypeId", value === "none" ? null : value)}
              />
              <SelectMenu
                className="meta-select"
                label="Bank"
                leading={<Folder size={14} aria-hidden="true" />}
                placeholder="Choose a bank"
                value={bank ? bank.id : null}
                options={library.banks.map((each) => ({ value: each.id, label: each.name }))}
                onChange={(value) => set("bankId", value)}
              />
              <div className="meta-tags" title="Type to search existing tags. New tags are created when you save.">
                <TagInput value={draft.tagNames} libraryTags={library.tags.map((tag) => tag.name)} onChange={(names) => set("tagNames", names)} />
              </div>
            </div>
            <TemplateInput ref={templateRef} value={draft.text} autoFocus={firstShownNew.current} onChange={(text) => set("text", text)} />
          </section>
          <EditorSide
            draft={draft}
            sharedBlocks={sharedBlocks}
            chosen={savedPrompt?.chosenOptionIds ?? NO_CHOICES}
            onDraft={edit}
            insertMenu={
              <SelectMenu
                className="insert-block-menu"
                label="Insert a block at the cursor"
                value={null}
                options={insertOptions}
                triggerContent={
                  <>
                    <Plus size={14} aria-hidden="true" />
                    Insert block
                  </>
                }
                onChange={insertBlockMarker}
              />
            }
          />
        </div>
      </fieldset>
      <EditorFooter busy={busy} canSave={canSave} onCancel={cancel}>
        {original.id !== null && (
          <button
            type="button"
            className="danger-button"
            disabled={busy}
            onClick={() => original.id !== null && app.setConfirmRequest(deletePromptRequest({ ...promptEditor, original: { ...original, id: original.id } }))}
          >
            <Trash size={14} aria-hidden="true" />
            Delete
          </button>
        )}
      </EditorFooter>
    </form>
  );
}
