import { useEffect, useRef, type RefObject } from "react";

// Ctrl+K (Cmd+K) focuses the search box, unless an editor or a dialog owns the keyboard.
export function isSearchShortcut(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">): boolean {
  return (event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey && event.key.toLowerCase() === "k";
}

export function useSearchShortcut(inputs: { enabled: boolean; closeAppMenu: () => void; searchInputRef: RefObject<HTMLInputElement | null> }) {
  const latest = useRef(inputs);
  latest.current = inputs;
  useEffect(() => {
    const pressed = (event: KeyboardEvent) => {
      const { enabled, closeAppMenu, searchInputRef } = latest.current;
      if (!isSearchShortcut(event) || !enabled) return;
      event.preventDefault();
      closeAppMenu();
      searchInputRef.current?.focus();
    };
    window.addEventListener("keydown", pressed);
    return () => window.removeEventListener("keydown", pressed);
  }, []);
}
