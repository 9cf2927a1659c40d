import { useEffect, useRef } from "react";

// The element that takes the focus when its dialog opens. React's autoFocus runs before the dialog is
// shown as a modal, and showing it moves the focus again, so the focus is given a frame later.
export function useOpeningFocus<T extends HTMLElement>() {
  const element = useRef<T>(null);
  useEffect(() => {
    const frame = requestAnimationFrame(() => element.current?.focus());
    return () => cancelAnimationFrame(frame);
  }, []);
  return element;
}
