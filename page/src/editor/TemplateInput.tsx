import { useCallback, useLayoutEffect, useMemo, useRef, type Ref } from "react";
import { highlightNodes } from "./highlight";

export interface TemplateInputProps {
  ref?: Ref<HTMLTextAreaElement>;
  value: string;
  autoFocus?: boolean;
  onChange: (text: string) => void;
}

// The text area lies over a layer with the same metrics that draws the marker highlights; the text
// area itself is never replaced, so the caret and selection survive typing.
export function TemplateInput({ ref, value, autoFocus, onChange }: TemplateInputProps) {
  const backdrop = useRef<HTMLDivElement>(null);
  const area = useRef<HTMLTextAreaElement | null>(null);
  const nodes = useMemo(() => highlightNodes(value), [value]);

  const follow = () => {
    if (backdrop.current && area.current) backdrop.current.scrollTop = area.current.scrollTop;
  };
  // A new line at the bottom scrolls the text area before the layer has grown: follow it once drawn.
  useLayoutEffect(follow, [value]);

  const setArea = useCallback(
    (element: HTMLTextAreaElement | null) => {
      area.current = element;
      if (typeof ref === "function") ref(element);
      else if (ref) ref.current = element;
    },
    [ref],
  );

  return (
    <div className="template-input">
      <div className="template-backdrop" ref={backdrop} aria-hidden="true">
        {nodes}
      </div>
      <textarea
        ref={setArea}
        aria-label="Prompt text"
        required
        spellCheck={false}
        autoFocus={autoFocus}
        placeholder="Write the prompt exactly as it should be pasted. Put {{name}} where something should change."
        value={value}
        onScroll={follow}
        onChange={(event) => onChange(event.target.value)}
      />
    </div>
  );
}
