// The Use list: flat, or grouped by prompt type with collapsible groups.
import { ChevronDown } from "lucide-react";
import { useLayoutEffect, useMemo, useState, type ReactNode } from "react";
import type { GroupField, Id, LibraryBlock, Prompt, PromptType, Tag } from "../bridge";
import { TypeIcon } from "../components/TypeIcon";
import { groupPrompts, type PromptGroup as Group } from "../library/model";
import { PromptItem, type PromptRowHandlers } from "./PromptItem";
import { useStableValue } from "./stable";
import { mountedRuns, useWindowedList } from "./useWindowedList";

export interface RowProperties extends PromptRowHandlers {
  sharedBlocks: readonly LibraryBlock[];
  showParts: boolean;
  expandedPromptIds: ReadonlySet<Id>;
}

export interface PromptListProps extends RowProperties {
  prompts: readonly Prompt[];
  promptTypes: readonly PromptType[];
  tags: readonly Tag[];
  groupBy: GroupField | null;
  collapsedGroups: ReadonlySet<string>;
  onToggleGroup: (key: string) => void;
  // the scrolling area the list sits in
  scroller: HTMLElement | null;
}

const sharedSignature = (blocks: readonly LibraryBlock[]) =>
  JSON.stringify(blocks.map((block) => [block.id, block.key, block.mode, block.options]));
const tagSignature = (tags: readonly Tag[]) => JSON.stringify(tags.map((tag) => [tag.id, tag.name]));

// User-timing marks of the moment the list first holds rows and of the frame after it, so the
// panel's start-up can be timed from outside (scripts/bench-panel-page) or in the web inspector.
const FIRST_ROWS_MARK = "use-list:first-rows";
const FIRST_ROWS_FRAME_MARK = "use-list:first-rows-frame";
let firstRowsMarked = false;

function useFirstRowsMark(rows: number) {
  useLayoutEffect(() => {
    if (firstRowsMarked || rows === 0) return;
    firstRowsMarked = true;
    performance.mark(FIRST_ROWS_MARK);
    requestAnimationFrame(() => setTimeout(() => performance.mark(FIRST_ROWS_FRAME_MARK), 0));
  }, [rows]);
}

// What the list is made of, top to bottom: group headings (when grouped) and rows.
interface RowEntry {
  kind: "row";
  key: string;
  estimate: number;
  prompt: Prompt;
  group: Group | null;
}
type Entry = { kind: "heading"; key: string; estimate: number; group: Group } | RowEntry;

// Heights before an entry has been drawn, with the space above it: a row's title line, a line more for
// chosen options and for tags, and an open panel's line of options per block. Measuring corrects them
// once drawn.
const ROW = 35;
const ROW_LINE = 18;
const PANEL = 8;
const PANEL_BLOCK = 32;
const HEADING = 28;
const SPACE = { row: 1, group: 10 };

function rowEstimate(prompt: Prompt, open: boolean, space: number): number {
  let height = ROW + space;
  if (prompt.chosenOptionIds.length > 0) height += ROW_LINE;
  if (prompt.tagIds.length > 0) height += ROW_LINE;
  if (open) height += PANEL + PANEL_BLOCK * prompt.usedBlockIds.length;
  return height;
}

function listEntries(
  prompts: readonly Prompt[],
  groupBy: GroupField | null,
  promptTypes: readonly PromptType[],
  collapsedGroups: ReadonlySet<string>,
  isOpen: (prompt: Prompt) => boolean,
): Entry[] {
  // A row's key names its shape too (open or not, in a group or not), so a row whose shape changed
  // while it was not mounted is not given the height it had before.
  const row = (prompt: Prompt, group: Group | null): Entry => {
    const open = isOpen(prompt);
    const estimate = rowEstimate(prompt, open, group === null ? SPACE.group : SPACE.row);
    return { kind: "row", key: `${prompt.id}${open ? ":open" : ""}${group === null ? "" : ":grouped"}`, estimate, prompt, group };
  };
  if (groupBy === null) return prompts.map((prompt) => row(prompt, null));
  const entries: Entry[] = [];
  for (const group of groupPrompts(prompts, groupBy, promptTypes)) {
    entries.push({ kind: "heading", key: `group:${group.key}`, estimate: HEADING + SPACE.group, group });
    if (!collapsedGroups.has(group.key)) for (const prompt of group.prompts) entries.push(row(prompt, group));
  }
  return entries;
}

// The space above an entry (drawn by the stylesheet): rows of a group stand close, groups and the rows
// of a flat list apart. The first entry has none.
function spaceAbove(index: number, rowOf: Group | null = null): "row" | "group" | undefined {
  if (index === 0) return undefined;
  return rowOf === null ? "group" : "row";
}

export function PromptList({ prompts, promptTypes, tags, groupBy, collapsedGroups, onToggleGroup, scroller, ...rows }: PromptListProps) {
  const stableTags = useStableValue(tags, tagSignature);
  const sharedBlocks = useStableValue(rows.sharedBlocks, sharedSignature);
  const tagNames = useMemo(() => new Map(stableTags.map((tag) => [tag.id, tag.name])), [stableTags]);
  const rowProperties = { ...rows, sharedBlocks, tagNames };
  const { showParts, expandedPromptIds } = rows;
  const entries = useMemo(
    () => listEntries(prompts, groupBy, promptTypes, collapsedGroups, (prompt) => showParts || expandedPromptIds.has(prompt.id)),
    [prompts, groupBy, promptTypes, collapsedGroups, showParts, expandedPromptIds],
  );
  const [list, setList] = useState<HTMLDivElement | null>(null);
  const windowed = useWindowedList(entries, scroller, list);
  useFirstRowsMark(windowed.entries.length);

  const runs = mountedRuns(entries, windowed.entries);
  const slot = { entries, measure: windowed.measure };
  const content = runs.map(({ group, heading, rows: shown }) => {
    const rowsShown = <PromptRows key={group?.key ?? "rows"} shown={shown} {...slot} {...rowProperties} />;
    if (group === null) return rowsShown;
    return (
      <PromptGroup
        key={group.key}
        group={group}
        heading={heading}
        promptTypes={promptTypes}
        collapsedGroups={collapsedGroups}
        onToggleGroup={onToggleGroup}
        measure={windowed.measure}
      >
        {rowsShown}
      </PromptGroup>
    );
  });

  return (
    <div ref={setList} className="prompt-list" style={{ paddingTop: windowed.before, paddingBottom: windowed.after }}>
      {content}
    </div>
  );
}

interface PromptGroupProps {
  group: Group;
  // the index of the group's heading among the list's entries, when the heading is mounted
  heading: number | null;
  promptTypes: readonly PromptType[];
  collapsedGroups: ReadonlySet<string>;
  onToggleGroup: (key: string) => void;
  measure: (element: Element | null) => void;
  // the group's rows that are mounted
  children: ReactNode;
}

function PromptGroup({ group, heading, promptTypes, collapsedGroups, onToggleGroup, measure, children }: PromptGroupProps) {
  const collapsed = collapsedGroups.has(group.key);
  const firstType = group.prompts[0].promptTypeId;
  const type = group.key.endsWith(":none") ? undefined : promptTypes.find((each) => each.id === firstType);
  return (
    <section className="prompt-group" data-collapsed={collapsed ? "true" : "false"}>
      {heading !== null && (
        <header className="prompt-group-heading" data-index={heading} data-space={spaceAbove(heading)} ref={measure}>
          <h2>
            <button type="button" className="prompt-group-toggle" aria-expanded={!collapsed} onClick={() => onToggleGroup(group.key)}>
              <ChevronDown size={14} className="prompt-group-chevron" aria-hidden="true" />
              <span className="prompt-group-name">
                {type && <TypeIcon icon={type.icon} />}
                {group.label}
              </span>
              <span className="prompt-group-count">{group.prompts.length}</span>
            </button>
          </h2>
        </header>
      )}
      {!collapsed && children}
    </section>
  );
}

type RowPropsWithNames = Omit<RowProperties, "sharedBlocks"> & {
  sharedBlocks: readonly LibraryBlock[];
  tagNames: ReadonlyMap<Id, string>;
};

interface PromptRowsProps extends RowPropsWithNames {
  entries: readonly Entry[];
  // the indices of the mounted rows among the list's entries
  shown: readonly number[];
  measure: (element: Element | null) => void;
}

// Each row sits in a slot that is measured; the slot carries the space above the row.
function PromptRows({ entries, shown, measure, sharedBlocks, tagNames, showParts, expandedPromptIds, onToggleExpanded, onCopy, onChoose, onEdit }: PromptRowsProps) {
  return (
    <>
      {shown.map((index) => {
        const { prompt, group } = entries[index] as RowEntry;
        return (
          <div key={prompt.id} className="list-slot" data-index={index} data-space={spaceAbove(index, group)} ref={measure}>
            <PromptItem
              prompt={prompt}
              sharedBlocks={sharedBlocks}
              tagNames={tagNames}
              showParts={showParts}
              expanded={expandedPromptIds.has(prompt.id)}
              onToggleExpanded={onToggleExpanded}
              onCopy={onCopy}
              onChoose={onChoose}
              onEdit={onEdit}
            />
          </div>
        );
      })}
    </>
  );
}
