import { X } from "lucide-react";
import { IconButton } from "../components/IconButton";
import { useApp } from "./AppContext";

// The one error text of the page; dialogs show the same banner inside themselves.
export function ErrorBanner() {
  const { errorText, setErrorText } = useApp();
  if (errorText === "") return null;
  return (
    <div className="error-message" role="alert">
      <span>{errorText}</span>
      <IconButton label="Dismiss error" onClick={() => setErrorText("")}>
        <X size={13} aria-hidden="true" />
      </IconButton>
    </div>
  );
}
