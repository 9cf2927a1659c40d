// One row of the Use list: the copy button with its preview, the choices toggle, Edit, and the open
// choices panel. Rows are memoised on what they show, since every answer brings a fresh snapshot whose
// objects are all new although most rows look the same.
import { Check, ChevronDown, GitBranch, Link2, Pencil } from "lucide-react";
import { memo } from "react";
import type { Block, Id, LibraryBlock, Prompt } from "../bridge";
import { FlagBadge } from "../components/FlagBadge";
import { IconButton } from "../components/IconButton";
import { usePreviewTooltip } from "../components/usePreviewTooltip";
import { isBlank } from "../library/text";
import { optionLabel, promptLabel } from "../library/model";
import { choiceSummary, marker } from "./choices";

export interface PromptRowHandlers {
  onToggleExpanded: (prompt: Prompt) => void;
  onCopy: (prompt: Prompt) => void;
  onChoose: (prompt: Prompt, optionId: Id, chosen: boolean) => void;
  onEdit: (prompt: Prompt) => void;
}

export interface PromptItemProps extends PromptRowHandlers {
  prompt: Prompt;
  sharedBlocks: readonly LibraryBlock[];
  tagNames: ReadonlyMap<Id, string>;
  showParts: boolean;
  expanded: boolean;
}

const SHOWN_FOR_EVERY_PROMPT = "Choices are shown for every prompt (use the header button to change)";

function PromptItemView({ prompt, sharedBlocks, tagNames, showParts, expanded, onToggleExpanded, onCopy, onChoose, onEdit }: PromptItemProps) {
  const label = promptLabel(prompt);
  const { blocks, chosenLabels, made } = choiceSummary(prompt, sharedBlocks);
  const count = blocks.length;
  const open = count > 0 && (showParts || expanded);
  const tags = prompt.tagIds.map((id) => tagNames.get(id)).filter((name): name is string => name !== undefined);
  const preview = usePreviewTooltip(
    <>
      <h4>Copies</h4>
      {prompt.composed}
    </>,
  );
  const choices = `${count} choice${count === 1 ? "" : "s"}`;
  const toggleTitle = showParts
    ? SHOWN_FOR_EVERY_PROMPT
    : `${open ? "Hide" : "Show"} the choices (${made} of ${count} made)`;

  return (
    <div className="prompt-item">
      <div className="prompt-row">
        <button type="button" className="prompt-copy" aria-label={`Copy ${label}`} onClick={() => onCopy(prompt)} {...preview.handlers}>
          <span className="prompt-list-text">
            <span className="prompt-title-line">
              <strong>{label}</strong>
              {prompt.flagged && <FlagBadge label="Flagged" />}
            </span>
            {chosenLabels.length > 0 && <span className="prompt-chosen">{chosenLabels.join(" · ")}</span>}
            {tags.length > 0 && (
              <span className="prompt-tags-inline">
                {tags.map((name, index) => (
                  <span key={index} className="prompt-tag">
                    {name}
                  </span>
                ))}
              </span>
            )}
          </span>
        </button>
        {preview.node}
        {count > 0 && (
          <button
            type="button"
            className="prompt-parts-toggle"
            aria-expanded={open}
            aria-label={`${open ? "Hide" : "Show"} the ${choices} of ${label}`}
            title={toggleTitle}
            disabled={showParts}
            onClick={() => onToggleExpanded(prompt)}
          >
            <GitBranch size={13} aria-hidden="true" />
            {made > 0 ? `${made}/${count}` : String(count)}
            <ChevronDown size={13} aria-hidden="true" />
          </button>
        )}
        <IconButton label={`Edit ${label}`} onClick={() => onEdit(prompt)}>
          <Pencil size={14} aria-hidden="true" />
        </IconButton>
      </div>
      {open && (
        <div className="prompt-sub">
          {blocks.map((block) => (
            <BlockChoice key={block.id} prompt={prompt} block={block} onChoose={onChoose} />
          ))}
        </div>
      )}
    </div>
  );
}

function BlockChoice({ prompt, block, onChoose }: { prompt: Prompt; block: Block; onChoose: PromptRowHandlers["onChoose"] }) {
  const single = block.mode === "one";
  const note = marker(block.key);
  const title = `${block.shared ? "Shared block" : "Block"} ${note}: ${single ? "choose one, or none" : "choose any"}`;
  return (
    <div className="block-choice" role={single ? "radiogroup" : "group"} aria-label={block.key} title={title}>
      <span className="block-choice-key">
        {block.shared && <Link2 size={12} aria-hidden="true" />}
        {block.key}
      </span>
      {block.options.map((option, index) => {
        if (option.id === null) return null;
        const optionId = option.id;
        const on = prompt.chosenOptionIds.includes(optionId);
        return (
          <PartToggle
            key={optionId}
            label={optionLabel(option, index)}
            on={on}
            single={single}
            flagged={option.flagged}
            unnamed={isBlank(option.name)}
            preview={option.text}
            note={note}
            onToggle={() => onChoose(prompt, optionId, !on)}
          />
        );
      })}
    </div>
  );
}

export interface PartToggleProps {
  label: string;
  on: boolean;
  single: boolean;
  flagged: boolean;
  unnamed: boolean;
  preview: string;
  note: string;
  onToggle: () => void;
}

export function PartToggle({ label, on, single, flagged, unnamed, preview, note, onToggle }: PartToggleProps) {
  const tooltip = usePreviewTooltip(
    <>
      <h4>{note}</h4>
      {preview}
    </>,
  );
  return (
    <>
      <button
        type="button"
        className="part-toggle"
        role={single ? "radio" : "switch"}
        aria-checked={on}
        aria-label={label}
        data-single={single || undefined}
        onClick={onToggle}
        {...tooltip.handlers}
      >
        <span className="part-check">{on && <Check size={11} strokeWidth={3} aria-hidden="true" />}</span>
        <span className="part-label" data-unnamed={unnamed || undefined}>
          {label}
        </span>
        {flagged && <FlagBadge label="Flagged" />}
      </button>
      {tooltip.node}
    </>
  );
}

function sameIds(a: readonly Id[], b: readonly Id[]): boolean {
  return a === b || (a.length === b.length && a.every((id, index) => id === b[index]));
}

// The row's handlers receive its prompt, so every field counts, not only those the row draws.
export function sameRowContent(a: Prompt, b: Prompt): boolean {
  return (
    a === b ||
    (a.id === b.id &&
      a.bankId === b.bankId &&
      a.copyCount === b.copyCount &&
      a.createdAt === b.createdAt &&
      a.updatedAt === b.updatedAt &&
      a.name === b.name &&
      a.text === b.text &&
      a.composed === b.composed &&
      a.flagged === b.flagged &&
      a.promptTypeId === b.promptTypeId &&
      sameIds(a.chosenOptionIds, b.chosenOptionIds) &&
      sameIds(a.tagIds, b.tagIds) &&
      sameIds(a.usedBlockIds, b.usedBlockIds) &&
      JSON.stringify(a.blocks) === JSON.stringify(b.blocks))
  );
}

export const PromptItem = memo(
  PromptItemView,
  (before, after) =>
    sameRowContent(before.prompt, after.prompt) &&
    before.sharedBlocks === after.sharedBlocks &&
    before.tagNames === after.tagNames &&
    before.showParts === after.showParts &&
    before.expanded === after.expanded &&
    before.onToggleExpanded === after.onToggleExpanded &&
    before.onCopy === after.onCopy &&
    before.onChoose === after.onChoose &&
    before.onEdit === after.onEdit,
);
