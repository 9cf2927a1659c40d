import { ChevronRight, Link2 } from "lucide-react";
import { memo } from "react";
import type { Block } from "../bridge";
import { blockSummary, modeLabel } from "./blockEdits";
import { BlockKeyInput } from "./BlockKeyInput";
import { BlockModeSwitch } from "./BlockModeSwitch";
import { OptionList } from "./OptionList";

export interface BlockItemProps {
  block: Block;
  open: boolean;
  // how many prompts use a shared block; null for an own block or one shared only in this draft
  uses: number | null;
  taken: (key: string) => boolean;
  onToggle: () => void;
  onChange: (block: Block) => void;
  onRename: (key: string) => void;
}

export function sharedTitle(uses: number | null): string {
  const count = uses === null ? "" : ` by ${uses} ${uses === 1 ? "prompt" : "prompts"}`;
  return `Shared${count}. Editing it here changes it everywhere.`;
}

// Memoised: a long template re-renders the editor on every key press, and its blocks rarely change.
export const BlockItem = memo(function BlockItem({ block, open, uses, taken, onToggle, onChange, onRename }: BlockItemProps) {
  return (
    <div className="block-item" data-open={open || undefined}>
      <div className="block-head">
        <button type="button" className="block-toggle" aria-expanded={open} aria-label={open ? `Close ${block.key}` : undefined} onClick={onToggle}>
          <ChevronRight size={14} className="block-chevron" aria-hidden="true" />
          {!open && (
            <>
              <code className="block-name">{block.key}</code>
              {block.shared && <Link2 size={12} className="block-shared-icon" aria-label="Shared" />}
              <span className="block-mode">{modeLabel(block.mode)}</span>
              <span className="block-summary">{blockSummary(block)}</span>
            </>
          )}
        </button>
        {open && (
          <>
            {block.shared ? (
              <span className="block-shared" title={sharedTitle(uses)}>
                <code className="block-name">{block.key}</code>
                <Link2 size={12} aria-label="Shared" />
                {uses !== null && <span className="block-uses">{uses}</span>}
              </span>
            ) : (
              <BlockKeyInput block={block} taken={taken} onRename={onRename} />
            )}
            <span className="editor-spacer" />
            <BlockModeSwitch block={block} onChange={onChange} />
            {!block.shared && (
              <button
                type="button"
                className="block-share"
                title="Move this block to the library so any prompt can use it by its name"
                onClick={() => onChange({ ...block, shared: true })}
              >
                <Link2 size={13} aria-hidden="true" />
                Share
              </button>
            )}
          </>
        )}
      </div>
      {open && (
        <div className="block-body">
          <OptionList block={block} onChange={onChange} />
        </div>
      )}
    </div>
  );
});
