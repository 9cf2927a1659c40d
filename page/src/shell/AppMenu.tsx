import type { MouseEvent, Ref } from "react";
import { useApp } from "./AppContext";

export const INTERFACE_SCALES = [80, 90, 100, 110, 120] as const;
// The global shortcut as the Linux desktop names it.
export const SHORTCUT_HINT = "Show or hide: Super+Shift+Space";

export function AppMenu({ id, ref }: { id: string; ref: Ref<HTMLElement> }) {
  const app = useApp();
  const { library, selectedBank, menuDisabled, busy, layoutBusy, interfaceScale, runtime, updater } = app;

  // Any press on one of its buttons closes the menu.
  const pressed = (event: MouseEvent<HTMLElement>) => {
    if ((event.target as Element).closest("button")) event.currentTarget.hidePopover();
  };

  const askDeleteBank = () => {
    if (!selectedBank) return;
    const count = selectedBank.promptCount;
    app.setConfirmRequest({
      title: `Delete “${selectedBank.name}”?`,
      detail: `This permanently deletes the bank and ${count} saved prompt${count === 1 ? "" : "s"}. Other banks are preserved.`,
      action: { type: "deleteBank", id: selectedBank.id },
    });
  };

  return (
    <nav ref={ref} id={id} popover="auto" className="app-menu" aria-label="Application menu" onClick={pressed}>
      {library && (
        <>
          <h3>Banks</h3>
          <button type="button" disabled={menuDisabled} onClick={() => app.openBankDialog()}>
            New bank…
          </button>
          {selectedBank && (
            <>
              <button type="button" disabled={menuDisabled} onClick={() => app.openBankDialog(selectedBank.id, selectedBank.name)}>
                Rename bank…
              </button>
              <button type="button" disabled={menuDisabled} onClick={askDeleteBank}>
                Delete bank…
              </button>
            </>
          )}
          <hr />
        </>
      )}
      <h3>Tags</h3>
      <button
        type="button"
        disabled={menuDisabled}
        onClick={() => {
          app.setErrorText("");
          app.setTagManagerOpen(true);
        }}
      >
        Manage tags…
      </button>
      <hr />
      <h3>Prompt types</h3>
      <button
        type="button"
        disabled={menuDisabled}
        onClick={() => {
          app.setErrorText("");
          app.setTypeForm(null);
          app.setTypeManagerOpen(true);
        }}
      >
        Manage prompt types…
      </button>
      <hr />
      <h3>Agents</h3>
      <button type="button" disabled={menuDisabled} onClick={() => void app.installAgentSkill()}>
        Install agent skill
      </button>
      <p className="menu-hint">Lets local coding agents manage this library.</p>
      <hr />
      {runtime.macOS !== null && (
        <>
          <p className="menu-hint">{SHORTCUT_HINT}</p>
          <hr />
        </>
      )}
      <h3>Interface size</h3>
      <div className="menu-scale" role="group" aria-label="Interface size">
        {INTERFACE_SCALES.map((scale) => (
          <button
            key={scale}
            type="button"
            aria-pressed={scale === interfaceScale}
            disabled={busy || layoutBusy}
            onClick={() => void app.applyChange({ type: "setInterfaceScale", scale })}
          >
            {scale}%
          </button>
        ))}
      </div>
      {updater.availableVersion !== null && (
        <>
          <hr />
          <button type="button" disabled={busy || updater.installing} onClick={() => app.setUpdateDialogOpen(true)}>
            Update available · v{updater.availableVersion}
          </button>
        </>
      )}
      <hr />
      <button type="button" onClick={() => void app.hideWindow()}>
        {app.hideLabel}
      </button>
      <button type="button" disabled={busy} onClick={app.requestQuit}>
        Quit
      </button>
    </nav>
  );
}
