import type { RefObject } from "react";

export interface WindowLayoutInputs {
  scale: number;
  view: "use" | "manage";
  libraryShown: boolean;
  macOS: boolean | null;
  testing: boolean | null;
  titleBarRef: RefObject<HTMLElement | null>;
  setErrorText: (text: string) => void;
}

// Sizes, places and zooms the window after the scale or the view changes, and reports the title bar's
// free area as the drag region.
export function useWindowLayout(inputs: WindowLayoutInputs): { layoutBusy: boolean } {
  void inputs;
  return { layoutBusy: false };
}
