import { Ellipsis, Minus, Moon, Sun } from "lucide-react";
import type { Ref, RefObject } from "react";
import { LOGO_DATA_URL } from "../assets/logo";
import { IconButton } from "../components/IconButton";
import { AppMenu } from "./AppMenu";
import { useApp } from "./AppContext";

const APP_MENU_ID = "app-menu";

export function TitleBar({ ref, menuRef }: { ref: Ref<HTMLElement>; menuRef: RefObject<HTMLElement | null> }) {
  const app = useApp();
  const { library, busy, layoutBusy, anyDialogOpen, viewMode, theme, runtime, updater } = app;
  const switchDisabled = busy || layoutBusy || anyDialogOpen;
  const showView = (view: "use" | "manage") => {
    if (view !== viewMode) void app.applyChange({ type: "setViewMode", viewMode: view });
  };
  const updateAvailable = updater.availableVersion !== null;
  return (
    <header ref={ref} className="titlebar">
      <div className="wordmark">
        <img className="brand-logo" src={LOGO_DATA_URL} alt="" width={20} height={20} draggable={false} />
        <span>vellum-quills</span>
        {runtime.testing === true && <span className="testing-tag">Testing</span>}
        {runtime.version !== "" && <span className="app-version">v{runtime.version}</span>}
      </div>
      <div className="titlebar-spacer" />
      {library && (
        <>
          <nav className="view-switch" aria-label="View">
            <button
              type="button"
              title="Use: find prompts and copy them with one click"
              aria-current={viewMode === "use" ? "page" : undefined}
              disabled={switchDisabled}
              onClick={() => showView("use")}
            >
              Use
            </button>
            <button
              type="button"
              title="Manage: create, edit and organise prompts"
              aria-current={viewMode === "manage" ? "page" : undefined}
              disabled={switchDisabled}
              onClick={() => showView("manage")}
            >
              Manage
            </button>
          </nav>
          <IconButton
            label={theme === "dark" ? "Use light theme" : "Use dark theme"}
            disabled={busy}
            onClick={() => void app.applyChange({ type: "setTheme", theme: theme === "dark" ? "light" : "dark" })}
          >
            {theme === "dark" ? <Sun size={16} aria-hidden="true" /> : <Moon size={16} aria-hidden="true" />}
          </IconButton>
        </>
      )}
      <IconButton
        className="icon-button update-menu-trigger"
        label={updateAvailable ? "Application menu — update available" : "Application menu"}
        popoverTarget={APP_MENU_ID}
      >
        <Ellipsis size={16} aria-hidden="true" />
        {updateAvailable && <span className="update-dot" aria-hidden="true" />}
      </IconButton>
      <IconButton label={app.hideLabel} onClick={() => void app.hideWindow()}>
        <Minus size={16} aria-hidden="true" />
      </IconButton>
      <AppMenu id={APP_MENU_ID} ref={menuRef} />
    </header>
  );
}
