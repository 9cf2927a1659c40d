// The Manage list: one row per prompt with its check box, grouped by type when the arrangement asks.
// Only the rows near the visible part of the list are mounted (useWindowedList).
import { Folder, GitBranch, Shapes } from "lucide-react";
import { memo, useMemo, useState } from "react";
import type { Bank, GroupField, Id, Prompt, PromptType } from "../bridge";
import { FlagBadge } from "../components/FlagBadge";
import { TypeIcon } from "../components/TypeIcon";
import { groupPrompts, promptLabel, type PromptGroup as Group } from "../library/model";
import { counted } from "../use/choices";
import { sameRowContent } from "../use/PromptItem";
import { mountedRuns, useWindowedList } from "../use/useWindowedList";

export interface ManagementPromptListProps {
  prompts: readonly Prompt[];
  banks: readonly Bank[];
  promptTypes: readonly PromptType[];
  groupBy: GroupField | null;
  selectedId: Id | null;
  checkedIds: ReadonlySet<Id>;
  onSelect: (prompt: Prompt) => void;
  onCheck: (prompt: Prompt, ticked: boolean) => void;
  locked: boolean;
  // the scrolling area the list sits in
  scroller: HTMLElement | null;
}

// What the list is made of, top to bottom: group headings (when grouped) and rows, with the height
// each is expected to take before it has been drawn (a row is as high as its check column).
type Entry = { kind: "heading"; key: string; estimate: number; group: Group } | { kind: "row"; key: Id; estimate: number; prompt: Prompt; group: Group | null };
const HEADING = 26;
const ROW = 52;

function listEntries(prompts: readonly Prompt[], groupBy: GroupField | null, promptTypes: readonly PromptType[]): Entry[] {
  if (groupBy === null) return prompts.map((prompt) => ({ kind: "row", key: prompt.id, estimate: ROW, prompt, group: null }));
  const entries: Entry[] = [];
  for (const group of groupPrompts(prompts, groupBy, promptTypes)) {
    entries.push({ kind: "heading", key: `group:${group.key}`, estimate: HEADING, group });
    for (const prompt of group.prompts) entries.push({ kind: "row", key: prompt.id, estimate: ROW, prompt, group });
  }
  return entries;
}

export function ManagementPromptList({ prompts, banks, promptTypes, groupBy, selectedId, checkedIds, onSelect, onCheck, locked, scroller }: ManagementPromptListProps) {
  const bankNames = new Map(banks.map((bank) => [bank.id, bank.name]));
  const types = new Map(promptTypes.map((type) => [type.id, type]));
  const entries = useMemo(() => listEntries(prompts, groupBy, promptTypes), [prompts, groupBy, promptTypes]);
  const [list, setList] = useState<HTMLDivElement | null>(null);
  const windowed = useWindowedList(entries, scroller, list);

  const runs = mountedRuns(entries, windowed.entries);

  // Each row sits in a slot that is measured.
  const row = (index: number) => {
    const { prompt } = entries[index] as Extract<Entry, { kind: "row" }>;
    return (
      <div key={prompt.id} className="list-slot" data-index={index} ref={windowed.measure}>
        <ManagementPromptItem
          prompt={prompt}
          bankName={bankNames.get(prompt.bankId) ?? "Unknown bank"}
          promptType={prompt.promptTypeId === null ? null : (types.get(prompt.promptTypeId) ?? null)}
          selected={prompt.id === selectedId}
          checked={checkedIds.has(prompt.id)}
          onSelect={onSelect}
          onCheck={onCheck}
          locked={locked}
        />
      </div>
    );
  };

  return (
    <div ref={setList} className="management-prompt-list" style={{ paddingTop: windowed.before, paddingBottom: windowed.after }}>
      {runs.map(({ group, heading, rows }) => (
        <section key={group?.key ?? "rows"} className="management-prompt-group">
          {group !== null && heading !== null && (
            <h2 data-index={heading} ref={windowed.measure}>
              <span>{group.label}</span>
              <span>{group.prompts.length}</span>
            </h2>
          )}
          {rows.map(row)}
        </section>
      ))}
    </div>
  );
}

export interface ManagementPromptItemProps {
  prompt: Prompt;
  bankName: string;
  promptType: PromptType | null;
  selected: boolean;
  checked: boolean;
  onSelect: (prompt: Prompt) => void;
  onCheck: (prompt: Prompt, ticked: boolean) => void;
  locked: boolean;
}

function ManagementPromptItemView({ prompt, bankName, promptType, selected, checked, onSelect, onCheck, locked }: ManagementPromptItemProps) {
  const label = promptLabel(prompt);
  const used = prompt.usedBlockIds.length;
  return (
    <div className="management-prompt-item" data-checked={checked || undefined}>
      <label className="management-prompt-check">
        <input
          type="checkbox"
          aria-label={`Select ${label}`}
          checked={checked}
          disabled={locked}
          onChange={(event) => onCheck(prompt, event.target.checked)}
        />
      </label>
      <button type="button" className="management-prompt-row" aria-pressed={selected} disabled={locked && !selected} onClick={() => onSelect(prompt)}>
        <span className="management-prompt-text">
          <span className="management-prompt-title">
            <strong>{label}</strong>
            {prompt.flagged && <FlagBadge label="Flagged" />}
          </span>
          <small className="management-prompt-meta">
            <span>
              <Folder size={12} aria-hidden="true" />
              {bankName}
            </span>
            {promptType ? (
              <span>
                <TypeIcon icon={promptType.icon} />
                {promptType.name}
              </span>
            ) : (
              <span>
                <Shapes size={12} aria-hidden="true" />
                No type
              </span>
            )}
            {used > 0 && (
              <span>
                <GitBranch size={12} aria-hidden="true" />
                {counted(used, "block")}
              </span>
            )}
          </small>
        </span>
      </button>
    </div>
  );
}

const ManagementPromptItem = memo(
  ManagementPromptItemView,
  (before, after) =>
    sameRowContent(before.prompt, after.prompt) &&
    before.bankName === after.bankName &&
    before.promptType?.id === after.promptType?.id &&
    before.promptType?.name === after.promptType?.name &&
    before.promptType?.icon === after.promptType?.icon &&
    before.selected === after.selected &&
    before.checked === after.checked &&
    before.onSelect === after.onSelect &&
    before.onCheck === after.onCheck &&
    before.locked === after.locked,
);
