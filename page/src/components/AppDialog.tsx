import { X } from "lucide-react";
import { useEffect, useRef, type ReactNode, type SyntheticEvent } from "react";
import { IconButton } from "./IconButton";

export interface AppDialogProps {
  title: string;
  busy?: boolean;
  onCancel: () => void;
  children?: ReactNode;
  className?: string;
}

// A native modal dialog: the browser draws the backdrop and keeps the focus inside. Escape never closes
// it on its own, so the owner decides (and a busy dialog stays put).
export function AppDialog({ title, busy = false, onCancel, children, className }: AppDialogProps) {
  const dialog = useRef<HTMLDialogElement>(null);

  useEffect(() => {
    const element = dialog.current;
    if (!element) return;
    if (!element.open) element.showModal();
    return () => element.close();
  }, []);

  const cancel = (event: SyntheticEvent) => {
    event.preventDefault();
    if (!busy) onCancel();
  };

  return (
    <dialog ref={dialog} className={className ? `app-dialog ${className}` : "app-dialog"} aria-labelledby="dialog-title" onCancel={cancel}>
      <div className="dialog-heading">
        <h2 id="dialog-title">{title}</h2>
        <IconButton label="Close dialog" disabled={busy} onClick={onCancel}>
          <X size={15} aria-hidden="true" />
        </IconButton>
      </div>
      {children}
    </dialog>
  );
}
