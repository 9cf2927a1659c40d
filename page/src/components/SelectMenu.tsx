import { Check, ChevronDown } from "lucide-react";
import { useId, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { usePopoverToggle } from "./usePopoverToggle";

export type SelectValue = string | number;

export interface SelectOption<V extends SelectValue = SelectValue> {
  value: V;
  label: string;
  icon?: ReactNode;
  meta?: string;
}

export interface SelectMenuProps<V extends SelectValue = SelectValue> {
  label: string;
  value: V | null;
  options: readonly SelectOption<V>[];
  placeholder?: string;
  disabled?: boolean;
  className?: string;
  triggerContent?: ReactNode;
  selectedValues?: readonly V[];
  multiple?: boolean;
  triggerTitle?: string;
  active?: boolean;
  placement?: "below" | "above";
  leading?: ReactNode;
  onChange: (value: V) => void;
}

export interface Rect {
  left: number;
  top: number;
  bottom: number;
  width: number;
}

export interface PopoverPlacement {
  left: number;
  width: number;
  maxHeight: number;
  top?: number;
  bottom?: number;
}

// Computed before the popover opens, so it never appears in the wrong place for a frame.
export function placePopover(trigger: Rect, viewport: { width: number; height: number }, placement: "below" | "above"): PopoverPlacement {
  const width = Math.min(Math.max(trigger.width, 180), viewport.width - 16);
  const left = Math.min(Math.max(trigger.left, 8), viewport.width - width - 8);
  if (placement === "above") {
    return { left, width, bottom: viewport.height - (trigger.top - 6), maxHeight: Math.max(120, trigger.top - 14) };
  }
  return { left, width, top: trigger.bottom + 6, maxHeight: Math.max(120, viewport.height - 14 - trigger.bottom) };
}

export function SelectMenu<V extends SelectValue>({
  label,
  value,
  options,
  placeholder,
  disabled = false,
  className = "",
  triggerContent,
  selectedValues,
  multiple = false,
  triggerTitle,
  active = false,
  placement = "below",
  leading,
  onChange,
}: SelectMenuProps<V>) {
  const popoverId = `select-${useId().replace(/:/g, "")}`;
  const trigger = useRef<HTMLButtonElement>(null);
  const popover = useRef<HTMLDivElement>(null);
  const [open, setOpen] = useState(false);
  const selected = options.find((option) => option.value === value);
  const isSelected = (option: SelectOption<V>) => (selectedValues ? selectedValues.includes(option.value) : option.value === value);

  usePopoverToggle(popover, setOpen, (element) => {
    const buttons = [...element.querySelectorAll<HTMLButtonElement>('[role="option"]')];
    (buttons.find((button) => button.getAttribute("aria-selected") === "true") ?? buttons[0])?.focus();
  });

  const position = () => {
    const element = popover.current;
    const button = trigger.current;
    if (!element || !button) return;
    const place = placePopover(button.getBoundingClientRect(), { width: window.innerWidth, height: window.innerHeight }, placement);
    element.style.left = `${place.left}px`;
    element.style.width = `${place.width}px`;
    element.style.maxHeight = `${place.maxHeight}px`;
    element.style.top = place.top === undefined ? "auto" : `${place.top}px`;
    element.style.bottom = place.bottom === undefined ? "auto" : `${place.bottom}px`;
  };

  const choose = (option: SelectOption<V>) => {
    if (!multiple) popover.current?.hidePopover();
    onChange(option.value);
  };

  const moveFocus = (event: KeyboardEvent<HTMLDivElement>) => {
    const buttons = [...event.currentTarget.querySelectorAll<HTMLButtonElement>('[role="option"]')];
    if (buttons.length === 0) return;
    const current = buttons.indexOf(document.activeElement as HTMLButtonElement);
    const last = buttons.length - 1;
    const next: Record<string, number> = {
      ArrowDown: current < 0 || current === last ? 0 : current + 1,
      ArrowUp: current <= 0 ? last : current - 1,
      Home: 0,
      End: last,
    };
    if (!(event.key in next)) return;
    event.preventDefault();
    buttons[next[event.key]].focus();
  };

  const title = triggerTitle ?? (triggerContent ? (selected?.label ?? placeholder ?? label) : label);

  return (
    <>
      <button
        ref={trigger}
        type="button"
        className={["select-trigger", triggerContent ? "select-trigger-compact" : "", className].filter(Boolean).join(" ")}
        aria-label={label}
        aria-haspopup="listbox"
        aria-expanded={open}
        disabled={disabled}
        data-active={active}
        title={title}
        popoverTarget={popoverId}
        onClick={position}
      >
        {triggerContent ?? (
          <>
            {leading}
            {selected ? (
              <span className="select-value">
                {selected.icon}
                {selected.label}
              </span>
            ) : (
              <span className="select-placeholder">{placeholder}</span>
            )}
            <ChevronDown size={15} className="select-chevron" aria-hidden="true" />
          </>
        )}
      </button>
      <div
        ref={popover}
        id={popoverId}
        popover="auto"
        className="select-popover"
        role="listbox"
        aria-label={label}
        aria-multiselectable={multiple || undefined}
        onKeyDown={moveFocus}
      >
        {options.map((option) => {
          const chosen = isSelected(option);
          return (
            <button key={String(option.value)} type="button" role="option" aria-selected={chosen} onClick={() => choose(option)}>
              {chosen ? <Check size={14} className="select-check" aria-hidden="true" /> : <span className="select-check-space" aria-hidden="true" />}
              <span className="select-option-label">
                {option.icon}
                {option.label}
              </span>
              {option.meta !== undefined && <span className="select-option-meta">{option.meta}</span>}
            </button>
          );
        })}
      </div>
    </>
  );
}
