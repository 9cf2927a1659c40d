// The update dialog, shown while App's updateDialogOpen is set.
import { AppDialog } from "../components/AppDialog";
import { useApp } from "../shell/AppContext";
import { ErrorBanner } from "../shell/ErrorBanner";
import { UPDATE_FEED_HOST } from "./feed";

export function UpdateDialog() {
  const app = useApp();
  if (!app.updateDialogOpen) return null;
  const { state, installing, install } = app.updater;
  const { phase, release } = state;
  const knownTotal = state.total !== undefined && state.total !== 0 ? state.total : undefined;

  return (
    <AppDialog
      title="Updates"
      busy={installing}
      onCancel={() => {
        app.setUpdateDialogOpen(false);
        app.setErrorText("");
      }}
    >
      <p>Installed version: v{app.runtime.version}</p>
      {release && (
        <>
          <h3 className="update-version">Version {release.version}</h3>
          {/* Release notes come from the network: shown as text, never as markup. */}
          <div className="update-notes">{release.notes === "" ? "No release notes were provided." : release.notes}</div>
        </>
      )}
      {phase === "downloading" && (
        <div className="update-progress" role="status">
          <p>Downloading and verifying update…</p>
          {knownTotal === undefined ? (
            <progress aria-label="Download progress" />
          ) : (
            <progress aria-label="Download progress" max={knownTotal} value={Math.min(state.downloaded, knownTotal)} />
          )}
        </div>
      )}
      {phase === "installed" && <p role="status">Update installed. Quit and reopen the app to use it.</p>}
      {phase === "installing" && <p role="status">Starting installer. The app will close and restart after installation.</p>}
      {state.error !== "" && (
        <p className="error-message" role="alert">
          {state.error}
        </p>
      )}
      <ErrorBanner />
      <p className="update-hint">
        Checks contact {UPDATE_FEED_HOST}. Your prompts are never sent. Installation closes and restarts the app.
      </p>
      {app.runtime.logPath !== "" && <p className="update-hint">Local diagnostic log: {app.runtime.logPath}</p>}
      <div className="dialog-actions">
        <button type="button" className="text-button" disabled={installing} onClick={() => app.setUpdateDialogOpen(false)}>
          Close
        </button>
        {app.runtime.macOS === true && (phase === "downloading" || phase === "installed") && (
          <button type="button" className="text-button" onClick={app.requestQuit}>
            Quit app
          </button>
        )}
        {release && (
          <button type="button" className="solid-button" disabled={installing || phase === "installed" || app.busy} onClick={install}>
            Download and install
          </button>
        )}
      </div>
    </AppDialog>
  );
}
