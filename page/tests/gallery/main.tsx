// The shared components alone on one page, for the browser tests. Each records what it reports in
// window.__gallery.events, and window.__gallery.setBusy drives the dialog's busy flag.
import { StrictMode, useState } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { App } from "../../src/shell/App";
import { AppDialog } from "../../src/components/AppDialog";
import { FlagBadge } from "../../src/components/FlagBadge";
import { SelectMenu } from "../../src/components/SelectMenu";
import { TypeIcon } from "../../src/components/TypeIcon";
import { usePreviewTooltip } from "../../src/components/usePreviewTooltip";

import.meta.glob("../../src/styles/*.css", { eager: true });

declare global {
  interface Window {
    __gallery: { events: string[]; setBusy: (busy: boolean) => void; mountAppBriefly: () => void; mountAppStrict: () => void };
  }
}
// Mounts App and unmounts it again in the same task, before its listener registrations complete.
function mountAppBriefly() {
  const host = document.body.appendChild(document.createElement("div"));
  const root = createRoot(host);
  flushSync(() => root.render(<App />));
  root.unmount();
}

// Mounts App under StrictMode, which (in this development build) mounts, unmounts and mounts it again.
function mountAppStrict() {
  const host = document.body.appendChild(document.createElement("div"));
  createRoot(host).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}

window.__gallery = { events: [], setBusy: () => {}, mountAppBriefly, mountAppStrict };
const record = (event: string) => window.__gallery.events.push(event);

function Preview({ label, text }: { label: string; text: string }) {
  const { handlers, node } = usePreviewTooltip(text);
  return (
    <>
      <button type="button" {...handlers}>
        {label}
      </button>
      {node}
    </>
  );
}

const BANKS = [
  { value: "all", label: "All banks", meta: "3" },
  { value: 1, label: "Personal", meta: "2" },
  { value: 2, label: "Work", meta: "1" },
];
const TYPES = [
  { value: 1, label: "Code", icon: <TypeIcon icon="code-2" /> },
  { value: 2, label: "Video", icon: <TypeIcon icon="video" /> },
  { value: 3, label: "Image", icon: <TypeIcon icon="image" /> },
];

function Gallery() {
  const [bank, setBank] = useState<string | number>(1);
  const [types, setTypes] = useState<number[]>([2]);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  window.__gallery.setBusy = setBusy;
  return (
    <div className="app theme-light" style={{ padding: 12, gap: 12 }}>
      <div style={{ width: 150 }}>
        <SelectMenu
          label="Bank"
          value={bank}
          options={BANKS}
          onChange={(value) => {
            record(`bank:${value}:${document.querySelector(".select-popover:popover-open") ? "open" : "closed"}`);
            setBank(value);
          }}
        />
      </div>
      <div style={{ width: 200, alignSelf: "flex-end" }}>
        <SelectMenu
          label="Types"
          value={null}
          placeholder="Any type"
          multiple
          selectedValues={types}
          options={TYPES}
          onChange={(value) => {
            record(`type:${value}`);
            setTypes((current) => (current.includes(value) ? current.filter((id) => id !== value) : [...current, value]));
          }}
        />
      </div>
      <Preview label="Preview top" text={"Full text\nof the prompt"} />
      <div style={{ alignSelf: "flex-end" }}>
        <Preview label="Preview right" text={"A long line of text that wraps inside the preview. ".repeat(4)} />
      </div>
      <span data-testid="unknown-icon">
        <TypeIcon icon="no-such-icon" />
      </span>
      <span data-testid="known-icon">
        <TypeIcon icon="code-2" size={20} />
      </span>
      <FlagBadge />
      <button type="button" onClick={() => setDialogOpen(true)}>
        Open dialog
      </button>
      {dialogOpen && (
        <AppDialog
          title="Sample dialog"
          busy={busy}
          onCancel={() => {
            record("cancel");
            setDialogOpen(false);
          }}
        >
          <p>Body</p>
          <input aria-label="Dialog field" />
        </AppDialog>
      )}
      <div className="theme-dark" style={{ marginTop: "auto", display: "flex", gap: 8 }}>
        <Preview label="Preview bottom" text="Dark text" />
        <div style={{ width: 150 }}>
          <SelectMenu label="Above" value="b" placement="above" options={[{ value: "a", label: "A" }, { value: "b", label: "B" }]} onChange={(value) => record(`above:${value}`)} />
        </div>
      </div>
    </div>
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Gallery />
  </StrictMode>,
);
