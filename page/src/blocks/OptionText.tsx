import { useLayoutEffect, useRef } from "react";

export interface OptionTextProps {
  value: string;
  label: string;
  placeholder: string;
  onChange: (text: string) => void;
}

// A text area that grows with its text instead of scrolling inside the block.
export function OptionText({ value, label, placeholder, onChange }: OptionTextProps) {
  const area = useRef<HTMLTextAreaElement>(null);
  useLayoutEffect(() => {
    const element = area.current;
    if (!element) return;
    element.style.height = "auto";
    element.style.height = `${element.scrollHeight + 2}px`;
  }, [value]);
  return (
    <textarea
      ref={area}
      className="option-text"
      rows={1}
      required
      spellCheck={false}
      aria-label={label}
      placeholder={placeholder}
      value={value}
      onChange={(event) => onChange(event.target.value)}
    />
  );
}
