import { scaled } from "./windowLayout";

export interface DragRegion {
  width: number;
  height: number;
}

interface Edges {
  left: number;
  right: number;
  bottom: number;
}

// Presses on these reach the page; everything left of the first one drags the window.
export const TITLEBAR_CONTROLS = "button, a, input";

// The title bar's free area in window points: page coordinates times the interface scale.
export function dragRegionFor(titlebar: Edges, controls: readonly Pick<Edges, "left">[], scale: number): DragRegion {
  const end = controls.reduce((smallest, control) => Math.min(smallest, control.left), titlebar.right);
  return { width: scaled(end, scale), height: scaled(titlebar.bottom, scale) };
}

// The application menu's entries sit in the title bar's markup but are drawn in a popover of their own,
// and controls that are not rendered have no place in the bar: neither limits the free area.
function inBar(control: Element): boolean {
  if (control.closest("[popover]")) return false;
  const box = control.getBoundingClientRect();
  return box.width > 0 || box.height > 0;
}

export function measureDragRegion(titlebar: HTMLElement, scale: number): DragRegion {
  const controls = Array.from(titlebar.querySelectorAll(TITLEBAR_CONTROLS))
    .filter(inBar)
    .map((control) => control.getBoundingClientRect());
  return dragRegionFor(titlebar.getBoundingClientRect(), controls, scale);
}
