import { GripVertical, Plus, Star, X } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type PointerEvent as ReactPointerEvent } from "react";
import type { Block, BlockOption } from "../bridge";
import { movedOptions, newOption, withOptions } from "./blockEdits";
import { OptionText } from "./OptionText";

export interface OptionListProps<B extends Block> {
  block: B;
  onChange: (block: B) => void;
}

// The row a pointer at `y` points to: the first whose bottom edge lies below it, else the last.
export function dropIndex(rowBottoms: readonly number[], y: number): number {
  const index = rowBottoms.findIndex((bottom) => bottom > y);
  return index < 0 ? rowBottoms.length - 1 : index;
}

export function OptionList<B extends Block>({ block, onChange }: OptionListProps<B>) {
  const list = useRef<HTMLDivElement>(null);
  const [dragging, setDragging] = useState<number | null>(null);
  const options = block.options;
  const report = (next: BlockOption[]) => onChange(withOptions(block, next));
  const moveOption = (from: number, to: number) => {
    const next = movedOptions(options, from, to);
    if (next) report(next);
    return next !== null;
  };

  // The window listeners outlive renders: they reach the newest list through this reference, and skip
  // pointer moves that arrive before the last move has been drawn.
  const latest = useRef({ moveOption, waiting: false });
  latest.current.moveOption = moveOption;
  useLayoutEffect(() => {
    latest.current.waiting = false;
  });
  const drag = useRef<{ index: number; stop: () => void } | null>(null);
  useEffect(() => () => drag.current?.stop(), []);

  const startDrag = (event: ReactPointerEvent<HTMLElement>, index: number) => {
    event.preventDefault();
    drag.current?.stop();
    const move = (pointer: PointerEvent) => {
      const current = drag.current;
      const element = list.current;
      if (!current || !element || latest.current.waiting) return;
      const rows = [...element.querySelectorAll<HTMLElement>(":scope > .option-row")];
      if (rows.length === 0) return;
      const target = dropIndex(
        rows.map((row) => row.getBoundingClientRect().bottom),
        pointer.clientY,
      );
      if (target === current.index) return;
      if (latest.current.moveOption(current.index, target)) {
        latest.current.waiting = true;
        current.index = target;
        setDragging(target);
      }
    };
    const stop = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", stop);
      window.removeEventListener("pointercancel", stop);
      drag.current = null;
      setDragging(null);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", stop);
    window.addEventListener("pointercancel", stop);
    drag.current = { index, stop };
    setDragging(index);
  };

  const gripKey = (event: KeyboardEvent<HTMLElement>, index: number) => {
    const step = event.key === "ArrowUp" ? -1 : event.key === "ArrowDown" ? 1 : 0;
    if (step === 0) return;
    event.preventDefault();
    if (moveOption(index, index + step)) {
      // The grip keeps the focus as its row moves, so the arrows can be pressed again.
      const target = index + step;
      requestAnimationFrame(() => list.current?.querySelectorAll<HTMLElement>(".option-grip")[target]?.focus());
    }
  };

  if (block.mode === "fixed") {
    const first = options[0];
    if (!first) return null;
    return (
      <OptionText
        value={first.text}
        label="Block text"
        placeholder="Text always inserted at the marker"
        onChange={(text) => report([{ ...first, text }, ...options.slice(1)])}
      />
    );
  }

  const replace = (index: number, option: BlockOption) => report(options.map((each, at) => (at === index ? option : each)));

  return (
    <>
      <div className="option-list" ref={list}>
        {options.map((option, index) => {
          const position = index + 1;
          return (
            <div key={option.id ?? `new:${index}`} className="option-row" data-dragging={dragging === index || undefined}>
              <button
                type="button"
                className="option-grip"
                aria-label={`Move option ${position}: drag, or use the arrow keys`}
                title="Drag to reorder"
                onPointerDown={(event) => startDrag(event, index)}
                onKeyDown={(event) => gripKey(event, index)}
              >
                <GripVertical size={13} aria-hidden="true" />
              </button>
              <div className="option-name-cell">
                <input
                  className="option-name"
                  aria-label={`Option ${position} name`}
                  placeholder={`Option ${position}`}
                  value={option.name}
                  onChange={(event) => replace(index, { ...option, name: event.target.value })}
                />
                <button
                  type="button"
                  className="option-flag"
                  aria-pressed={option.flagged}
                  aria-label={`Flag option ${position}`}
                  title={option.flagged ? "Flagged" : "Flag"}
                  onClick={() => replace(index, { ...option, flagged: !option.flagged })}
                >
                  <Star size={13} aria-hidden="true" fill={option.flagged ? "currentColor" : "none"} />
                </button>
              </div>
              <OptionText
                value={option.text}
                label={`Option ${position} text`}
                placeholder="Text inserted when chosen"
                onChange={(text) => replace(index, { ...option, text })}
              />
              <button
                type="button"
                className="option-remove"
                aria-label={`Remove option ${position}`}
                title="Remove"
                onClick={() => report(options.filter((_, at) => at !== index))}
              >
                <X size={13} aria-hidden="true" />
              </button>
            </div>
          );
        })}
      </div>
      <button type="button" className="text-button block-add-option" onClick={() => report([...options, newOption()])}>
        <Plus size={13} aria-hidden="true" />
        Add option
      </button>
    </>
  );
}
