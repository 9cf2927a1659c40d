// The bar under the Manage list that acts on every ticked prompt that is visible.
import { FolderInput, Shapes, Tags, Trash, X } from "lucide-react";
import type { ReactNode } from "react";
import { SelectMenu } from "../components/SelectMenu";
import { TypeIcon } from "../components/TypeIcon";
import { useApp } from "../shell/AppContext";
import { AddTagMenu } from "./AddTagMenu";
import { useBulkChange } from "./useBulkChange";

export function BulkBar() {
  const { library, busy, bulkPromptIds: ids, bulkTags, visiblePrompts, setCheckedIds, setConfirmRequest } = useApp();
  const applyBulkChange = useBulkChange();
  const { banks, promptTypes, tags } = library!;
  const count = ids.length;

  return (
    <div className="bulk-bar" role="toolbar" aria-label="Bulk actions">
      <div className="bulk-bar-heading">
        <strong>{count} selected</strong>
        {count < visiblePrompts.length && (
          <button
            type="button"
            className="bulk-link"
            disabled={busy}
            onClick={() => setCheckedIds(new Set(visiblePrompts.map((prompt) => prompt.id)))}
          >
            Select all {visiblePrompts.length}
          </button>
        )}
        <span className="editor-spacer" />
        <button type="button" className="bulk-clear" aria-label="Clear selection" title="Clear selection" disabled={busy} onClick={() => setCheckedIds(new Set())}>
          <X size={14} aria-hidden="true" />
        </button>
      </div>
      <div className="bulk-actions">
        <SelectMenu
          label="Move selected prompts to bank"
          className="bulk-action"
          placement="above"
          value={null}
          options={banks.map((bank) => ({ value: bank.id, label: bank.name }))}
          triggerTitle="Move selected prompts to bank"
          triggerContent={<BulkLabel icon={<FolderInput size={16} aria-hidden="true" />} text="Move" />}
          disabled={busy}
          onChange={(bankId) => void applyBulkChange({ type: "movePrompts", ids, bankId: Number(bankId) })}
        />
        <SelectMenu<"none" | number>
          label="Set type of selected prompts"
          className="bulk-action"
          placement="above"
          value={null}
          options={[
            { value: "none", label: "No type" },
            ...promptTypes.map((type) => ({ value: type.id, label: type.name, icon: <TypeIcon icon={type.icon} size={14} /> })),
          ]}
          triggerTitle="Set type of selected prompts"
          triggerContent={<BulkLabel icon={<Shapes size={16} aria-hidden="true" />} text="Type" />}
          disabled={busy}
          onChange={(value) =>
            void applyBulkChange({ type: "setPromptsType", ids, promptTypeId: value === "none" ? null : Number(value) })
          }
        />
        <AddTagMenu tags={tags} disabled={busy} onAdd={(tagName) => applyBulkChange({ type: "tagPrompts", ids, tagName })} />
        <SelectMenu
          label="Remove a tag from selected prompts"
          className="bulk-action"
          placement="above"
          value={null}
          options={bulkTags.map((tag) => ({ value: tag.id, label: tag.name }))}
          triggerTitle="Remove a tag from selected prompts"
          triggerContent={<BulkLabel icon={<Tags size={16} aria-hidden="true" />} text="Untag" />}
          disabled={busy || bulkTags.length === 0}
          onChange={(tagId) => void applyBulkChange({ type: "untagPrompts", ids, tagId: Number(tagId) })}
        />
        <button
          type="button"
          className="bulk-action bulk-delete"
          disabled={busy}
          onClick={() =>
            setConfirmRequest({
              title: count === 1 ? "Delete 1 prompt?" : `Delete ${count} prompts?`,
              detail: "This permanently deletes the selected prompts and their options.",
              action: { type: "deletePrompts", ids },
            })
          }
        >
          <Trash size={16} aria-hidden="true" />
          <span>Delete</span>
        </button>
      </div>
    </div>
  );
}

function BulkLabel({ icon, text }: { icon: ReactNode; text: string }) {
  return (
    <>
      {icon}
      <span>{text}</span>
    </>
  );
}
