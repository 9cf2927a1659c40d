import { AppDialog } from "../components/AppDialog";
import { ErrorBanner } from "../shell/ErrorBanner";
import { useApp } from "../shell/AppContext";
import type { ConfirmRequest } from "./state";
import { useOpeningFocus } from "./useOpeningFocus";

export function confirmLabel(action: ConfirmRequest["action"]): string {
  if (action === "quit") return "Discard and quit";
  return typeof action === "string" ? "Discard changes" : "Delete";
}

// The page's one confirmation: it asks, and on confirmation carries the action out itself.
export function ConfirmDialog({ request }: { request: ConfirmRequest }) {
  const app = useApp();
  const { busy } = app;
  const cancelButton = useOpeningFocus<HTMLButtonElement>();

  const close = () => {
    app.setConfirmRequest(null);
    app.setErrorText("");
  };

  const confirm = async () => {
    if (app.operationLock.current) return;
    const { action } = request;
    if (action === "quit") {
      // Quitting ends the page; should it fail, the question stays with the reason inside.
      await app.quitNow();
      return;
    }
    if (action === "discardEditor") app.setPromptEditor(null);
    else if (action === "discardBlock") app.setBlockEditor(null);
    else if (action === "discardName") app.setNameDialog(null);
    else if (action === "discardTypeManager") {
      app.setTypeForm(null);
      app.setTypeManagerOpen(false);
    } else {
      const answer = await app.applyChange(action);
      if (!answer) return;
      if (action.type === "deleteSharedBlock") app.setBlockEditor(null);
      if (action.type === "deletePrompts") {
        const ids = action.ids;
        app.setPromptEditor((editor) => (editor && editor.draft.id !== null && ids.includes(editor.draft.id) ? null : editor));
        app.setCheckedIds(new Set());
      }
    }
    close();
  };

  return (
    <AppDialog title={request.title} busy={busy} onCancel={close}>
      <p>{request.detail}</p>
      <ErrorBanner />
      <div className="dialog-actions">
        <button type="button" ref={cancelButton} className="text-button" disabled={busy} onClick={close}>
          Cancel
        </button>
        <button type="button" className="danger-button" disabled={busy} onClick={() => void confirm()}>
          {busy ? "Working…" : confirmLabel(request.action)}
        </button>
      </div>
    </AppDialog>
  );
}
