// The block controls the shared-block editor is built from. Until the block and option controls
// land, this file stands in for them with the least that lets a block's mode be read.
import type { Block, BlockMode } from "../bridge";

export const BLOCK_MODE_LABELS: Record<BlockMode, string> = { one: "One", many: "Any", fixed: "Fixed" };

export function BlockModeSwitch({ block }: { block: Block; onChange: (block: Block) => void }) {
  return <span className="block-mode">{BLOCK_MODE_LABELS[block.mode]}</span>;
}

export function OptionList(_: { block: Block; onChange: (block: Block) => void }) {
  return null;
}
