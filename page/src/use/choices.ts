// What a Use row shows of a prompt's choices: its choice blocks, the chosen line and the counts.
import type { Block, Id, LibraryBlock, Prompt } from "../bridge";
import { optionLabel } from "../library/model";

// The blocks a prompt offers choices in, in marker order: own blocks before shared ones of the same
// id, fixed blocks and blocks without options left out.
export function choiceBlocks(prompt: Prompt, sharedBlocks: readonly LibraryBlock[]): Block[] {
  const result: Block[] = [];
  for (const id of prompt.usedBlockIds) {
    const block = prompt.blocks.find((own) => own.id === id) ?? sharedBlocks.find((shared) => shared.id === id);
    if (block && block.mode !== "fixed" && block.options.length > 0) result.push(block);
  }
  return result;
}

export interface ChoiceSummary {
  blocks: Block[];
  // the labels of the chosen options, block by block
  chosenLabels: string[];
  // how many choice blocks have at least one chosen option
  made: number;
}

export function choiceSummary(prompt: Prompt, sharedBlocks: readonly LibraryBlock[]): ChoiceSummary {
  const blocks = choiceBlocks(prompt, sharedBlocks);
  const chosen = new Set<Id>(prompt.chosenOptionIds);
  const chosenLabels: string[] = [];
  let made = 0;
  for (const block of blocks) {
    let any = false;
    block.options.forEach((option, index) => {
      if (option.id !== null && chosen.has(option.id)) {
        chosenLabels.push(optionLabel(option, index));
        any = true;
      }
    });
    if (any) made += 1;
  }
  return { blocks, chosenLabels, made };
}

export function marker(key: string): string {
  return `{{${key}}}`;
}

// "1 prompt", "2 prompts", "0 prompts": a count of exactly one takes the singular.
export function counted(count: number, noun: string): string {
  return `${count} ${noun}${count === 1 ? "" : "s"}`;
}
