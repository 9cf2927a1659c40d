// Opening the library, the runtime facts and the core's events.
import { readFileSync } from "node:fs";
import { describe, expect, test } from "vitest";
import type { Snapshot } from "../../src/bridge";
import { library } from "../fixtures/library";
import { usePages } from "./harness";
import { Shell } from "./pages/shell";
import { UseView } from "./pages/use";

const open = usePages();
const runtime = (overrides = {}) => ({ testLibrary: false, macOS: true, updaterLogPath: "/tmp/u.jsonl", appVersion: "1.14.0", ...overrides });

describe("opening the library", () => {
  // The library as the dispatcher writes it (tests/data/wire/, compared with its answer by the C++ tests).
  test("shows the library the core wrote", async () => {
    const core = JSON.parse(readFileSync(new URL("../../../tests/data/wire/load_library.json", import.meta.url), "utf8"));
    const { page } = await open({ library: core.library as Snapshot });
    const view = new UseView(page);
    await expect.poll(() => view.rowTitles()).toEqual(["Brief"]);
    const brief = view.row("Brief");
    expect(await brief.tags().allTextContents()).toEqual(["draft"]);
    expect(await brief.chosenLine().textContent()).toBe("rain · warm");
  });

  test("shows the workspace in the stored view and theme, with the runtime facts", async () => {
    const { page, bridge } = await open({
      library: library({ preferences: { theme: "dark", viewMode: "manage" } }),
      runtime: runtime({ testLibrary: true }),
    });
    const shell = new Shell(page);
    await expect.poll(() => shell.app().getAttribute("class")).toBe("app mode-manage theme-dark");
    expect(await shell.workspace().getAttribute("class")).toBe("workspace mode-manage");
    expect(await shell.titleBar.testingTag().textContent()).toBe("Testing");
    expect(await shell.titleBar.version().textContent()).toBe("v1.14.0");
    expect(await shell.titleBar.viewButton("Manage").getAttribute("aria-current")).toBe("page");
    expect(await shell.titleBar.viewButton("Use").getAttribute("aria-current")).toBeNull();
    expect(await shell.titleBar.themeButton().getAttribute("aria-label")).toBe("Use light theme");
    expect(await shell.titleBar.hideButton().getAttribute("aria-label")).toBe("Hide to menu bar");
    await shell.menu.open();
    expect(await shell.menu.hints().allTextContents()).toEqual([
      "Lets local coding agents manage this library.",
      "Show or hide: Super+Shift+Space",
    ]);
    const fonts = await page.evaluate(async () => {
      await document.fonts.ready;
      return [...document.fonts].filter((face) => face.status === "loaded").map((face) => face.family.replace(/"/g, ""));
    });
    expect(new Set(fonts)).toEqual(new Set(["Geist", "Geist Mono"]));
    const commands = (await bridge.calls()).map((call) => call.cmd);
    expect(commands.filter((cmd) => cmd === "load_library")).toHaveLength(1);
    expect(commands).toContain("runtime_info");
  });

  test("the Testing tag stays whole in the 420 px title bar: the version and then the name give way", async () => {
    const { page } = await open({ library: library(), runtime: runtime({ testLibrary: true }) }, { viewport: { width: 420, height: 800 } });
    const shell = new Shell(page);
    await shell.workspace().waitFor();
    const fit = await shell.titleBar.wordmark().evaluate((wordmark) => {
      const part = (selector: string) => wordmark.querySelector(selector) as HTMLElement;
      const cut = (element: HTMLElement) => element.scrollWidth > element.clientWidth;
      const shown = wordmark.getBoundingClientRect();
      const tag = part(".testing-tag").getBoundingClientRect();
      return {
        tagInside: tag.left >= shown.left && tag.right <= shown.right + 0.5,
        tagCut: cut(part(".testing-tag")),
        nameCut: cut(part(".brand-logo + span")),
        versionShown: part(".app-version").getClientRects().length > 0,
      };
    });
    expect(fit).toEqual({ tagInside: true, tagCut: false, nameCut: true, versionShown: false });
    const hide = await shell.titleBar.hideButton().boundingBox();
    expect(hide!.x + hide!.width).toBeLessThanOrEqual(420);
  });

  test("a normal library shows no Testing tag and the light theme while loading", async () => {
    const { page, bridge } = await open({ library: library(), hold: ["load_library"] });
    const shell = new Shell(page);
    await expect.poll(() => shell.empty.heading().textContent()).toBe("Opening your library");
    expect(await shell.app().getAttribute("class")).toBe("app mode-use theme-light");
    expect(await shell.empty.retry().count()).toBe(0);
    // no view switch or theme button before a library is shown
    expect(await shell.titleBar.viewButton("Use").count()).toBe(0);
    expect(await shell.titleBar.themeButton().count()).toBe(0);
    await bridge.release("load_library");
    await shell.workspace().waitFor();
    expect(await shell.titleBar.testingTag().count()).toBe(0);
  });

  test("a failed first load offers a retry and keeps the core's text in the banner", async () => {
    const { page, bridge } = await open({ library: library(), answers: { load_library: { error: "unable to open database file" } } });
    const shell = new Shell(page);
    await expect.poll(() => shell.empty.heading().textContent()).toBe("Could not open your library");
    expect(await shell.banner.text().textContent()).toBe("unable to open database file");
    expect(await shell.empty.root.textContent()).toContain("Existing data is never replaced when opening fails.");

    await bridge.clearAnswer("load_library");
    await shell.empty.retry().click();
    await shell.workspace().waitFor();
    expect(await shell.banner.root.count()).toBe(0);
    expect(await bridge.callsOf("load_library")).toHaveLength(2);
  });

  test("a failed runtime_info leaves the facts unknown: no Testing tag, no shortcut hint, plain Hide", async () => {
    const { page } = await open({ library: library(), answers: { runtime_info: { error: "no runtime" } } });
    const shell = new Shell(page);
    await expect.poll(() => shell.banner.text().textContent()).toBe("Could not determine the library mode: no runtime");
    await shell.workspace().waitFor();
    expect(await shell.titleBar.testingTag().count()).toBe(0);
    expect(await shell.titleBar.version().count()).toBe(0);
    expect(await shell.titleBar.hideButton().getAttribute("aria-label")).toBe("Hide");
    await shell.menu.open();
    expect(await shell.menu.hints().allTextContents()).toEqual(["Lets local coding agents manage this library."]);
    expect(await shell.menu.entry("Hide").count()).toBe(1);
  });
});

describe("events from the core", () => {
  test("a shortcut error sent before the page listened still reaches the banner", async () => {
    const { page, bridge } = await open({
      library: library(),
      emitAtStart: [["shortcut-error", "Super-Shift-Space shortcut unavailable: already grabbed"]],
    });
    const shell = new Shell(page);
    await expect.poll(() => shell.banner.text().textContent()).toBe("Super-Shift-Space shortcut unavailable: already grabbed");
    for (const event of ["quit-requested", "shortcut-error", "library-changed"]) expect(await bridge.listenerCount(event)).toBe(1);
  });

  test.each([
    ["quit-requested", "Could not connect native controls: event.listen not allowed for quit-requested"],
    ["shortcut-error", "Could not connect the global shortcut: event.listen not allowed for shortcut-error"],
    ["library-changed", "Could not watch the library for outside changes: event.listen not allowed for library-changed"],
  ])("a refused listener for %s is reported", async (event, text) => {
    const { page } = await open({ library: library(), refuseListen: [event] });
    const shell = new Shell(page);
    await shell.workspace().waitFor();
    await expect.poll(() => shell.banner.text().textContent()).toBe(text);
  });

  test("quit-requested runs the quit flow", async () => {
    const { page, bridge } = await open({ library: library() });
    await new Shell(page).workspace().waitFor();
    await bridge.emit("quit-requested");
    await expect.poll(() => bridge.callsOf("quit_app")).toHaveLength(1);
  });
});
