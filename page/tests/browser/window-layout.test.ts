import { describe, expect, test } from "vitest";
import { library } from "../fixtures/library";
import { usePages, type FakeConfig, type OpenedPage } from "./harness";
import { Shell } from "./pages/shell";

// The machine may be busy: a poll waits up to ten seconds, and ends as soon as it holds.
const poll = <T>(read: () => T | Promise<T>) => expect.poll(read, { timeout: 10_000 });

const openWith = usePages();

const RUNTIME = { testLibrary: true, macOS: true, updaterLogPath: "/tmp/updater.jsonl", appVersion: "1.14.0" };

async function open(preferences: { interfaceScale?: number; viewMode?: "use" | "manage" } = {}, config: FakeConfig = {}) {
  const opened = await openWith({ library: library({ preferences }), runtime: RUNTIME, ...config });
  const shell = new Shell(opened.page);
  await shell.workspace().waitFor();
  return { shell, bridge: opened.bridge, page: opened.page };
}

// The window calls that change something, in order, as compact text. A finished layout may look once
// more and, finding nothing new, set the same zoom again: repeats are shown once.
async function windowChanges(bridge: OpenedPage["bridge"]): Promise<string[]> {
  const shown: Record<string, (args: Record<string, number>) => string> = {
    "window.set_min_size": ({ width, height }) => `min ${width}x${height}`,
    "window.set_size": ({ width, height }) => `size ${width}x${height}`,
    "window.set_position": ({ x, y }) => `position ${x},${y}`,
    "webview.set_zoom": ({ factor }) => `zoom ${factor}`,
  };
  const changes = (await bridge.calls()).filter(({ cmd }) => cmd in shown).map(({ cmd, args }) => shown[cmd](args as Record<string, number>));
  return changes.filter((change, index) => change !== changes[index - 1]);
}

async function settled(shell: Shell) {
  await poll(() => shell.titleBar.viewButton("Use").isEnabled()).toBe(true);
}

describe("window layout", () => {
  test.each([
    { name: "100 % in the Use view: only the zoom", preferences: {}, changes: ["zoom 1"] },
    {
      name: "120 % in the Manage view: the Manage size, limited to the work area, right edge kept",
      preferences: { interfaceScale: 120, viewMode: "manage" as const },
      changes: ["min 1032x672", "size 1632x1048", "position 188,32", "zoom 1.2"],
    },
    { name: "90 % in the Use view: resized in place", preferences: { interfaceScale: 90 }, changes: ["min 288x414", "size 378x720", "zoom 0.9"] },
  ])("first load at $name", async ({ preferences, changes }) => {
    const { shell, bridge } = await open(preferences);
    await poll(() => windowChanges(bridge)).toEqual(changes);
    await settled(shell);
    expect(await windowChanges(bridge)).toEqual(changes);
  });

  test("switching views keeps the right edge and brings back a size made by hand", async () => {
    const { shell, bridge, page } = await open();
    await poll(() => windowChanges(bridge)).toEqual(["zoom 1"]);
    await shell.titleBar.viewButton("Manage").click();
    await settled(shell);
    await poll(() => windowChanges(bridge)).toEqual(["zoom 1", "min 860x560", "size 1360x900", "position 460,100", "zoom 1"]);

    await page.evaluate(() => {
      const fake = window.__fakeBridge.state.window as { innerSize: object; outerSize: object };
      fake.innerSize = fake.outerSize = { width: 1000, height: 700 };
    });
    await shell.titleBar.viewButton("Use").click();
    await settled(shell);
    await shell.titleBar.viewButton("Manage").click();
    await settled(shell);
    await poll(async () => (await windowChanges(bridge)).slice(5)).toEqual([
      "min 320x460", "size 420x800", "position 1040,100", "zoom 1",
      "min 860x560", "size 1000x700", "position 460,100", "zoom 1",
    ]);
  });

  test("a new interface size resizes without moving, and the size buttons wait for the layout", async () => {
    const { shell, bridge } = await open();
    await bridge.hold("window.set_size");
    await shell.menu.open();
    await shell.menu.scale(110).click();
    await poll(() => bridge.pendingCount("window.set_size")).toBe(1);
    await shell.menu.open();
    expect(await shell.menu.scale(120).isDisabled()).toBe(true);
    expect(await shell.titleBar.viewButton("Manage").isDisabled()).toBe(true);
    await bridge.unhold("window.set_size");
    await bridge.release("window.set_size");
    await settled(shell);
    expect(await windowChanges(bridge)).toEqual(["zoom 1", "min 352x506", "size 462x880", "zoom 1.1"]);
    expect(await bridge.callsOf("window.current_monitor")).toEqual([]);
  });

  test("a size that arrives during a layout is applied when the layout ends", async () => {
    const { shell, bridge, page } = await open();
    await bridge.hold("window.set_size");
    await shell.menu.open();
    await shell.menu.scale(110).click();
    await poll(() => bridge.pendingCount("window.set_size")).toBe(1);
    // Another program changes the stored size meanwhile.
    await page.evaluate(() => {
      const fake = window.__fakeBridge.state as unknown as { library: { preferences: { interfaceScale: number } } };
      fake.library.preferences.interfaceScale = 120;
    });
    const loads = (await bridge.callsOf("load_library")).length;
    await bridge.emit("library-changed");
    await poll(async () => (await bridge.callsOf("load_library")).length).toBe(loads + 1);
    await bridge.unhold("window.set_size");
    await bridge.release("window.set_size");
    await poll(() => windowChanges(bridge)).toEqual([
      "zoom 1", "min 352x506", "size 462x880", "zoom 1.1",
      "min 384x552", "size 504x960", "zoom 1.2",
    ]);
  });

  test.each([
    { name: "resizing", cmd: "window.set_size", banner: "The interface layout could not be applied: The window is gone.", preferences: { interfaceScale: 110 } },
    { name: "zooming", cmd: "webview.set_zoom", banner: "The interface size could not be applied: The window is gone.", preferences: {} },
  ])("a failure in $name is shown once and not retried by itself", async ({ cmd, banner, preferences }) => {
    const { shell, bridge } = await open(preferences, { answers: { [cmd]: { error: "The window is gone." } } });
    await poll(() => shell.banner.text().textContent()).toBe(banner);
    await new Promise((resolve) => setTimeout(resolve, 200));
    expect(await bridge.callsOf(cmd)).toHaveLength(1);
    await settled(shell);
  });
});

describe("drag region", () => {
  async function titleBarGeometry(page: OpenedPage["page"]) {
    return page.evaluate(() => {
      const bar = document.querySelector("header.titlebar")!;
      const controls = [...bar.querySelectorAll("button, a, input")].filter((control) => !control.closest("[popover]"));
      return { bottom: bar.getBoundingClientRect().bottom, firstControl: Math.min(...controls.map((control) => control.getBoundingClientRect().left)) };
    });
  }

  test("reports the bar's free area at the interface size, again when the bar changes size", async () => {
    const { shell, bridge, page } = await open({ interfaceScale: 110 });
    await settled(shell);
    const before = await titleBarGeometry(page);
    expect(before.bottom).toBe(48);
    await poll(async () => (await bridge.callsOf("set_drag_region")).at(-1)).toEqual({ width: (before.firstControl * 110) / 100, height: 52.8 });

    const reports = (await bridge.callsOf("set_drag_region")).length;
    await page.setViewportSize({ width: 600, height: 800 });
    const wider = await titleBarGeometry(page);
    expect(wider.firstControl).not.toBe(before.firstControl);
    await poll(async () => (await bridge.callsOf("set_drag_region")).length).toBeGreaterThan(reports);
    await poll(async () => (await bridge.callsOf("set_drag_region")).at(-1)).toEqual({ width: (wider.firstControl * 110) / 100, height: 52.8 });

    await shell.menu.open();
    await shell.menu.scale(100).click();
    await poll(async () => (await bridge.callsOf("set_drag_region")).at(-1)).toEqual({ width: wider.firstControl, height: 48 });
  });

  test.each([
    { name: "runtime_info failed", config: { answers: { runtime_info: { error: "no runtime" } } }, ready: "Could not determine the library mode: no runtime" },
    { name: "no native drag strip", config: { runtime: { ...RUNTIME, macOS: false } }, ready: null },
  ])("$name: no region is reported", async ({ config, ready }) => {
    const { shell, bridge } = await open({}, config);
    // Wait until runtime_info has answered (or failed), so the absence is not seen too early.
    if (ready) await shell.banner.root.getByText(ready).waitFor();
    else await shell.titleBar.root.getByRole("button", { name: "Hide to menu bar" }).waitFor();
    await settled(shell);
    await new Promise((resolve) => setTimeout(resolve, 200));
    expect(await bridge.callsOf("set_drag_region")).toEqual([]);
  });
});
