// Changes under the operation lock, and the reload after an outside change with its stale-answer rule.
import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { library } from "../fixtures/library";
import { usePages } from "./harness";
import { Shell } from "./pages/shell";

const open = usePages();

async function opened(config: Parameters<typeof open>[0] = { library: library() }) {
  const entry = await open(config);
  const shell = new Shell(entry.page);
  await shell.workspace().waitFor();
  return { ...entry, shell };
}

// Two presses in the same moment: the second comes before React could disable the button.
const pressTwice = (page: Page, label: string) =>
  page.evaluate((name) => {
    const button = document.querySelector<HTMLButtonElement>(`button[aria-label="${name}"]`)!;
    button.click();
    button.click();
  }, label);

describe("changes", () => {
  test("one change at a time: a second press while one is in flight sends nothing", async () => {
    const { page, bridge, shell } = await opened();
    await bridge.hold("change_library");
    await pressTwice(page, "Use dark theme");
    await expect.poll(() => bridge.pendingCount("change_library")).toBe(1);
    expect(await bridge.callsOf("change_library")).toEqual([{ change: { type: "setTheme", theme: "dark" }, held: 1 }]);
    // busy: the controls that start library work are disabled, hide stays available
    expect(await shell.titleBar.themeButton().isDisabled()).toBe(true);
    expect(await shell.titleBar.viewButton("Manage").isDisabled()).toBe(true);
    expect(await shell.titleBar.hideButton().isDisabled()).toBe(false);

    await bridge.release("change_library");
    await expect.poll(() => shell.app().getAttribute("class")).toBe("app mode-use theme-dark");
    expect(await shell.titleBar.themeButton().isDisabled()).toBe(false);
    expect(await bridge.callsOf("change_library")).toHaveLength(1);
  });

  test("a failed change keeps the library on screen and says it was not saved", async () => {
    const { bridge, shell } = await opened();
    await bridge.answerOnce("change_library", { error: "database is locked" });
    await shell.titleBar.viewButton("Manage").click();
    await expect.poll(() => shell.banner.text().textContent()).toBe("Changes were not saved: database is locked");
    expect(await shell.app().getAttribute("class")).toBe("app mode-use theme-light");
    await shell.banner.dismiss();
    expect(await shell.banner.root.count()).toBe(0);
  });

  test("the view switch sends the other view and ignores the current one", async () => {
    const { bridge, shell } = await opened();
    await shell.titleBar.viewButton("Use").click();
    await shell.titleBar.viewButton("Manage").click();
    await expect.poll(() => shell.app().getAttribute("class")).toBe("app mode-manage theme-light");
    expect(await bridge.callsOf("change_library")).toEqual([{ change: { type: "setViewMode", viewMode: "manage" }, held: 1 }]);
  });

  test("the interface size buttons send the size and mark the current one", async () => {
    const { bridge, shell } = await opened({ library: library({ preferences: { interfaceScale: 90 } }) });
    await shell.menu.open();
    expect(await shell.menu.scale(90).getAttribute("aria-pressed")).toBe("true");
    await shell.menu.scale(110).click();
    await expect.poll(() => bridge.callsOf("change_library")).toEqual([{ change: { type: "setInterfaceScale", scale: 110 }, held: 1 }]);
    await shell.menu.open();
    await expect.poll(() => shell.menu.scale(110).getAttribute("aria-pressed")).toBe("true");
    expect(await shell.menu.scale(90).getAttribute("aria-pressed")).toBe("false");
  });
});

describe("reload after an outside change", () => {
  test("reloads and shows the library the core now has", async () => {
    const { bridge, shell } = await opened();
    await bridge.setLibrary(library({ preferences: { theme: "dark" } }));
    await bridge.emit("library-changed");
    await expect.poll(() => shell.app().getAttribute("class")).toBe("app mode-use theme-dark");
    expect(await bridge.callsOf("load_library")).toHaveLength(2);
  });

  test("waits for a change in flight, then reloads without touching busy or the banner", async () => {
    const { page, bridge, shell } = await opened();
    await bridge.hold("change_library");
    await shell.titleBar.themeButton().click();
    await bridge.emit("library-changed");
    await page.waitForTimeout(700);
    expect(await bridge.callsOf("load_library")).toHaveLength(1);

    await bridge.hold("load_library");
    await bridge.release("change_library", { error: "disk full" });
    await expect.poll(() => bridge.pendingCount("load_library")).toBe(1);
    // the banner of the failed change stays; the reload neither clears it nor shows busy
    expect(await shell.banner.text().textContent()).toBe("Changes were not saved: disk full");
    expect(await shell.titleBar.themeButton().isDisabled()).toBe(false);
    await bridge.release("load_library", { value: library({ preferences: { viewMode: "manage" } }) });
    await expect.poll(() => shell.app().getAttribute("class")).toBe("app mode-manage theme-light");
    expect(await shell.banner.text().textContent()).toBe("Changes were not saved: disk full");
  });

  test("a reload overtaken by a change is dropped", async () => {
    const { bridge, shell } = await opened();
    await bridge.hold("load_library");
    await bridge.emit("library-changed");
    await expect.poll(() => bridge.pendingCount("load_library")).toBe(1);

    await shell.titleBar.themeButton().click();
    await expect.poll(() => shell.app().getAttribute("class")).toBe("app mode-use theme-dark");
    // the reload's answer predates the change
    await bridge.release("load_library", { value: library({ preferences: { theme: "light", viewMode: "manage" } }) });
    await shell.page.waitForTimeout(300);
    expect(await shell.app().getAttribute("class")).toBe("app mode-use theme-dark");
  });

  // The host patches only the version the page named; a patch that does not fit what the page holds
  // is never applied: the page asks for the whole library and shows that.
  test("a patch for a snapshot the page does not hold brings the whole library instead", async () => {
    const { bridge, shell } = await opened();
    const patch = { version: 50, base: 49, patch: { preferences: { ...library().preferences, theme: "dark" } }, promptId: null };
    await bridge.answerOnce("change_library", { raw: true, value: JSON.stringify(patch) });
    await bridge.answerOnce("load_library", { value: library({ preferences: { viewMode: "manage" } }) });
    await shell.titleBar.themeButton().click();
    await expect.poll(() => shell.app().getAttribute("class")).toBe("app mode-manage theme-light");
    expect(await bridge.callsOf("load_library")).toEqual([{ held: null }, { held: null }]);
    expect(await shell.banner.root.count()).toBe(0);

    // From then on the page names the version it was given.
    await shell.titleBar.viewButton("Use").click();
    await expect.poll(() => bridge.callsOf("change_library")).toHaveLength(2);
    expect((await bridge.callsOf("change_library"))[1].held).toBe(2);
  });

  // The change is stored once the core answers: when neither its patch nor any load of the whole
  // library can be read, the page keeps the library it has, tries a few more loads, then says so.
  test("a stored change whose library cannot be loaded is not reported unsaved, and the page keeps trying to load", async () => {
    const { bridge, shell } = await opened();
    const patch = { version: 50, base: 49, patch: { preferences: { ...library().preferences, theme: "dark" } }, promptId: null };
    await bridge.answerOnce("change_library", { raw: true, value: JSON.stringify(patch) });
    await bridge.answer("load_library", { error: "database is locked" });
    await shell.titleBar.themeButton().click();
    await expect
      .poll(() => shell.banner.text().textContent(), { timeout: 8000 })
      .toBe("database is locked");
    // one load at the start, three by the bridge, four by the page
    expect(await bridge.callsOf("load_library")).toHaveLength(8);
    expect(await shell.titleBar.themeButton().isDisabled()).toBe(false);

    // The next call asks for the whole library.
    await bridge.clearAnswer("load_library");
    await shell.titleBar.viewButton("Manage").click();
    await expect.poll(() => bridge.callsOf("change_library")).toHaveLength(2);
    expect((await bridge.callsOf("change_library"))[1].held).toBeNull();
  });

  test("a failed reload is silent", async () => {
    const { page, bridge, shell } = await opened();
    await bridge.answer("load_library", { error: "busy" });
    await bridge.emit("library-changed");
    await expect.poll(() => bridge.callsOf("load_library")).toHaveLength(2);
    await page.waitForTimeout(100);
    expect(await shell.banner.root.count()).toBe(0);
  });
});
