// Long lists render their first rows at once and the rest as the list is scrolled towards its end, so
// a library of thousands of prompts opens and answers clicks without building every row. A marker
// after the last rendered row asks for more once it comes within a screen of the visible area.
import { useEffect, useRef, useState, type RefObject } from "react";

export const FIRST_ROWS = 24;
export const MORE_ROWS = 40;

export function useRenderLimit(total: number, scroller: RefObject<HTMLElement | null>) {
  const [limit, setLimit] = useState(FIRST_ROWS);
  const marker = useRef<HTMLDivElement | null>(null);
  const complete = limit >= total;

  useEffect(() => {
    const element = marker.current;
    if (complete || !element) return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) setLimit((current) => current + MORE_ROWS);
      },
      { root: scroller.current, rootMargin: "100% 0px" },
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, [limit, complete, scroller]);

  return { limit, complete, marker };
}
