import { useEffect, useState } from "react";
import { composeDraft, type Block, type Id } from "../bridge";

export const COMPOSE_DEBOUNCE_MS = 150;

// The composed text of the draft, asked for once the draft has been quiet for a moment and only while
// the preview is shown. Answers to an older draft, or arriving after the tab changed, are dropped.
export function usePreview(active: boolean, text: string, blocks: Block[], chosen: Id[]): string | null {
  const [preview, setPreview] = useState<string | null>(null);
  const request = active ? JSON.stringify([text, blocks, chosen]) : null;
  useEffect(() => {
    if (request === null) return;
    const [requestText, requestBlocks, requestChosen] = JSON.parse(request) as [string, Block[], Id[]];
    let current = true;
    const timer = window.setTimeout(() => {
      composeDraft(requestText, requestBlocks, requestChosen).then(
        (answer) => current && setPreview(answer),
        () => current && setPreview(null),
      );
    }, COMPOSE_DEBOUNCE_MS);
    return () => {
      current = false;
      window.clearTimeout(timer);
    };
  }, [request]);
  return preview;
}
