// The Manage list: one row per prompt with its check box, grouped by type when the arrangement asks.
import { Folder, GitBranch, Shapes } from "lucide-react";
import { memo, type RefObject } from "react";
import type { Bank, GroupField, Id, Prompt, PromptType } from "../bridge";
import { FlagBadge } from "../components/FlagBadge";
import { TypeIcon } from "../components/TypeIcon";
import { groupPrompts, promptLabel } from "../library/model";
import { counted } from "../use/choices";
import { sameRowContent } from "../use/PromptItem";
import { useRenderLimit } from "../use/useRenderLimit";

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
  scroller: RefObject<HTMLElement | null>;
}

export function ManagementPromptList({ prompts, banks, promptTypes, groupBy, selectedId, checkedIds, onSelect, onCheck, locked, scroller }: ManagementPromptListProps) {
  const bankNames = new Map(banks.map((bank) => [bank.id, bank.name]));
  const types = new Map(promptTypes.map((type) => [type.id, type]));
  const { limit, complete, marker } = useRenderLimit(prompts.length, scroller);

  const rows = (members: readonly Prompt[]) =>
    members.map((prompt) => (
      <ManagementPromptItem
        key={prompt.id}
        prompt={prompt}
        bankName={bankNames.get(prompt.bankId) ?? "Unknown bank"}
        promptType={prompt.promptTypeId === null ? null : (types.get(prompt.promptTypeId) ?? null)}
        selected={prompt.id === selectedId}
        checked={checkedIds.has(prompt.id)}
        onSelect={onSelect}
        onCheck={onCheck}
        locked={locked}
      />
    ));

  let sections;
  if (groupBy === null) {
    sections = <section className="management-prompt-group">{rows(prompts.slice(0, limit))}</section>;
  } else {
    let budget = limit;
    sections = [];
    for (const group of groupPrompts(prompts, groupBy, promptTypes)) {
      if (budget <= 0) break;
      const shown = group.prompts.slice(0, budget);
      budget -= shown.length + 1;
      sections.push(
        <section key={group.key} className="management-prompt-group">
          <h2>
            <span>{group.label}</span>
            <span>{group.prompts.length}</span>
          </h2>
          {rows(shown)}
        </section>,
      );
    }
  }

  return (
    <div className="management-prompt-list">
      {sections}
      {!complete && <div ref={marker} style={{ height: 1 }} aria-hidden="true" />}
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
