// The Use list: flat, or grouped by prompt type with collapsible groups.
import { ChevronDown } from "lucide-react";
import { useLayoutEffect, useMemo, type RefObject } from "react";
import type { GroupField, Id, LibraryBlock, Prompt, PromptType, Tag } from "../bridge";
import { TypeIcon } from "../components/TypeIcon";
import { groupPrompts, type PromptGroup as Group } from "../library/model";
import { PromptItem, type PromptRowHandlers } from "./PromptItem";
import { useStableValue } from "./stable";
import { useRenderLimit } from "./useRenderLimit";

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
  scroller: RefObject<HTMLElement | null>;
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

export function PromptList({ prompts, promptTypes, tags, groupBy, collapsedGroups, onToggleGroup, scroller, ...rows }: PromptListProps) {
  const stableTags = useStableValue(tags, tagSignature);
  const sharedBlocks = useStableValue(rows.sharedBlocks, sharedSignature);
  const tagNames = useMemo(() => new Map(stableTags.map((tag) => [tag.id, tag.name])), [stableTags]);
  const rowProperties = { ...rows, sharedBlocks, tagNames };
  const { limit, complete, marker } = useRenderLimit(prompts.length, scroller);
  useFirstRowsMark(Math.min(limit, prompts.length));

  let content;
  if (groupBy === null) {
    content = <PromptRows prompts={prompts.slice(0, limit)} {...rowProperties} />;
  } else {
    // Group headings and rows share the budget of rendered rows.
    let budget = limit;
    const groups: { group: Group; shown: Prompt[] }[] = [];
    for (const group of groupPrompts(prompts, groupBy, promptTypes)) {
      if (budget <= 0) break;
      budget -= 1;
      const collapsed = collapsedGroups.has(group.key);
      const shown = collapsed ? [] : group.prompts.slice(0, budget);
      budget -= shown.length;
      groups.push({ group, shown });
    }
    content = groups.map(({ group, shown }) => (
      <PromptGroup
        key={group.key}
        group={group}
        shown={shown}
        promptTypes={promptTypes}
        collapsedGroups={collapsedGroups}
        onToggleGroup={onToggleGroup}
        {...rowProperties}
      />
    ));
  }

  return (
    <div className="prompt-list">
      {content}
      {!complete && <div ref={marker} style={{ height: 1 }} aria-hidden="true" />}
    </div>
  );
}

type RowPropsWithNames = Omit<RowProperties, "sharedBlocks"> & {
  sharedBlocks: readonly LibraryBlock[];
  tagNames: ReadonlyMap<Id, string>;
};

interface PromptGroupProps extends RowPropsWithNames {
  group: Group;
  // the group's rows that are rendered now (all of them once the list has grown far enough)
  shown: Prompt[];
  promptTypes: readonly PromptType[];
  collapsedGroups: ReadonlySet<string>;
  onToggleGroup: (key: string) => void;
}

function PromptGroup({ group, shown, promptTypes, collapsedGroups, onToggleGroup, ...rows }: PromptGroupProps) {
  const collapsed = collapsedGroups.has(group.key);
  const firstType = group.prompts[0].promptTypeId;
  const type = group.key.endsWith(":none") ? undefined : promptTypes.find((each) => each.id === firstType);
  return (
    <section className="prompt-group" data-collapsed={collapsed ? "true" : "false"}>
      <header className="prompt-group-heading">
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
      {!collapsed && <PromptRows prompts={shown} {...rows} />}
    </section>
  );
}

interface PromptRowsProps extends RowPropsWithNames {
  prompts: readonly Prompt[];
}

function PromptRows({ prompts, sharedBlocks, tagNames, showParts, expandedPromptIds, onToggleExpanded, onCopy, onChoose, onEdit }: PromptRowsProps) {
  return (
    <>
      {prompts.map((prompt) => (
        <PromptItem
          key={prompt.id}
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
      ))}
    </>
  );
}
