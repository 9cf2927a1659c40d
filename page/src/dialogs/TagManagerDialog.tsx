import { Pencil, Tags, Trash } from "lucide-react";
import type { Tag } from "../bridge";
import { AppDialog } from "../components/AppDialog";
import { IconButton } from "../components/IconButton";
import { ErrorBanner } from "../shell/ErrorBanner";
import { useApp } from "../shell/AppContext";

const prompts = (count: number) => `${count} ${count === 1 ? "prompt" : "prompts"}`;

export function deleteTagRequest(tag: Tag) {
  return {
    title: `Delete “${tag.name}”?`,
    detail: `This removes the tag from ${prompts(tag.promptCount)}. The prompts are preserved.`,
    action: { type: "deleteTag" as const, id: tag.id },
  };
}

export function TagManagerDialog() {
  const app = useApp();
  const { busy } = app;
  const tags = app.library?.tags ?? [];
  const close = () => {
    app.setTagManagerOpen(false);
    app.setErrorText("");
  };

  return (
    <AppDialog title="Manage tags" busy={busy} onCancel={close}>
      <p>Tags are created while editing a prompt and disappear once no prompt uses them. Rename a tag here, or delete it from every prompt.</p>
      {tags.length > 0 ? (
        <div className="tag-manager-list">
          {tags.map((tag) => (
            <div key={tag.id} className="tag-manager-row">
              <span className="tag-manager-name">
                <span className="prompt-tag">{tag.name}</span>
                <small>{prompts(tag.promptCount)}</small>
              </span>
              <span className="tag-manager-actions">
                <IconButton label={`Rename ${tag.name}`} disabled={busy} onClick={() => app.openTagDialog(tag.id, tag.name)}>
                  <Pencil size={14} aria-hidden="true" />
                </IconButton>
                <IconButton label={`Delete ${tag.name}`} disabled={busy} onClick={() => app.setConfirmRequest(deleteTagRequest(tag))}>
                  <Trash size={14} aria-hidden="true" />
                </IconButton>
              </span>
            </div>
          ))}
        </div>
      ) : (
        <div className="tag-manager-empty">
          <Tags size={18} aria-hidden="true" />
          No tags yet.
        </div>
      )}
      <ErrorBanner />
      <div className="dialog-actions">
        <button type="button" className="solid-button" disabled={busy} onClick={close}>
          Done
        </button>
      </div>
    </AppDialog>
  );
}
