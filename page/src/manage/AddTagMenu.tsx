// The bulk bar's Tag control: find a tag or create one, then tag every selected prompt with it.
import { Search, Tag as TagIcon } from "lucide-react";
import { useId, useRef, useState, type KeyboardEvent } from "react";
import type { Tag } from "../bridge";
import { usePopoverToggle } from "../components/usePopoverToggle";
import { trimText } from "../library/text";

export interface AddTagMenuProps {
  tags: readonly Tag[];
  disabled: boolean;
  // resolves to true when the tag was added
  onAdd: (name: string) => Promise<boolean>;
}

const LABEL = "Add a tag to selected prompts";

// Opens upwards from its trigger, kept 8 pixels inside the window.
export function placeAddTagPopover(trigger: { left: number; top: number }, viewport: { width: number; height: number }) {
  const width = Math.min(240, viewport.width - 16);
  const left = Math.min(Math.max(trigger.left, 8), viewport.width - width - 8);
  return { width, left, bottom: viewport.height - trigger.top + 6 };
}

export function matchingTags(tags: readonly Tag[], text: string): Tag[] {
  const needle = trimText(text).toLocaleLowerCase();
  return tags.filter((tag) => tag.name.toLocaleLowerCase().includes(needle));
}

export function AddTagMenu({ tags, disabled, onAdd }: AddTagMenuProps) {
  const popoverId = `add-tag-${useId().replace(/:/g, "")}`;
  const trigger = useRef<HTMLButtonElement>(null);
  const popover = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  const [open, setOpen] = useState(false);
  const [text, setText] = useState("");
  const trimmed = trimText(text);
  const matches = matchingTags(tags, text);
  const offerCreate = trimmed !== "" && !tags.some((tag) => tag.name.toLocaleLowerCase() === trimmed.toLocaleLowerCase());

  usePopoverToggle(
    popover,
    (opening) => {
      setOpen(opening);
      if (!opening) setText("");
    },
    () => input.current?.focus(),
  );

  const position = () => {
    const element = popover.current;
    const button = trigger.current;
    if (!element || !button) return;
    const place = placeAddTagPopover(button.getBoundingClientRect(), { width: window.innerWidth, height: window.innerHeight });
    element.style.width = `${place.width}px`;
    element.style.left = `${place.left}px`;
    element.style.top = "auto";
    element.style.bottom = `${place.bottom}px`;
  };

  const submit = async (name: string) => {
    if (name === "") return;
    if (await onAdd(name)) {
      setText("");
      popover.current?.hidePopover();
    }
  };

  const keyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    void submit(trimmed);
  };

  return (
    <div className="select-menu bulk-action">
      <button
        ref={trigger}
        type="button"
        className="select-trigger select-trigger-compact"
        aria-label={LABEL}
        aria-haspopup="dialog"
        aria-expanded={open}
        title={LABEL}
        disabled={disabled}
        popoverTarget={popoverId}
        onClick={position}
      >
        <TagIcon size={16} aria-hidden="true" />
        <span>Tag</span>
      </button>
      <div ref={popover} id={popoverId} popover="auto" className="select-popover add-tag-popover" role="dialog" aria-label={LABEL}>
        <label className="add-tag-field">
          <Search size={14} aria-hidden="true" />
          <input ref={input} type="text" placeholder="Find or create a tag" value={text} onChange={(event) => setText(event.target.value)} onKeyDown={keyDown} />
        </label>
        <div className="add-tag-list">
          {matches.map((tag) => (
            <button key={tag.id} type="button" onClick={() => void submit(tag.name)}>
              <span className="select-option-label">{tag.name}</span>
              <span className="select-option-meta">{tag.promptCount}</span>
            </button>
          ))}
          {offerCreate && (
            <button type="button" onClick={() => void submit(trimmed)}>
              <span className="select-option-label">Create “{trimmed}”</span>
              <span className="select-option-meta">new</span>
            </button>
          )}
          {matches.length === 0 && trimmed === "" && <p className="add-tag-empty">No tags yet. Type a name to create one.</p>}
        </div>
      </div>
    </div>
  );
}
