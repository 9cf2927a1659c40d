// Values App derives from its state on every render.
import type { Block, Id, Snapshot } from "../bridge";
import type { NameDialogState, TypeFormState } from "../dialogs/state";
import type { PromptDraft } from "../library/model";
import type { BankOption, BlockEditorState, PromptEditorState } from "./AppContext";

export function draftDiffers(draft: PromptDraft, original: PromptDraft): boolean {
  return (
    draft.name !== original.name ||
    draft.text !== original.text ||
    draft.bankId !== original.bankId ||
    JSON.stringify(draft.blocks) !== JSON.stringify(original.blocks) ||
    draft.tagNames.length !== original.tagNames.length ||
    draft.tagNames.some((name, index) => name !== original.tagNames[index]) ||
    draft.promptTypeId !== original.promptTypeId ||
    draft.flagged !== original.flagged
  );
}

export function promptEditorDirty(editor: PromptEditorState | null): boolean {
  return editor !== null && draftDiffers(editor.draft, editor.original);
}

export function blockEditorDirty(editor: BlockEditorState | null): boolean {
  return editor !== null && JSON.stringify(editor.draft) !== JSON.stringify(editor.original);
}

export function nameDialogDirty(dialog: NameDialogState | null): boolean {
  return dialog !== null && dialog.name !== dialog.originalName;
}

export function typeFormDirty(form: TypeFormState | null): boolean {
  return form !== null && (form.name !== form.originalName || form.icon !== form.originalIcon);
}

export function bankOptions(library: Snapshot): BankOption[] {
  const total = library.banks.reduce((sum, bank) => sum + bank.promptCount, 0);
  return [
    { value: "all", label: "All banks", meta: String(total) },
    ...library.banks.map((bank) => ({ value: bank.id, label: bank.name, meta: String(bank.promptCount) })),
  ];
}

// A prompt type id leaves the filter when present and joins it at the end otherwise; "all" clears it.
export function toggledTypeFilter(current: readonly Id[], value: "all" | Id): Id[] {
  if (value === "all") return [];
  return current.includes(value) ? current.filter((id) => id !== value) : [...current, value];
}

export function blockUsers(library: Snapshot | null, block: Block | undefined) {
  return library?.sharedBlocks.find((shared) => shared.id === block?.id)?.usedBy ?? [];
}
