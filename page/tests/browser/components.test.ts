// The shared components on the gallery page.
import { describe, expect, test } from "vitest";
import { GALLERY_DIST, usePages } from "./harness";

const open = usePages();
const gallery = (clock = false, viewport = { width: 420, height: 800 }) => open({}, { dist: GALLERY_DIST, clock, viewport });
const events = (page: import("playwright-core").Page) => page.evaluate(() => window.__gallery.events);

describe("SelectMenu", () => {
  test("a single choice closes the list before reporting, and the list opens on the chosen option", async () => {
    const { page } = await gallery();
    const trigger = page.getByRole("button", { name: "Bank" });
    expect(await trigger.getAttribute("aria-haspopup")).toBe("listbox");
    expect(await trigger.textContent()).toBe("Personal");
    await trigger.click();
    const list = page.getByRole("listbox", { name: "Bank" });
    await list.waitFor();
    expect(await trigger.getAttribute("aria-expanded")).toBe("true");
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe("Personal2");
    expect(await list.getByRole("option", { selected: true }).textContent()).toBe("Personal2");
    await list.getByRole("option", { name: "Work" }).click();
    expect(await events(page)).toEqual(["bank:2:closed"]);
    await expect.poll(() => list.isVisible()).toBe(false);
    expect(await trigger.textContent()).toBe("Work");
  });

  test("arrow keys wrap, Home and End jump", async () => {
    const { page } = await gallery();
    await page.getByRole("button", { name: "Bank" }).click();
    const focused = () => page.evaluate(() => document.activeElement?.querySelector(".select-option-label")?.textContent);
    await expect.poll(focused).toBe("Personal");
    const steps: [string, string][] = [
      ["ArrowDown", "Work"],
      ["ArrowDown", "All banks"],
      ["ArrowUp", "Work"],
      ["Home", "All banks"],
      ["ArrowUp", "Work"],
      ["End", "Work"],
    ];
    for (const [key, expected] of steps) {
      await page.keyboard.press(key);
      expect(await focused(), key).toBe(expected);
    }
  });

  test("multiple choice keeps the list open and marks every chosen value", async () => {
    const { page } = await gallery();
    await page.getByRole("button", { name: "Types" }).click();
    const list = page.getByRole("listbox", { name: "Types" });
    expect(await list.getAttribute("aria-multiselectable")).toBe("true");
    await list.getByRole("option", { name: "Code" }).click();
    await list.getByRole("option", { name: "Video" }).click();
    expect(await list.isVisible()).toBe(true);
    expect(await events(page)).toEqual(["type:1", "type:2"]);
    await expect.poll(() => list.getByRole("option", { selected: true }).allTextContents()).toEqual(["Code"]);
    expect(await page.getByRole("button", { name: "Types" }).textContent()).toBe("Any type");
  });

  test("the popover is placed from the trigger before it shows, within the viewport", async () => {
    const { page } = await gallery(false, { width: 320, height: 460 });
    const trigger = page.getByRole("button", { name: "Types" });
    await trigger.click();
    const box = await page.getByRole("listbox", { name: "Types" }).boundingBox();
    const anchor = await trigger.boundingBox();
    expect(box!.width).toBe(200);
    expect(box!.x).toBe(Math.min(anchor!.x, 320 - 200 - 8));
    expect(box!.y).toBe(anchor!.y + anchor!.height + 6);

    await page.keyboard.press("Escape");
    const above = page.getByRole("button", { name: "Above" });
    await above.click();
    const list = await page.getByRole("listbox", { name: "Above" }).boundingBox();
    const aboveAnchor = await above.boundingBox();
    expect(list!.width).toBe(180);
    expect(list!.y + list!.height).toBeCloseTo(aboveAnchor!.y - 6, 0);
  });
});

describe("preview tooltip", () => {
  test("shows after 800 ms below a target in the upper half, described by it, in the light theme", async () => {
    const { page } = await gallery(true);
    const target = page.getByRole("button", { name: "Preview top" });
    await target.hover();
    await page.clock.runFor(799);
    expect(await page.getByRole("tooltip").count()).toBe(0);
    await page.clock.runFor(1);
    const tooltip = page.getByRole("tooltip");
    await tooltip.waitFor();
    expect(await tooltip.getAttribute("class")).toBe("preview-tooltip theme-light");
    expect(await target.getAttribute("aria-describedby")).toBe(await tooltip.getAttribute("id"));
    expect(await tooltip.evaluate((element) => element.parentElement === document.body)).toBe(true);
    await page.mouse.move(0, 0);
    await expect.poll(() => tooltip.count()).toBe(0);
    expect(await target.getAttribute("aria-describedby")).toBeNull();
  });

  test("goes above a target in the lower half and takes the dark theme of its target", async () => {
    const { page } = await gallery(true);
    await page.getByRole("button", { name: "Preview bottom" }).hover();
    await page.clock.runFor(800);
    const tooltip = page.getByRole("tooltip");
    await tooltip.waitFor();
    expect(await tooltip.getAttribute("class")).toBe("preview-tooltip theme-dark preview-tooltip-above");
    expect(await tooltip.evaluate((element) => getComputedStyle(element).backgroundColor)).toBe("rgb(29, 29, 32)");
  });

  test("stays inside the window next to its right edge, whatever the window's width", async () => {
    for (const width of [420, 320, 240]) {
      const { page } = await gallery(true, { width, height: 800 });
      const target = page.getByRole("button", { name: "Preview right" });
      await target.hover();
      await page.clock.runFor(800);
      const tooltip = page.getByRole("tooltip");
      await tooltip.waitFor();
      const box = (await tooltip.boundingBox())!;
      const anchor = (await target.boundingBox())!;
      expect(anchor.x + anchor.width).toBeGreaterThan(width - 20);
      expect(box.x).toBeGreaterThanOrEqual(10);
      expect(box.x + box.width).toBeLessThanOrEqual(width - 10);
      expect(box.y).toBeCloseTo(anchor.y + anchor.height + 6, 0);
    }
  });

  test("a press before the delay keeps it from showing", async () => {
    const { page } = await gallery(true);
    const target = page.getByRole("button", { name: "Preview top" });
    await target.hover();
    await page.clock.runFor(400);
    await page.mouse.down();
    await page.clock.runFor(1000);
    expect(await page.getByRole("tooltip").count()).toBe(0);
    await page.mouse.up();
  });
});

describe("AppDialog", () => {
  test("a modal labelled by its title; Escape asks the owner instead of closing", async () => {
    const { page } = await gallery();
    await page.getByRole("button", { name: "Open dialog" }).click();
    const dialog = page.getByRole("dialog", { name: "Sample dialog" });
    await dialog.waitFor();
    expect(await dialog.evaluate((element) => (element as HTMLDialogElement).matches(":modal"))).toBe(true);
    await page.getByRole("textbox", { name: "Dialog field" }).focus();
    await page.keyboard.press("Escape");
    expect(await events(page)).toEqual(["cancel"]);
    await expect.poll(() => dialog.count()).toBe(0);
  });

  test("while busy, Escape does nothing and the close button is disabled", async () => {
    const { page } = await gallery();
    await page.getByRole("button", { name: "Open dialog" }).click();
    const dialog = page.getByRole("dialog", { name: "Sample dialog" });
    await dialog.waitFor();
    await page.evaluate(() => window.__gallery.setBusy(true));
    const close = dialog.getByRole("button", { name: "Close dialog" });
    await expect.poll(() => close.isDisabled()).toBe(true);
    await page.getByRole("textbox", { name: "Dialog field" }).focus();
    await page.keyboard.press("Escape");
    expect(await events(page)).toEqual([]);
    expect(await dialog.evaluate((element) => (element as HTMLDialogElement).open)).toBe(true);
    await page.evaluate(() => window.__gallery.setBusy(false));
    await close.click();
    expect(await events(page)).toEqual(["cancel"]);
  });
});

describe("icons", () => {
  test("an unknown prompt-type icon draws the file-text icon; the flag badge is labelled", async () => {
    const { page } = await gallery();
    const unknown = await page.getByTestId("unknown-icon").locator("svg").getAttribute("class");
    expect(unknown).toContain("lucide-file-text");
    const known = page.getByTestId("known-icon").locator("svg");
    expect(await known.getAttribute("class")).toContain("lucide-code-xml");
    expect(await known.getAttribute("width")).toBe("20");
    expect(await known.getAttribute("aria-hidden")).toBe("true");
    expect(await page.getByRole("img", { name: "Flagged" }).count()).toBe(1);
  });
});

describe("App lifetime", () => {
  test("React's double mount leaves one listener per event and one load", async () => {
    const { page, bridge } = await open({ library: null, hold: ["load_library"] }, { dist: GALLERY_DIST });
    await page.evaluate(() => window.__gallery.mountAppStrict());
    await expect.poll(() => bridge.listenerCount("library-changed")).toBe(1);
    await page.waitForTimeout(100);
    for (const event of ["quit-requested", "shortcut-error", "library-changed"]) expect(await bridge.listenerCount(event), event).toBe(1);
    expect(await bridge.callsOf("load_library")).toHaveLength(1);
  });

  test("listeners whose registration completes after App unmounted are removed, and events then do nothing", async () => {
    const { page, bridge } = await open({ hold: ["load_library"] }, { dist: GALLERY_DIST });
    await page.evaluate(() => window.__gallery.mountAppBriefly());
    await page.waitForTimeout(50);
    for (const event of ["quit-requested", "shortcut-error", "library-changed"]) expect(await bridge.listenerCount(event), event).toBe(0);
    await bridge.emit("library-changed");
    await page.waitForTimeout(50);
    expect(await bridge.callsOf("load_library")).toHaveLength(1);
  });
});
