// Keeps the previous value while a new one has the same content, so that memoised rows see an
// unchanged property when an answer brings an equal list as a new object.
import { useRef } from "react";

export function useStableValue<T>(value: T, signature: (value: T) => string): T {
  const kept = useRef<{ value: T; signature: string } | null>(null);
  if (kept.current === null || kept.current.value !== value) {
    const next = signature(value);
    if (kept.current === null || kept.current.signature !== next) kept.current = { value, signature: next };
  }
  return kept.current.value;
}
