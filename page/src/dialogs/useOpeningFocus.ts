import { useEffect, useRef } from "react";

// The element that takes the focus when its dialog opens. React's autoFocus runs before the dialog is
// shown as a modal, and showing it moves the focus again, so the focus is given a frame later. In a
// short window the dialog scrolls, and focus alone leaves a field half below its edge: it is scrolled
// into view too.
export function useOpeningFocus<T extends HTMLElement>() {
  const element = useRef<T>(null);
  useEffect(() => {
    const frame = requestAnimationFrame(() => {
      element.current?.focus();
      element.current?.scrollIntoView({ block: "nearest" });
    });
    return () => cancelAnimationFrame(frame);
  }, []);
  return element;
}
