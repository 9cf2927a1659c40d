// The editors' last row: an optional delete button on the left, Cancel and Save on the right.
import type { ReactNode } from "react";

export interface EditorFooterProps {
  busy: boolean;
  canSave: boolean;
  onCancel: () => void;
  children?: ReactNode;
}

export function EditorFooter({ busy, canSave, onCancel, children }: EditorFooterProps) {
  return (
    <footer className="editor-footer">
      {children}
      <span className="editor-spacer" />
      <button type="button" className="outline-button" disabled={busy} onClick={onCancel}>
        Cancel
      </button>
      <button type="submit" className="primary-button" disabled={!canSave}>
        {busy ? "Saving…" : "Save"}
      </button>
    </footer>
  );
}
