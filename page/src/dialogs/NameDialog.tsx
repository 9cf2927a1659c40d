import type { Change } from "../bridge";
import { AppDialog } from "../components/AppDialog";
import { isBlank } from "../library/text";
import { ErrorBanner } from "../shell/ErrorBanner";
import { useApp } from "../shell/AppContext";
import type { NameDialogState } from "./state";
import { useOpeningFocus } from "./useOpeningFocus";

// The change a name dialog sends; a tag is only ever renamed, so a tag without an id sends nothing.
export function nameChange(dialog: NameDialogState): Change | null {
  if (dialog.kind === "bank") {
    return dialog.id === null ? { type: "createBank", name: dialog.name } : { type: "renameBank", id: dialog.id, name: dialog.name };
  }
  return dialog.id === null ? null : { type: "renameTag", id: dialog.id, name: dialog.name };
}

export function NameDialog({ dialog }: { dialog: NameDialogState }) {
  const app = useApp();
  const { busy } = app;
  const nameInput = useOpeningFocus<HTMLInputElement>();

  const cancel = () => {
    if (app.nameDirty) {
      app.setConfirmRequest({ title: "Discard name changes?", detail: "This name has not been saved.", action: "discardName" });
    } else {
      app.setNameDialog(null);
      app.setErrorText("");
    }
  };

  const save = async () => {
    const change = nameChange(dialog);
    if (!change) return;
    if (await app.applyChange(change)) app.setNameDialog(null);
  };

  return (
    <AppDialog title={`${dialog.id === null ? "New" : "Rename"} ${dialog.kind}`} busy={busy} onCancel={cancel}>
      <form
        onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}
      >
        <label>
          Name
          <input
            ref={nameInput}
            required
            disabled={busy}
            value={dialog.name}
            onChange={(event) => {
              const name = event.target.value;
              app.setNameDialog((open) => open && { ...open, name });
            }}
          />
        </label>
        <ErrorBanner />
        <div className="dialog-actions">
          <button type="button" className="text-button" disabled={busy} onClick={cancel}>
            Cancel
          </button>
          <button type="submit" className="solid-button" disabled={busy || isBlank(dialog.name)}>
            {busy ? "Saving…" : "Save name"}
          </button>
        </div>
      </form>
    </AppDialog>
  );
}
