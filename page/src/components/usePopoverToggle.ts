// Follows a native popover's open state. `shown` runs one frame after it opens, once it is laid out,
// which is when focus can move into it.
import { useEffect, useLayoutEffect, useRef, type RefObject } from "react";

export function usePopoverToggle(
  popover: RefObject<HTMLElement | null>,
  toggled: (opening: boolean) => void,
  shown: (element: HTMLElement) => void,
) {
  const handlers = useRef({ toggled, shown });
  useLayoutEffect(() => {
    handlers.current = { toggled, shown };
  });

  useEffect(() => {
    const element = popover.current;
    if (!element) return;
    let frame = 0;
    const onToggle = (event: Event) => {
      const opening = (event as ToggleEvent).newState === "open";
      handlers.current.toggled(opening);
      if (opening) frame = requestAnimationFrame(() => handlers.current.shown(element));
    };
    element.addEventListener("toggle", onToggle);
    return () => {
      element.removeEventListener("toggle", onToggle);
      cancelAnimationFrame(frame);
    };
  }, [popover]);
}
