// Long lists keep only the entries near the visible part of their scrolling area mounted, so a library
// of thousands of prompts opens, answers clicks and scrolls without building (or keeping) every row.
// Entries are laid out in the normal flow between two paddings that stand for the entries above and
// below; each mounted entry is measured, so rows of any and changing height (an open choices panel,
// wrapped tags) keep their place. The space between entries is padding inside each entry, so that
// it is part of what is measured.
import { useVirtualizer, type VirtualItem, type Virtualizer } from "@tanstack/react-virtual";
import { useCallback, useLayoutEffect, useState } from "react";

export interface WindowedEntry {
  key: string | number;
  // the height the entry is expected to take before it has been drawn once
  estimate: number;
}

// Entries drawn beyond each edge of the visible area: enough that moving the focus with Tab always
// finds the next row mounted, and that a quick scroll shows rows, not blank space.
const OVERSCAN = 8;

// Whether a change of an entry's height moves the scroll position by as much, so that what is in view
// stays in place. An entry measured again (a panel opened, tags wrapped) moves it only when it lies
// wholly above the visible area. An entry measured for the first time above the visible area (its
// height was only estimated) moves it too, except while the list is being scrolled downwards: it is
// then passing through rows it jumped over (End, a drag of the scroll bar), and moving the position
// would stop the browser's own smooth scroll on its way.
function keepsPlace(entry: VirtualItem, _delta: number, virtualizer: Virtualizer<HTMLElement, Element>): boolean {
  const offset = virtualizer.scrollOffset ?? 0;
  if (virtualizer.itemSizeCache.has(entry.key)) return entry.end <= offset && virtualizer.scrollDirection !== "backward";
  return entry.start < offset && !(virtualizer.isScrolling && virtualizer.scrollDirection === "forward");
}

export interface WindowedList {
  entries: VirtualItem[];
  // the space that stands for the entries above and below the mounted ones
  before: number;
  after: number;
  // the ref of each mounted entry's element, which carries the entry's index in `data-index`
  measure: (element: Element | null) => (() => void) | undefined;
}

export function useWindowedList(items: readonly WindowedEntry[], scroller: HTMLElement | null, list: HTMLElement | null): WindowedList {
  // where the list begins inside the scrolling area (the area's own padding above it)
  const [scrollMargin, setScrollMargin] = useState(0);
  useLayoutEffect(() => {
    if (!scroller || !list) return;
    const offset = list.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
    setScrollMargin(Math.max(0, Math.round(offset)));
  }, [scroller, list]);

  const estimateSize = useCallback((index: number) => items[index].estimate, [items]);
  const getItemKey = useCallback((index: number) => items[index].key, [items]);
  const virtualizer = useVirtualizer<HTMLElement, Element>({
    count: items.length,
    getScrollElement: () => scroller,
    estimateSize,
    getItemKey,
    overscan: OVERSCAN,
    scrollMargin,
    // Before the scrolling area has been measured, assume it is as high as the window, so the first
    // frame already holds the first screen of rows.
    initialRect: { width: 0, height: window.innerHeight },
  });

  virtualizer.shouldAdjustScrollPositionOnItemSizeChange = keepsPlace;

  // A new ref for every new list of entries has each mounted entry measured again at once, under the
  // key it has now. An entry that leaves while it holds the focus (scrolled far away) hands the focus to
  // the scrolling area, so that the keys keep scrolling the list (End again, Page Down) and Tab goes on
  // from the rows in view, instead of the focus falling back to the page.
  const measure = useCallback(
    (element: Element | null) => {
      virtualizer.measureElement(element);
      if (!element) return;
      return () => {
        const focused = element.contains(document.activeElement);
        virtualizer.measureElement(null);
        if (!focused || !scroller) return;
        queueMicrotask(() => {
          if (!element.isConnected && (document.activeElement === null || document.activeElement === document.body)) scroller.focus({ preventScroll: true });
        });
      };
    },
    [virtualizer, items, scroller],
  );

  const entries = virtualizer.getVirtualItems();
  const total = virtualizer.getTotalSize();
  const first = entries[0];
  const last = entries[entries.length - 1];
  return {
    entries,
    before: first ? first.start - scrollMargin : 0,
    after: last ? Math.max(0, total - (last.end - scrollMargin)) : 0,
    measure,
  };
}

// Entries of a list that may be grouped: a group's heading, then its rows.
export interface GroupedEntry<Group> extends WindowedEntry {
  kind: "heading" | "row";
  group: Group | null;
}

export interface MountedRun<Group> {
  group: Group | null;
  // the indices of the group's mounted heading and rows among the list's entries
  heading: number | null;
  rows: number[];
}

// The mounted entries gathered by group, so that each group's mounted heading and rows go into one
// section of that group.
export function mountedRuns<Group>(entries: readonly GroupedEntry<Group>[], mounted: readonly VirtualItem[]): MountedRun<Group>[] {
  const runs: MountedRun<Group>[] = [];
  for (const { index } of mounted) {
    const entry = entries[index];
    const run = runs[runs.length - 1];
    if (entry.kind === "heading") runs.push({ group: entry.group, heading: index, rows: [] });
    else if (run && run.group === entry.group) run.rows.push(index);
    else runs.push({ group: entry.group, heading: null, rows: [index] });
  }
  return runs;
}
