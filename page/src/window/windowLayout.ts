// Sizing, placing and zooming the panel window for a view and an interface scale.
// Sizes are logical pixels unless named physical; positions and monitor areas are physical.

import type { Monitor, Position, Size, ViewMode } from "../bridge";

// The window operations the layout needs; the page passes the bridge's.
export interface WindowOps {
  innerSize(): Promise<Size>;
  outerSize(): Promise<Size>;
  outerPosition(): Promise<Position>;
  scaleFactor(): Promise<number>;
  currentMonitor(): Promise<Monitor | null>;
  setMinSize(size: Size): Promise<unknown>;
  setSize(size: Size): Promise<unknown>;
  setPosition(position: Position): Promise<unknown>;
  setZoom(factor: number): Promise<unknown>;
}

export interface LayoutTarget {
  scale: number;
  view: ViewMode;
}

// What the layout has applied so far; lives as long as the page.
export interface LayoutMemory {
  applied: LayoutTarget;
  // Per view, the logical size at 100 %; the Use view's is measured before it is first needed.
  baseSizes: Partial<Record<ViewMode, Size>>;
}

export const MANAGE_BASE_SIZE: Size = { width: 1360, height: 900 };

export const MIN_SIZES: Record<ViewMode, Size> = {
  use: { width: 320, height: 460 },
  manage: { width: 860, height: 560 },
};

export function initialLayoutMemory(): LayoutMemory {
  return { applied: { scale: 100, view: "use" }, baseSizes: { manage: { ...MANAGE_BASE_SIZE } } };
}

export function sameTarget(a: LayoutTarget, b: LayoutTarget): boolean {
  return a.scale === b.scale && a.view === b.view;
}

// Multiplying before dividing keeps values such as 48 × 110 / 100 exact (52.8, not 52.800000000000004).
export function scaled(value: number, scale: number): number {
  return (value * scale) / 100;
}

function clamp(value: number, low: number, high: number): number {
  // A window wider than the work area keeps its left (or top) edge visible.
  return Math.max(low, Math.min(value, high));
}

export function targetSize(base: Size, scale: number, monitor: Monitor | null): Size {
  const width = Math.round(scaled(base.width, scale));
  const height = Math.round(scaled(base.height, scale));
  if (!monitor) return { width, height };
  const { size } = monitor.workArea;
  return {
    width: Math.min(width, Math.floor(size.width / monitor.scaleFactor)),
    height: Math.min(height, Math.floor(size.height / monitor.scaleFactor)),
  };
}

// The new outer position keeps the right edge where it was, inside the monitor's work area.
export function keptRightEdge(
  oldPosition: Position,
  oldOuter: Size,
  newOuter: Size,
  monitor: Monitor | null,
): Position {
  let x = oldPosition.x + oldOuter.width - newOuter.width;
  let y = oldPosition.y;
  if (monitor) {
    const { position, size } = monitor.workArea;
    x = clamp(x, position.x, position.x + size.width - newOuter.width);
    y = clamp(y, position.y, position.y + size.height - newOuter.height);
  }
  return { x: Math.round(x), y: Math.round(y) };
}

// Resizes and moves the window from memory.applied to target, then zooms the web view.
// Rejects with the failing operation's error; memory.applied changes only on success.
export async function resizeForTarget(ops: WindowOps, memory: LayoutMemory, target: LayoutTarget): Promise<void> {
  const viewChanged = target.view !== memory.applied.view;
  const inner = await ops.innerSize();
  const scaleFactor = await ops.scaleFactor();
  let oldPosition: Position | null = null;
  let oldOuter: Size | null = null;
  let monitor: Monitor | null = null;
  if (viewChanged) {
    oldPosition = await ops.outerPosition();
    oldOuter = await ops.outerSize();
    monitor = await ops.currentMonitor();
  }

  // The window's present size, hand-made or not, becomes the applied view's size for the rest of the run.
  memory.baseSizes[memory.applied.view] = {
    width: Math.round((inner.width / scaleFactor) * 100 / memory.applied.scale),
    height: Math.round((inner.height / scaleFactor) * 100 / memory.applied.scale),
  };

  const base = memory.baseSizes[target.view] ?? MANAGE_BASE_SIZE;
  const size = targetSize(base, target.scale, monitor);
  const minimum = MIN_SIZES[target.view];
  await ops.setMinSize({ width: scaled(minimum.width, target.scale), height: scaled(minimum.height, target.scale) });
  await ops.setSize(size);

  if (viewChanged && oldPosition && oldOuter) {
    const newOuter = await ops.outerSize();
    await ops.setPosition(keptRightEdge(oldPosition, oldOuter, newOuter, monitor));
  }

  await ops.setZoom(target.scale / 100);
  memory.applied = { ...target };
}
