import { FileText } from "lucide-react";
import { useApp } from "./AppContext";

export function EmptyState() {
  const { busy, openLibrary, updater, setUpdateDialogOpen } = useApp();
  return (
    <main className="empty-state">
      <FileText size={25} aria-hidden="true" />
      <h2>{busy ? "Opening your library" : "Could not open your library"}</h2>
      <p>Existing data is never replaced when opening fails.</p>
      {!busy && (
        <div className="empty-actions">
          <button type="button" className="text-button" onClick={() => void openLibrary()}>
            Retry opening library
          </button>
          {updater.availableVersion !== null && (
            <button type="button" className="solid-button" disabled={updater.installing} onClick={() => setUpdateDialogOpen(true)}>
              Update to v{updater.availableVersion}
            </button>
          )}
        </div>
      )}
    </main>
  );
}
