import type { Block } from "../bridge";
import { BLOCK_MODES, withMode } from "./blockEdits";

export interface BlockModeSwitchProps<B extends Block> {
  block: B;
  onChange: (block: B) => void;
}

export function BlockModeSwitch<B extends Block>({ block, onChange }: BlockModeSwitchProps<B>) {
  return (
    <div className="segmented mini" role="group" aria-label={`How ${block.key} is chosen`}>
      {BLOCK_MODES.map(({ mode, label, hint }) => (
        <button
          key={mode}
          type="button"
          title={hint}
          aria-pressed={block.mode === mode}
          // The chosen mode reports nothing: a report would count as an edit and mark the draft changed.
          onClick={() => block.mode !== mode && onChange(withMode(block, mode))}
        >
          {label}
        </button>
      ))}
    </div>
  );
}
