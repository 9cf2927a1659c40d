// The Use view: find a prompt, make its choices and copy it with one click.
import { ChevronsDownUp, ChevronsUpDown, FileText, Folder, Plus, SlidersHorizontal } from "lucide-react";
import { useCallback, useRef, useState } from "react";
import type { Id, Prompt } from "../bridge";
import { SelectMenu } from "../components/SelectMenu";
import { TypeIcon } from "../components/TypeIcon";
import { arrangementSummary, ORDER_LABELS } from "../library/model";
import { useApp } from "../shell/AppContext";
import { counted } from "./choices";
import { PromptList } from "./PromptList";
import { SearchField } from "./SearchField";
import { useCopyPrompt } from "./useCopyPrompt";

export function UseView() {
  const app = useApp();
  const library = app.library!;
  const { busy, applyChange, expandedPromptIds, collapsedGroups, visiblePrompts } = app;
  const { preferences } = library;
  const hasBank = library.banks.length > 0;
  const [scroller, setScroller] = useState<HTMLElement | null>(null);

  // Rows are memoised, so the handlers they get stay the same objects and read the newest state here.
  const latest = useRef(app);
  latest.current = app;
  const togglePromptExpanded = useCallback((prompt: Prompt) => {
    const { applyChange: apply, expandedPromptIds: expanded } = latest.current;
    void apply({ type: "setPromptExpanded", id: prompt.id, expanded: !expanded.has(prompt.id) });
  }, []);
  const chooseOption = useCallback((prompt: Prompt, optionId: Id, chosen: boolean) => {
    void latest.current.applyChange({ type: "setChoice", id: prompt.id, optionId, chosen });
  }, []);
  const openEditor = useCallback((prompt: Prompt) => latest.current.openEditor(prompt), []);
  const copyPrompt = useCopyPrompt();
  const toggleGroup = (key: string) => {
    void applyChange({ type: "setGroupCollapsed", key, collapsed: !collapsedGroups.has(key) });
  };
  const createNew = () => (hasBank ? app.openEditor() : app.openBankDialog());

  return (
    <>
      <div className="library-toolbar">
        <div className="toolbar-row">
          <SelectMenu
            label="Bank filter"
            className="bank-selector"
            leading={<Folder size={15} aria-hidden="true" />}
            value={preferences.bankId ?? "all"}
            options={app.bankOptions}
            disabled={busy}
            onChange={(value) => void applyChange({ type: "selectBank", id: value === "all" ? null : Number(value) })}
          />
          <button
            type="button"
            className="primary-button"
            aria-label={hasBank ? "New prompt" : "New bank"}
            title={hasBank ? "New prompt" : "New bank"}
            disabled={busy}
            onClick={createNew}
          >
            <Plus size={15} aria-hidden="true" />
            New
          </button>
        </div>
        <div className="toolbar-row">
          <SearchField />
          {app.anyBlocksUsed && (
            <button
              type="button"
              className="square-button"
              aria-pressed={app.showVariations}
              aria-label={app.showVariations ? "Hide every prompt’s choices" : "Show every prompt’s choices"}
              title={app.showVariations ? "Hide every prompt’s choices" : "Show every prompt’s choices"}
              disabled={busy}
              onClick={() => void applyChange({ type: "setShowVariations", enabled: !app.showVariations })}
            >
              {app.showVariations ? <ChevronsDownUp size={16} aria-hidden="true" /> : <ChevronsUpDown size={16} aria-hidden="true" />}
            </button>
          )}
          <ArrangeButton />
        </div>
        {library.promptTypes.length > 0 && (
          <div
            className="type-chips"
            role="group"
            aria-label="Filter by type"
            // The row scrolls sideways without a bar: bring a chip reached with Tab fully into view.
            onFocus={(event) => event.target.scrollIntoView({ block: "nearest", inline: "nearest" })}
          >
            {library.promptTypes.map((type) => (
              <button
                key={type.id}
                type="button"
                className="type-chip"
                aria-pressed={preferences.promptTypeIds.includes(type.id)}
                title={`Show only ${type.name} prompts (select several to combine)`}
                disabled={busy}
                onClick={() => app.toggleTypeFilter(type.id)}
              >
                <TypeIcon icon={type.icon} size={13} />
                {type.name}
              </button>
            ))}
            {app.typeFilterActive && (
              <button type="button" className="type-chip type-chip-clear" disabled={busy} onClick={() => app.toggleTypeFilter("all")}>
                Clear
              </button>
            )}
          </div>
        )}
      </div>
      <section ref={setScroller} className="library-content" tabIndex={-1} aria-label="Saved prompts">
        {visiblePrompts.length > 0 ? (
          <PromptList
            prompts={visiblePrompts}
            promptTypes={library.promptTypes}
            tags={library.tags}
            groupBy={preferences.groupBy}
            collapsedGroups={collapsedGroups}
            onToggleGroup={toggleGroup}
            scroller={scroller}
            sharedBlocks={library.sharedBlocks}
            showParts={app.showVariations}
            expandedPromptIds={expandedPromptIds}
            onToggleExpanded={togglePromptExpanded}
            onCopy={copyPrompt}
            onChoose={chooseOption}
            onEdit={openEditor}
          />
        ) : (
          <UseEmptyState onCreate={createNew} />
        )}
      </section>
      <footer className="use-footer">
        <span>{counted(visiblePrompts.length, "prompt")}</span>
        <span>Click to copy · hover to preview · {ORDER_LABELS[preferences.orderBy]}</span>
      </footer>
    </>
  );
}

// The Arrange button of the Use toolbar and the Manage sidebar.
export function ArrangeButton() {
  const { library, busy, arrangementChanged, setErrorText, setArrangeOpen } = useApp();
  return (
    <button
      type="button"
      className="square-button"
      title="Arrange"
      aria-label={`Arrange prompts: ${arrangementSummary(library!)}`}
      data-active={arrangementChanged ? "true" : undefined}
      disabled={busy}
      onClick={() => {
        setErrorText("");
        setArrangeOpen(true);
      }}
    >
      <SlidersHorizontal size={16} aria-hidden="true" />
    </button>
  );
}

function UseEmptyState({ onCreate }: { onCreate: () => void }) {
  const { library, busy, searchQuery, typeFilterActive } = useApp();
  let heading: string;
  let paragraph: string;
  if (library!.banks.length === 0) {
    heading = "A place for your prompts";
    paragraph = "Create a bank to start your local library.";
  } else if (searchQuery !== "" || typeFilterActive) {
    heading = "No prompts match";
    paragraph = "Try another word, or clear the bank and type filters.";
  } else {
    heading = "A little space for a good prompt";
    paragraph = "Add a prompt, or change the bank, type, or search.";
  }
  return (
    <div className="empty-state">
      <FileText size={25} aria-hidden="true" />
      <h2>{heading}</h2>
      <p>{paragraph}</p>
      <button type="button" className="outline-button" disabled={busy} onClick={onCreate}>
        {library!.banks.length === 0 ? "Create a bank" : "Create a prompt"}
      </button>
    </div>
  );
}
