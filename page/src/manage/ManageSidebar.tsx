// The Manage sidebar: the Prompts and Shared blocks tabs and the content of the current one.
import { Plus, Wrench } from "lucide-react";
import { SharedBlockList } from "../shared-blocks/SharedBlockList";
import { useApp } from "../shell/AppContext";
import type { SidebarTab } from "../shell/AppContext";
import { PromptsTab } from "./PromptsTab";

export const SAVE_OR_CANCEL_FIRST = "Save or cancel your changes first";

export function ManageSidebar() {
  const { library, sidebarTab, setSidebarTab, busy, promptDirty, blockDirty, visiblePrompts } = useApp();
  const dirty = promptDirty || blockDirty;
  const tab = (value: SidebarTab, title: string, count: number) => {
    const current = sidebarTab === value;
    return (
      <button
        type="button"
        role="tab"
        aria-selected={current}
        aria-pressed={current}
        disabled={!current && (busy || dirty)}
        title={dirty ? SAVE_OR_CANCEL_FIRST : undefined}
        onClick={() => setSidebarTab(value)}
      >
        {title}
        <span className="tab-count">{count}</span>
      </button>
    );
  };
  return (
    <aside className="management-sidebar" aria-label="Prompt management">
      <div className="segmented sidebar-tabs" role="tablist" aria-label="Manage">
        {tab("prompts", "Prompts", visiblePrompts.length)}
        {tab("blocks", "Shared blocks", library!.sharedBlocks.length)}
      </div>
      {sidebarTab === "prompts" ? <PromptsTab /> : <SharedBlockList />}
    </aside>
  );
}

// The detail pane while no prompt is open on the Prompts tab.
export function NoPromptOpen() {
  const { library, busy, openEditor, openBankDialog } = useApp();
  const hasBank = library!.banks.length > 0;
  return (
    <section className="management-detail-empty">
      <Wrench size={28} strokeWidth={1.3} aria-hidden="true" />
      <h2>{hasBank ? "No prompt open" : "Create your first bank"}</h2>
      <p>
        {hasBank
          ? "Pick a prompt from the list to edit it, or start a new one. Select several with the checkboxes to move, retype, tag or delete them together."
          : "Banks organize your prompts."}
      </p>
      <button
        type="button"
        className="primary-button"
        aria-label={hasBank ? "New prompt" : "New bank"}
        disabled={busy}
        onClick={() => (hasBank ? openEditor() : openBankDialog())}
      >
        <Plus size={15} aria-hidden="true" />
        {hasBank ? "New prompt" : "New bank"}
      </button>
    </section>
  );
}
