import type { ReactNode } from "react";
import { MARKER_PATTERN, validKey } from "../library/model";

// The highlight layer's content: the text as text nodes, every marker the store would read as a key in a
// <mark>. Nothing is ever parsed as HTML. The closing zero-width space keeps a final line break's height.
export function highlightNodes(text: string): ReactNode[] {
  const nodes: ReactNode[] = [];
  let position = 0;
  for (const match of text.matchAll(MARKER_PATTERN)) {
    if (!validKey(match[1])) continue;
    const start = match.index;
    if (start > position) nodes.push(text.slice(position, start));
    nodes.push(<mark key={start}>{match[0]}</mark>);
    position = start + match[0].length;
  }
  nodes.push(`${text.slice(position)}\u200b`);
  return nodes;
}
