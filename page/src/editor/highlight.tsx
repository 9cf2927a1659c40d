import { memo, type ReactNode } from "react";
import { MARKER_PATTERN, validKey } from "../library/model";

// One line of the highlight layer: its text as text nodes, every marker the store would read as a key
// in a <mark>. Nothing is ever parsed as HTML. An empty line holds a zero-width space, so it keeps its
// height (a final line break included).
export function lineNodes(line: string): ReactNode[] {
  const nodes: ReactNode[] = [];
  let position = 0;
  for (const match of line.matchAll(MARKER_PATTERN)) {
    if (!validKey(match[1])) continue;
    const start = match.index;
    if (start > position) nodes.push(line.slice(position, start));
    // Keyed by order, not offset: typing before a marker then changes one text node, not every mark.
    nodes.push(<mark key={nodes.length}>{match[0]}</mark>);
    position = start + match[0].length;
  }
  nodes.push(line.slice(position) || "\u200b");
  return nodes;
}

const HighlightLine = memo(function HighlightLine({ line }: { line: string }) {
  return <div>{lineNodes(line)}</div>;
});

// The layer is built line by line (a marker never spans a line break): a key press then redraws and
// lays out one line instead of the whole template, which keeps long templates responsive.
export function highlightNodes(text: string): ReactNode[] {
  return text.split("\n").map((line, index) => <HighlightLine key={index} line={line} />);
}
