// Pure edits of one block. Each returns a copy with only the named field replaced, so keys the
// snapshot added (a shared block's usedBy) travel along untouched.
import type { Block, BlockMode, BlockOption } from "../bridge";
import { optionLabel } from "../library/model";
import { trimText } from "../library/text";

export interface BlockModeEntry {
  mode: BlockMode;
  label: string;
  hint: string;
}

export const BLOCK_MODES: readonly BlockModeEntry[] = [
  { mode: "one", label: "One", hint: "Choose one option, or none" },
  { mode: "many", label: "Any", hint: "Switch on any combination of options" },
  { mode: "fixed", label: "Fixed", hint: "Always inserted; nothing to choose" },
];

export function modeLabel(mode: BlockMode): string {
  return BLOCK_MODES.find((entry) => entry.mode === mode)?.label ?? mode;
}

export function newOption(): BlockOption {
  return { id: null, name: "", text: "", flagged: false };
}

// A fixed block holds exactly one text; options dropped here do not come back on a later switch.
export function withMode<B extends Block>(block: B, mode: BlockMode): B {
  if (mode !== "fixed") return { ...block, mode };
  return { ...block, mode, options: block.options.length > 0 ? block.options.slice(0, 1) : [newOption()] };
}

export function withOptions<B extends Block>(block: B, options: BlockOption[]): B {
  return { ...block, options };
}

// null when the move goes nowhere (out of the list, or onto itself).
export function movedOptions<T>(options: readonly T[], from: number, to: number): T[] | null {
  if (to < 0 || to >= options.length || to === from || from < 0 || from >= options.length) return null;
  const moved = options.slice();
  const [option] = moved.splice(from, 1);
  moved.splice(to, 0, option);
  return moved;
}

export function blockSummary(block: Block): string {
  if (block.mode === "fixed") return trimText(block.options[0]?.text ?? "") || "Empty";
  if (block.options.length === 0) return "No options yet";
  return block.options.map((option, index) => optionLabel(option, index)).join(" · ");
}

// What the name fields keep of typed or pasted text: a key never holds braces or line breaks.
export function keyCharacters(text: string): string {
  return text.replace(/[{}\r\n]/g, "");
}
