import { describe, expect, it } from "vitest";
import type { Monitor, Position, Size } from "../../src/bridge";
import { initialLayoutMemory, resizeForTarget, type LayoutTarget, type WindowOps } from "../../src/window/windowLayout";
import { dragRegionFor } from "../../src/window/dragRegion";

// An undecorated window (outer size = inner size) whose operations take effect at once.
function fakeWindow(start: { size: Size; position: Position; scaleFactor: number; workArea?: Monitor["workArea"] }) {
  const state = {
    physical: { width: start.size.width * start.scaleFactor, height: start.size.height * start.scaleFactor },
    position: { ...start.position },
  };
  const calls: string[] = [];
  const monitor: Monitor | null = start.workArea
    ? { name: "DP-1", position: start.workArea.position, size: start.workArea.size, workArea: start.workArea, scaleFactor: start.scaleFactor }
    : null;
  const read = <T>(name: string, value: () => T) => async () => {
    calls.push(name);
    return value();
  };
  const ops: WindowOps = {
    innerSize: read("innerSize", () => ({ ...state.physical })),
    outerSize: read("outerSize", () => ({ ...state.physical })),
    outerPosition: read("outerPosition", () => ({ ...state.position })),
    scaleFactor: read("scaleFactor", () => start.scaleFactor),
    currentMonitor: read("currentMonitor", () => monitor),
    async setMinSize(size) {
      calls.push(`setMinSize ${size.width}x${size.height}`);
    },
    async setSize(size) {
      calls.push(`setSize ${size.width}x${size.height}`);
      state.physical = { width: size.width * start.scaleFactor, height: size.height * start.scaleFactor };
    },
    async setPosition(position) {
      calls.push(`setPosition ${position.x},${position.y}`);
      state.position = { ...position };
    },
    async setZoom(factor) {
      calls.push(`setZoom ${factor}`);
    },
  };
  // The user drags the window's corner: logical size at the window's scale factor.
  const resizeByHand = (size: Size) => {
    state.physical = { width: size.width * start.scaleFactor, height: size.height * start.scaleFactor };
  };
  return { ops, calls, state, resizeByHand };
}

const PANEL = { width: 420, height: 800 };
const FULL_HD = { position: { x: 0, y: 32 }, size: { width: 1920, height: 1048 } };

describe("resizing for a view and a scale", () => {
  it.each([
    {
      name: "scale only: resized in place, not limited to a small monitor",
      window: { size: PANEL, position: { x: 900, y: 40 }, scaleFactor: 1, workArea: { position: { x: 0, y: 0 }, size: { width: 800, height: 600 } } },
      target: { scale: 120, view: "use" },
      calls: ["innerSize", "scaleFactor", "setMinSize 384x552", "setSize 504x960", "setZoom 1.2"],
    },
    {
      name: "to Manage: the right edge stays where it was",
      window: { size: PANEL, position: { x: 1400, y: 40 }, scaleFactor: 1, workArea: FULL_HD },
      target: { scale: 100, view: "manage" },
      calls: [
        "innerSize", "scaleFactor", "outerPosition", "outerSize", "currentMonitor",
        "setMinSize 860x560", "setSize 1360x900", "outerSize", "setPosition 460,40", "setZoom 1",
      ],
    },
    {
      name: "to Manage near the left edge: kept inside the work area",
      window: { size: PANEL, position: { x: 100, y: 10 }, scaleFactor: 1, workArea: FULL_HD },
      target: { scale: 90, view: "manage" },
      calls: [
        "innerSize", "scaleFactor", "outerPosition", "outerSize", "currentMonitor",
        "setMinSize 774x504", "setSize 1224x810", "outerSize", "setPosition 0,32", "setZoom 0.9",
      ],
    },
    {
      name: "to Manage at 120 %: limited to the work area",
      window: { size: PANEL, position: { x: 1490, y: 32 }, scaleFactor: 1, workArea: FULL_HD },
      target: { scale: 120, view: "manage" },
      calls: [
        "innerSize", "scaleFactor", "outerPosition", "outerSize", "currentMonitor",
        "setMinSize 1032x672", "setSize 1632x1048", "outerSize", "setPosition 278,32", "setZoom 1.2",
      ],
    },
    {
      name: "to Manage at 110 % on a monitor at scale factor 2: physical positions, logical sizes",
      window: { size: PANEL, position: { x: 2900, y: 64 }, scaleFactor: 2, workArea: { position: { x: 0, y: 64 }, size: { width: 3840, height: 2096 } } },
      target: { scale: 110, view: "manage" },
      calls: [
        "innerSize", "scaleFactor", "outerPosition", "outerSize", "currentMonitor",
        "setMinSize 946x616", "setSize 1496x990", "outerSize", "setPosition 748,64", "setZoom 1.1",
      ],
    },
    {
      name: "no monitor known: the right edge stays, nothing is limited",
      window: { size: PANEL, position: { x: 100, y: -20 }, scaleFactor: 1 },
      target: { scale: 80, view: "manage" },
      calls: [
        "innerSize", "scaleFactor", "outerPosition", "outerSize", "currentMonitor",
        "setMinSize 688x448", "setSize 1088x720", "outerSize", "setPosition -568,-20", "setZoom 0.8",
      ],
    },
  ])("$name", async ({ window, target, calls }) => {
    const fake = fakeWindow(window);
    const memory = initialLayoutMemory();
    await resizeForTarget(fake.ops, memory, target as LayoutTarget);
    expect(fake.calls).toEqual(calls);
    expect(memory.applied).toEqual(target);
  });

  it("remembers a size made by hand for each view, at any scale", async () => {
    const fake = fakeWindow({ size: PANEL, position: { x: 2000, y: 100 }, scaleFactor: 1.5, workArea: { position: { x: 0, y: 0 }, size: { width: 3840, height: 2160 } } });
    const memory = initialLayoutMemory();
    const go = async (scale: number, view: "use" | "manage") => {
      fake.calls.length = 0;
      await resizeForTarget(fake.ops, memory, { scale, view });
      return fake.calls.find((call) => call.startsWith("setSize"));
    };
    expect(await go(100, "manage")).toBe("setSize 1360x900");
    fake.resizeByHand({ width: 1000, height: 700 });
    expect(await go(100, "use")).toBe("setSize 420x800");
    fake.resizeByHand({ width: 380, height: 600 });
    expect(await go(110, "use")).toBe("setSize 418x660");
    expect(await go(110, "manage")).toBe("setSize 1100x770");
    fake.resizeByHand({ width: 1210, height: 781 });
    expect(await go(100, "manage")).toBe("setSize 1100x710");
    expect(await go(100, "use")).toBe("setSize 380x600");
  });

  it("keeps what it applied when an operation fails", async () => {
    const fake = fakeWindow({ size: PANEL, position: { x: 0, y: 0 }, scaleFactor: 1 });
    fake.ops.setSize = () => Promise.reject("The window is gone.");
    const memory = initialLayoutMemory();
    await expect(resizeForTarget(fake.ops, memory, { scale: 110, view: "manage" })).rejects.toBe("The window is gone.");
    expect(memory.applied).toEqual({ scale: 100, view: "use" });
  });
});

describe("drag region", () => {
  const bar = { left: 0, right: 420, bottom: 48 };
  it.each([
    { name: "first control 300 px in, at 110 %", controls: [{ left: 360 }, { left: 300 }], scale: 110, region: { width: 330, height: 52.8 } },
    { name: "at 100 %", controls: [{ left: 300 }, { left: 392 }], scale: 100, region: { width: 300, height: 48 } },
    { name: "at 80 %", controls: [{ left: 233 }], scale: 80, region: { width: 186.4, height: 38.4 } },
    { name: "no controls: the whole bar", controls: [], scale: 120, region: { width: 504, height: 57.6 } },
  ])("$name", ({ controls, scale, region }) => {
    expect(dragRegionFor(bar, controls, scale)).toEqual(region);
  });
});
