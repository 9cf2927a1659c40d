// What a user sees at the panel's usual and extreme widths: nothing runs past the window's edge,
// nothing that is meant to be read is cut to a sliver, and the Testing tag always shows whole. The
// widths are page widths: the window is 320 × zoom pixels wide at its narrowest, whatever the zoom.
import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import type { Prompt } from "../../src/bridge";
import { blogPost, browseLibrary } from "../fixtures/browse";
import { prompt } from "../fixtures/library";
import { usePages } from "./harness";

const openPage = usePages();

const LONG_BANK = "Client work — Northwind Traders quarterly reporting";
const runtime = (testLibrary: boolean) => ({ testLibrary, macOS: true, updaterLogPath: "/tmp/vq/updater.jsonl", appVersion: "1.14.0" });

// A prompt whose name, bank and options are longer than any row has room for.
const longPrompt = (): Prompt => {
  const blog = blogPost();
  const [topic, ...rest] = blog.blocks;
  return {
    ...blog,
    name: "Refactor this function so that it is easier to read, test and maintain over time",
    bankId: 2,
    blocks: [{ ...topic, options: [...topic.options, { id: 104, name: "Birdsong at dawn in the northern forests of the far north", text: "birdsong", flagged: false }] }, ...rest],
  };
};

const longLibrary = (preferences = {}) =>
  browseLibrary({
    banks: [
      { id: 1, name: "Personal", promptCount: 2 },
      { id: 2, name: LONG_BANK, promptCount: 2 },
    ],
    prompts: [longPrompt(), prompt(12, { name: "Plain note", promptTypeId: 2 })],
    preferences: { expandedPromptIds: [10], ...preferences },
  });

interface Box {
  left: number;
  right: number;
  width: number;
}

// Geometry of the elements a selector finds: their box, whether their text is cut (wider than the
// box that shows it) and whether they are rendered at all.
async function measure(page: Page, selector: string) {
  return page.evaluate((query) => {
    return [...document.querySelectorAll<HTMLElement>(query)].map((element) => {
      const { left, right, width } = element.getBoundingClientRect();
      return { left, right, width, cut: element.scrollWidth > element.clientWidth + 0.5, shown: element.getClientRects().length > 0 };
    });
  }, selector);
}

const within = (inner: Box, outer: { left: number; right: number }) => inner.left >= outer.left - 0.5 && inner.right <= outer.right + 0.5;

describe("the title bar", () => {
  test.each([320, 340, 360, 380, 400, 420].flatMap((width) => [true, false].map((testing) => ({ width, testing }))))(
    "at $width pixels (testing build: $testing) keeps its controls in the window and shows what it names whole",
    async ({ width, testing }) => {
      const { page } = await openPage({ library: longLibrary(), runtime: runtime(testing) }, { viewport: { width, height: 700 } });
      await page.locator(".view-switch").waitFor();
      // the facts of the build have arrived once the hide button carries its full label
      await page.getByRole("button", { name: "Hide to menu bar" }).first().waitFor();
      const [wordmark] = await measure(page, ".wordmark");
      const [firstControl] = await measure(page, ".view-switch");
      const controls = await measure(page, ".titlebar > .view-switch, .titlebar > .icon-button");
      expect(controls.every((control) => within(control, { left: 0, right: width }))).toBe(true);
      expect(wordmark.right).toBeLessThanOrEqual(firstControl.left);

      const [tag] = await measure(page, ".testing-tag");
      if (testing) {
        expect(tag.shown && !tag.cut && within(tag, wordmark)).toBe(true);
      } else {
        expect(tag).toBeUndefined();
      }
      // The name may end in an ellipsis but is never cut to a letter or two; the version shows whole or not at all.
      const [name] = await measure(page, ".wordmark > .brand-logo + span");
      expect(!name.shown || name.width >= 40).toBe(true);
      const [version] = await measure(page, ".app-version");
      expect(!version.shown || (!version.cut && within(version, wordmark))).toBe(true);
    },
  );
});

describe("the Use view", () => {
  test.each([320, 420])("at %i pixels keeps a long bank name, long options and the footer's count inside the window", async (width) => {
    const { page } = await openPage({ library: longLibrary({ bankId: 2 }) }, { viewport: { width, height: 700 } });
    await page.locator(".prompt-sub").waitFor();
    const [newButton] = await measure(page, ".library-toolbar .primary-button");
    expect(within(newButton, { left: 0, right: width })).toBe(true);
    const [panel] = await measure(page, ".prompt-sub");
    const toggles = await measure(page, ".prompt-sub .part-toggle");
    expect(toggles.length).toBe(8);
    expect(toggles.filter((toggle) => !within(toggle, panel))).toEqual([]);
    const [count] = await measure(page, ".use-footer > :first-child");
    expect(count.cut).toBe(false);
  });
  test("a type chip reached with Tab at the row's edge scrolls whole into view, its focus outline too", async () => {
    const promptTypes = ["General", "Code", "Image", "Writing", "Marketing & outreach", "Travel"].map((name, index) => ({ id: index + 1, name, icon: "file-text" }));
    const { page } = await openPage({ library: browseLibrary({ promptTypes }) }, { viewport: { width: 600, height: 700 } });
    // narrow the window until the fifth chip shows only its first 20 pixels
    await page.locator(".type-chip").nth(4).waitFor();
    const [, , , , fifth] = await measure(page, ".type-chip");
    await page.setViewportSize({ width: Math.round(fifth.left) + 20 + 11, height: 700 });
    await page.getByRole("button", { name: "Writing", exact: true }).focus();
    await page.keyboard.press("Tab");
    const [row] = await measure(page, ".type-chips");
    const [chip] = await measure(page, ".type-chip:focus-visible");
    expect(within({ left: chip.left - 3, right: chip.right + 3, width: chip.width + 6 }, row)).toBe(true);
  });
});

describe("the Manage view", () => {
  test.each([860, 1280, 1920])("at %i pixels shows the filters' labels whole and keeps long rows inside the sidebar", async (width) => {
    const { page } = await openPage({ library: longLibrary({ viewMode: "manage", groupBy: "type" }) }, { viewport: { width, height: 800 } });
    await page.locator(".management-prompt-item").first().waitFor();
    const filters = await measure(page, ".sidebar-filters .select-value");
    expect(await page.locator(".sidebar-filters .select-value").allTextContents()).toEqual(["All banks", "All types"]);
    expect(filters.map((filter) => filter.cut)).toEqual([false, false]);

    const [sidebar] = await measure(page, ".management-sidebar");
    const rows = await measure(page, ".management-prompt-title > *, .management-prompt-meta > span");
    expect(rows.filter((part) => !within(part, sidebar))).toEqual([]);
    // a group's head reads as a heading: its label and count apart, in capitals
    const head = page.locator(".management-prompt-group > h2").first();
    const [label, count] = await measure(page, ".management-prompt-group > h2 > span");
    expect(count.left - label.right).toBeGreaterThanOrEqual(4);
    expect(await head.evaluate((element) => getComputedStyle(element).textTransform)).toBe("uppercase");
  });

  test("keeps the editor's crumb on one line with a long bank name, a long title and unsaved changes", async () => {
    const { page } = await openPage({ library: longLibrary({ viewMode: "manage" }) }, { viewport: { width: 860, height: 560 } });
    await page.locator("button.management-prompt-row").first().click();
    await page.getByRole("textbox", { name: "Name", exact: true }).fill("A rather long prompt name that goes on for quite a while, and then some more");
    await page.locator(".unsaved-chip").waitFor();
    const [crumb] = await measure(page, ".editor-crumb");
    const parts = await page.locator(".editor-crumb > *").evaluateAll((elements) =>
      elements.map((element) => ({ height: element.getBoundingClientRect().height, right: element.getBoundingClientRect().right })),
    );
    expect(parts.filter((part) => part.height > 24)).toEqual([]);
    expect(parts.every((part) => part.right <= crumb.right)).toBe(true);
  });

  test("draws block names in the accent text colour, an open block's name right after its chevron", async () => {
    const { page } = await openPage({ library: longLibrary({ viewMode: "manage" }) }, { viewport: { width: 1360, height: 900 } });
    await page.locator("button.management-prompt-row").first().click();
    await page.getByRole("button", { name: /^topic/ }).click();
    const name = page.getByRole("textbox", { name: "Block name" });
    const accentText = "rgb(177, 58, 23)";
    expect(await name.evaluate((field) => getComputedStyle(field).color)).toBe(accentText);
    const [toggle] = await measure(page, ".block-item[data-open] .block-toggle");
    const [field] = await measure(page, ".block-item[data-open] .block-key-input");
    expect(field.left - toggle.right).toBeLessThanOrEqual(8);

    await page.getByRole("tab", { name: /^Shared blocks/ }).click();
    await page.locator(".shared-block-row").first().click();
    expect(await page.locator(".shared-block-name input").evaluate((field) => getComputedStyle(field).color)).toBe(accentText);
  });

  test("draws the five bulk actions as equal cells, the open one in the accent colour", async () => {
    const { page } = await openPage({ library: longLibrary({ viewMode: "manage" }) }, { viewport: { width: 860, height: 600 } });
    await page.getByRole("checkbox", { name: "Select all" }).check();
    await page.getByRole("button", { name: "Move selected prompts to bank" }).click();
    await page.getByRole("listbox", { name: "Move selected prompts to bank" }).waitFor();
    // Each cell as drawn: the backgrounds painted from the action's button up to the bar's row of actions.
    const cells = await page.locator(".bulk-actions button.bulk-action, .bulk-actions > .select-menu > .select-trigger").evaluateAll((buttons) =>
      buttons.map((button) => {
        const layers: string[] = [];
        for (let element: Element | null = button; element && !element.classList.contains("bulk-actions"); element = element.parentElement) {
          const background = getComputedStyle(element).backgroundColor;
          if (background !== "rgba(0, 0, 0, 0)") layers.push(background);
        }
        return { label: button.textContent, width: Math.round(button.getBoundingClientRect().width), layers: layers.join(" over ") };
      }),
    );
    expect(cells.map((cell) => cell.label)).toEqual(["Move", "Type", "Tag", "Untag", "Delete"]);
    expect(new Set(cells.map((cell) => cell.width)).size).toBe(1);
    const [move, ...others] = cells;
    expect(move.layers).toBe("rgb(229, 83, 45)");
    expect(new Set(others.map((cell) => cell.layers)).size).toBe(1);
  });
});
