import { useState } from "react";
import type { Block } from "../bridge";
import { sameKey, validKey } from "../library/model";
import { MAX_KEY_LENGTH, trimText } from "../library/text";
import { keyCharacters } from "./blockEdits";

export interface BlockKeyInputProps {
  block: Block;
  taken: (key: string) => boolean;
  onRename: (key: string) => void;
}

// What committing the typed name does: nothing, report the new key, or put the old key back.
export function keyCommit(typed: string, key: string, taken: (key: string) => boolean): { rename: string } | "keep" | "restore" {
  const trimmed = trimText(typed);
  if (trimmed === key) return "keep";
  if (validKey(trimmed) && (sameKey(trimmed, key) || !taken(trimmed))) return { rename: trimmed };
  return "restore";
}

export function BlockKeyInput({ block, taken, onRename }: BlockKeyInputProps) {
  const [text, setText] = useState(block.key);
  const [shownKey, setShownKey] = useState(block.key);
  if (shownKey !== block.key) {
    // The block was renamed (here or by its owner): the field follows.
    setShownKey(block.key);
    setText(block.key);
  }

  const commit = () => {
    const outcome = keyCommit(text, block.key, taken);
    if (outcome === "restore") setText(block.key);
    else if (outcome !== "keep") onRename(outcome.rename);
  };

  return (
    <input
      className="block-key-input"
      aria-label="Block name"
      title="Renaming also updates the markers in the text"
      maxLength={MAX_KEY_LENGTH}
      size={Math.max(6, text.length + 1)}
      value={text}
      onChange={(event) => setText(keyCharacters(event.target.value))}
      onBlur={commit}
      onKeyDown={(event) => {
        if (event.key === "Enter") {
          event.preventDefault();
          commit();
        } else if (event.key === "Escape") {
          // Escape restores the name; it must not reach a dialog or the editor around the field.
          event.preventDefault();
          setText(block.key);
        }
      }}
    />
  );
}
