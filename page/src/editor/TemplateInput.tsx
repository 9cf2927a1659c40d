import { startTransition, useCallback, useLayoutEffect, useMemo, useRef, useState, type Ref } from "react";
import { highlightNodes } from "./highlight";

export interface TemplateInputProps {
  ref?: Ref<HTMLTextAreaElement>;
  value: string;
  autoFocus?: boolean;
  onChange: (text: string) => void;
}

// The text area lies over a layer with the same metrics that draws the marker highlights; the text
// area itself is never replaced, so the caret and selection survive typing.
//
// A key press redraws the text area and its highlights at once and hands the new text to the editor as
// a transition: the rest of the page (block list, unsaved flag, Save) follows a moment later, so a long
// template stays responsive however much else the editor shows.
export function TemplateInput({ ref, value, autoFocus, onChange }: TemplateInputProps) {
  const [text, setText] = useState(value);
  // Texts reported and not yet come back as `value`, oldest first.
  const reported = useRef<string[]>([]);
  useLayoutEffect(() => {
    const at = reported.current.indexOf(value);
    if (at >= 0) {
      reported.current.splice(0, at + 1);
    } else {
      // Changed by the editor itself (Insert block, a block renamed, another prompt opened).
      reported.current = [];
      setText(value);
    }
  }, [value]);

  const backdrop = useRef<HTMLDivElement>(null);
  const area = useRef<HTMLTextAreaElement | null>(null);
  const nodes = useMemo(() => highlightNodes(text), [text]);

  const follow = () => {
    if (backdrop.current && area.current) backdrop.current.scrollTop = area.current.scrollTop;
  };
  // A new line at the bottom scrolls the text area before the layer has grown: follow it once drawn.
  useLayoutEffect(follow, [text]);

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
        value={text}
        onScroll={follow}
        onChange={(event) => {
          const next = event.target.value;
          setText(next);
          reported.current.push(next);
          startTransition(() => onChange(next));
        }}
      />
    </div>
  );
}
