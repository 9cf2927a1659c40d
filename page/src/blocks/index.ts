// The block and option controls. The shared-block editor builds its form from BlockModeSwitch and
// OptionList; the prompt editor shows each block with BlockItem.
export { BLOCK_MODES, blockSummary, keyCharacters, modeLabel, movedOptions, newOption, withMode, withOptions } from "./blockEdits";
export type { BlockModeEntry } from "./blockEdits";
export { BlockItem, type BlockItemProps } from "./BlockItem";
export { BlockKeyInput, keyCommit, type BlockKeyInputProps } from "./BlockKeyInput";
export { BlockModeSwitch, type BlockModeSwitchProps } from "./BlockModeSwitch";
export { OptionList, type OptionListProps } from "./OptionList";
export { OptionText, type OptionTextProps } from "./OptionText";
