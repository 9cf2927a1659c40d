import { useCallback, useEffect, useId, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";

export const PREVIEW_DELAY_MS = 800;
const MAX_WIDTH = 280;
const EDGE = 10;
const GAP = 6;

export interface TooltipPlacement {
  left: number;
  top: number;
  above: boolean;
}

interface Box {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

interface Extent {
  width: number;
  height: number;
}

// Centred on the target but kept inside the viewport; above the target when it sits in the lower half.
// `width` is the tooltip's own: the widest it may be until it has been drawn and measured.
export function placeTooltip(target: Box, viewport: Extent, width = Math.min(MAX_WIDTH, viewport.width - 2 * EDGE)): TooltipPlacement {
  const centre = (target.left + target.right) / 2;
  const left = Math.min(Math.max(centre, EDGE + width / 2), viewport.width - EDGE - width / 2);
  const above = target.top > viewport.height / 2;
  return { left, top: above ? target.top - GAP : target.bottom + GAP, above };
}

interface Shown extends TooltipPlacement {
  theme: "theme-dark" | "theme-light";
  target: Box;
}

// The part of the window the page draws in (without a scroll bar, should the document ever get one).
function viewportExtent(): Extent {
  return { width: Math.min(window.innerWidth, document.documentElement.clientWidth), height: window.innerHeight };
}

export interface PreviewTooltipHandlers {
  onMouseEnter: () => void;
  onMouseLeave: () => void;
  onMouseDown: () => void;
  onFocus: () => void;
  onBlur: () => void;
  "aria-describedby"?: string;
  ref: (element: HTMLElement | null) => void;
}

export function usePreviewTooltip(content: ReactNode): { handlers: PreviewTooltipHandlers; node: ReactNode } {
  const id = `preview-${useId().replace(/:/g, "")}`;
  const timer = useRef<number | undefined>(undefined);
  const target = useRef<HTMLElement | null>(null);
  const [shown, setShown] = useState<Shown | null>(null);
  const tooltip = useRef<HTMLSpanElement | null>(null);

  const cancel = useCallback(() => {
    window.clearTimeout(timer.current);
    timer.current = undefined;
  }, []);
  const hide = useCallback(() => {
    cancel();
    setShown(null);
  }, [cancel]);
  const start = useCallback(() => {
    cancel();
    timer.current = window.setTimeout(() => {
      timer.current = undefined;
      const element = target.current;
      if (!element) return;
      const box = element.getBoundingClientRect();
      const targetBox = { left: box.left, right: box.right, top: box.top, bottom: box.bottom };
      setShown({ ...placeTooltip(targetBox, viewportExtent()), target: targetBox, theme: element.closest(".theme-dark") ? "theme-dark" : "theme-light" });
    }, PREVIEW_DELAY_MS);
  }, [cancel]);

  useEffect(() => cancel, [cancel]);

  // Placed again, before it is painted, for the width it was actually drawn with: the engine's text
  // layout and the page's zoom decide that, and a tooltip placed for another width can stick out of
  // the window.
  useLayoutEffect(() => {
    if (!shown || !tooltip.current) return;
    const placement = placeTooltip(shown.target, viewportExtent(), tooltip.current.getBoundingClientRect().width);
    if (Math.abs(placement.left - shown.left) > 0.5) setShown({ ...shown, ...placement });
  }, [shown]);

  // A press focuses the target right after it cancels the preview; that focus must not start it again.
  const pressed = useRef(false);
  const handlers: PreviewTooltipHandlers = {
    onMouseEnter: start,
    onFocus: () => {
      if (!pressed.current) start();
    },
    onMouseLeave: () => {
      pressed.current = false;
      hide();
    },
    onMouseDown: () => {
      pressed.current = true;
      hide();
    },
    onBlur: () => {
      pressed.current = false;
      hide();
    },
    ref: (element) => {
      target.current = element;
    },
  };
  if (shown) handlers["aria-describedby"] = id;

  const node = shown
    ? createPortal(
        <span
          ref={tooltip}
          role="tooltip"
          id={id}
          className={`preview-tooltip ${shown.theme}${shown.above ? " preview-tooltip-above" : ""}`}
          style={{ left: shown.left, top: shown.top }}
        >
          {content}
        </span>,
        document.body,
      )
    : null;
  return { handlers, node };
}
