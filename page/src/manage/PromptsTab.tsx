// The Prompts tab of the Manage sidebar: search, New, filters, select-all, the list and the bulk bar.
import { ChevronDown, FileText, Folder, Plus, Shapes } from "lucide-react";
import { useCallback, useRef, useState } from "react";
import type { Id, Prompt } from "../bridge";
import { SelectMenu } from "../components/SelectMenu";
import { TypeIcon } from "../components/TypeIcon";
import { ORDER_LABELS } from "../library/model";
import { useApp } from "../shell/AppContext";
import { counted } from "../use/choices";
import { SearchField } from "../use/SearchField";
import { ArrangeButton } from "../use/UseView";
import { BulkBar } from "./BulkBar";
import { ManagementPromptList } from "./ManagementPromptList";

export function PromptsTab() {
  const app = useApp();
  const library = app.library!;
  const { busy, promptDirty, visiblePrompts, checkedIds, setCheckedIds } = app;
  const { preferences } = library;
  const [scroller, setScroller] = useState<HTMLElement | null>(null);
  const allTicked = visiblePrompts.length > 0 && visiblePrompts.every((prompt) => checkedIds.has(prompt.id));

  const latest = useRef(app);
  latest.current = app;
  const onSelect = useCallback((prompt: Prompt) => {
    const { promptEditor, openEditor } = latest.current;
    if (promptEditor?.draft.id !== prompt.id) openEditor(prompt);
  }, []);
  const onCheck = useCallback(
    (prompt: Prompt, ticked: boolean) =>
      setCheckedIds((current) => {
        const next = new Set<Id>(current);
        if (ticked) next.add(prompt.id);
        else next.delete(prompt.id);
        return next;
      }),
    [setCheckedIds],
  );

  return (
    <>
      <div className="sidebar-top">
        <div className="sidebar-row">
          <SearchField />
          <NewButton />
        </div>
        <div className="sidebar-row sidebar-filters">
          <SelectMenu
            label="Bank filter"
            className="filter-menu"
            leading={<Folder size={14} aria-hidden="true" />}
            value={preferences.bankId ?? "all"}
            options={app.bankOptions}
            disabled={busy}
            onChange={(value) => void app.applyChange({ type: "selectBank", id: value === "all" ? null : Number(value) })}
          />
          <TypeFilter />
          <ArrangeButton />
        </div>
      </div>
      <div className="select-all-row">
        <label>
          <input
            type="checkbox"
            checked={allTicked}
            disabled={busy || promptDirty || visiblePrompts.length === 0}
            onChange={(event) => setCheckedIds(event.target.checked ? new Set(visiblePrompts.map((prompt) => prompt.id)) : new Set())}
          />
          Select all
        </label>
        <span className="select-all-meta">
          {counted(visiblePrompts.length, "prompt")} · {ORDER_LABELS[preferences.orderBy]}
        </span>
      </div>
      <section ref={setScroller} className="management-list" tabIndex={-1} aria-label="Saved prompts">
        {visiblePrompts.length > 0 ? (
          <ManagementPromptList
            prompts={visiblePrompts}
            banks={library.banks}
            promptTypes={library.promptTypes}
            groupBy={preferences.groupBy}
            selectedId={app.promptEditor?.draft.id ?? null}
            checkedIds={checkedIds}
            onSelect={onSelect}
            onCheck={onCheck}
            locked={promptDirty}
            scroller={scroller}
          />
        ) : (
          <div className="management-list-empty">
            <FileText size={22} strokeWidth={1.3} aria-hidden="true" />
            <p>{app.searchQuery !== "" || app.typeFilterActive ? "No prompts match these filters." : "No prompts in this bank yet."}</p>
          </div>
        )}
      </section>
      {app.bulkPromptIds.length > 0 && <BulkBar />}
    </>
  );
}

function NewButton() {
  const { library, busy, promptDirty, openEditor, openBankDialog } = useApp();
  const hasBank = library!.banks.length > 0;
  return (
    <button
      type="button"
      className="primary-button"
      aria-label={hasBank ? "New prompt" : "New bank"}
      title={hasBank ? "Create a prompt" : "Create your first bank"}
      disabled={busy || promptDirty}
      onClick={() => (hasBank ? openEditor() : openBankDialog())}
    >
      <Plus size={15} aria-hidden="true" />
      New
    </button>
  );
}

function TypeFilter() {
  const { library, busy, selectedTypes, toggleTypeFilter } = useApp();
  const names = selectedTypes.map((type) => type.name).join(", ");
  return (
    <SelectMenu<"all" | number>
      label="Type filter"
      className="filter-menu"
      multiple
      value={null}
      selectedValues={selectedTypes.length > 0 ? selectedTypes.map((type) => type.id) : ["all"]}
      options={[
        { value: "all", label: "All types" },
        ...library!.promptTypes.map((type) => ({ value: type.id, label: type.name, icon: <TypeIcon icon={type.icon} size={14} /> })),
      ]}
      triggerTitle={selectedTypes.length === 1 ? selectedTypes[0].name : "All types"}
      triggerContent={
        <>
          <Shapes size={14} aria-hidden="true" />
          <span className="select-value">{names || "All types"}</span>
          <ChevronDown size={15} className="select-chevron" aria-hidden="true" />
        </>
      }
      disabled={busy}
      onChange={(value) => toggleTypeFilter(value)}
    />
  );
}
