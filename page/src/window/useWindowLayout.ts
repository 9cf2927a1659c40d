import { useEffect, useRef, useState, type RefObject } from "react";
import { appWindow, errorText, setDragRegion, setZoom } from "../bridge";
import { measureDragRegion } from "./dragRegion";
import { initialLayoutMemory, resizeForTarget, sameTarget, type LayoutTarget, type WindowOps } from "./windowLayout";

export interface WindowLayoutInputs {
  scale: number;
  view: "use" | "manage";
  libraryShown: boolean;
  macOS: boolean | null;
  testing: boolean | null;
  titleBarRef: RefObject<HTMLElement | null>;
  setErrorText: (text: string) => void;
}

const windowOps: WindowOps = { ...appWindow, setZoom };

// Sizes, places and zooms the window after the scale or the view changes, and reports the title bar's
// free area as the drag region.
export function useWindowLayout(inputs: WindowLayoutInputs): { layoutBusy: boolean } {
  const { scale, view, libraryShown, macOS, testing, titleBarRef, setErrorText } = inputs;
  const [layoutBusy, setLayoutBusy] = useState(false);
  const memory = useRef(initialLayoutMemory());
  const inProgress = useRef(false);
  // A layout that failed is not retried until the scale or the view asks for another one; retrying at
  // once would only fail again, over and over.
  const failed = useRef<LayoutTarget | null>(null);

  useEffect(function applyWindowLayout() {
    if (!libraryShown || inProgress.current) return;
    const target: LayoutTarget = { scale, view };
    if (failed.current && sameTarget(failed.current, target)) return;
    failed.current = null;
    if (sameTarget(target, memory.current.applied)) {
      setZoom(scale / 100).catch((reason) => setErrorText(`The interface size could not be applied: ${errorText(reason)}`));
      return;
    }
    inProgress.current = true;
    setLayoutBusy(true);
    resizeForTarget(windowOps, memory.current, target)
      .catch((reason) => {
        failed.current = target;
        setErrorText(`The interface layout could not be applied: ${errorText(reason)}`);
      })
      .finally(() => {
        inProgress.current = false;
        // Clearing the flag runs this effect again, which applies a change that came in meanwhile.
        setLayoutBusy(false);
      });
  }, [scale, view, layoutBusy, libraryShown, setErrorText]);

  useEffect(function reportDragRegion() {
    const titleBar = titleBarRef.current;
    if (macOS !== true || !titleBar) return;
    const report = () => {
      const { width, height } = measureDragRegion(titleBar, scale);
      setDragRegion(width, height).catch(() => {});
    };
    // The observer reports once when it starts observing, and again whenever the bar's size changes.
    // The free area ends where the first control starts, which also moves when a part of the bar
    // changes width while the bar keeps its own (the version arriving, a font swapping in).
    const observer = new ResizeObserver(report);
    observer.observe(titleBar);
    for (const part of titleBar.children) observer.observe(part);
    return () => observer.disconnect();
  }, [macOS, scale, view, libraryShown, testing, titleBarRef]);

  return { layoutBusy };
}
