// The Use and Manage lists over a library of thousands of prompts keep only the rows near the visible
// part mounted, and behave as short lists do: rows of changing height, groups, the focus moving with
// Tab, selection, answers that replace the whole library, and a save far down the list.
import { describe, expect, test } from "vitest";
import type { Locator, Page } from "playwright-core";
import type { Snapshot } from "../../src/bridge";
import { longLibrary, longPrompt } from "../fixtures/long";
import { changes, usePages } from "./harness";
import { PromptEditorPage } from "./pages/editor";
import { ManageView } from "./pages/manage";
import { UseView } from "./pages/use";

const openPage = usePages();
const COUNT = 5000;
// Rows mounted at most: a screen of rows and some beyond each edge, far below the library's size.
const MOUNTED_AT_MOST = 60;

interface Shown {
  label: string;
  top: number;
  bottom: number;
}
interface ListState {
  top: number;
  bottom: number;
  scrollTop: number;
  rows: Shown[];
  // rows and group headings
  entries: Shown[];
}

// One of the two lists as the test sees it: its scrolling area and the rows mounted in it.
class LongList {
  constructor(
    readonly page: Page,
    readonly scroller: Locator,
    private readonly rowSelector: string,
    private readonly labelSelector: string,
    private readonly headingSelector: string,
  ) {}

  state(): Promise<ListState> {
    return this.scroller.evaluate(
      (element, [rowSelector, labelSelector, headingSelector]) => {
        const area = element.getBoundingClientRect();
        const shown = (selector: string) =>
          [...element.querySelectorAll(selector)].map((row) => {
            const box = row.getBoundingClientRect();
            return { label: row.querySelector(labelSelector)?.textContent ?? row.textContent ?? "", top: box.top, bottom: box.bottom };
          });
        return { top: area.top, bottom: area.bottom, scrollTop: element.scrollTop, rows: shown(rowSelector), entries: shown(`${rowSelector}, ${headingSelector}`) };
      },
      [this.rowSelector, this.labelSelector, this.headingSelector] as const,
    );
  }

  async labels(): Promise<string[]> {
    return (await this.state()).rows.map((row) => row.label);
  }

  // The rows wholly inside the visible area.
  async visible(): Promise<string[]> {
    const state = await this.state();
    return state.rows.filter((row) => row.top >= state.top - 0.5 && row.bottom <= state.bottom + 0.5).map((row) => row.label);
  }

  // The mounted rows and headings follow each other without a hole and cover the visible area.
  async expectCovered(): Promise<void> {
    const { top, bottom, entries: rows } = await this.state();
    expect(rows.length).toBeGreaterThan(0);
    expect(rows[0].top).toBeLessThanOrEqual(top + 7);
    // at the end of the list, its bottom padding shows below the last row
    expect(rows[rows.length - 1].bottom).toBeGreaterThanOrEqual(bottom - 25);
    for (let index = 1; index < rows.length; index += 1) {
      const space = rows[index].top - rows[index - 1].bottom;
      expect(space, `between ${rows[index - 1].label} and ${rows[index].label}`).toBeGreaterThanOrEqual(-0.5);
      expect(space, `between ${rows[index - 1].label} and ${rows[index].label}`).toBeLessThanOrEqual(40);
    }
  }

  // Drags the scroll bar to the end until the list's last row shows whole.
  async scrollToEnd(last: string): Promise<void> {
    await expect
      .poll(
        async () => {
          await this.scroller.evaluate((element) => (element.scrollTop = element.scrollHeight));
          return (await this.visible()).includes(last);
        },
        { timeout: 10_000 },
      )
      .toBe(true);
  }

  // Presses a key (End, Home) until the given row shows whole, as a user does when the first press
  // lands where the list had not been measured yet.
  async pressUntilShown(key: string, label: string): Promise<void> {
    await expect
      .poll(
        async () => {
          if ((await this.visible()).includes(label)) return true;
          await this.page.keyboard.press(key);
          return false;
        },
        { timeout: 10_000, interval: 200 },
      )
      .toBe(true);
  }

  async scrollToTop(first: string): Promise<void> {
    await this.scroller.evaluate((element) => (element.scrollTop = 0));
    await expect.poll(() => this.visible()).toContain(first);
  }

  // Scrolls towards "Prompt {id}" by the numbers of the rows in view (the library is ordered by id,
  // newest first) until its row shows whole.
  async scrollToPrompt(id: number): Promise<void> {
    const label = `Prompt ${id}`;
    await expect
      .poll(
        async () => {
          const shown = await this.visible();
          if (shown.includes(label)) return true;
          const state = await this.state();
          const row = state.rows.find((each) => each.label === label);
          let by: number;
          if (row) by = row.top < state.top ? row.top - state.top - 10 : row.bottom - state.bottom + 10;
          else by = (Number(shown[0]?.replace("Prompt ", "") ?? COUNT) - id) * 40;
          await this.scroller.evaluate((element, distance) => element.scrollBy(0, distance), by);
          return false;
        },
        { timeout: 10_000, interval: 50 },
      )
      .toBe(true);
  }
}

async function openUse(library: Snapshot) {
  const opened = await openPage({ library });
  const view = new UseView(opened.page);
  await view.rows().first().waitFor();
  const list = new LongList(opened.page, view.list(), ".prompt-item", ".prompt-title-line strong", ".prompt-group-heading");
  return { ...opened, view, list };
}

async function openManage(library: Snapshot) {
  const opened = await openPage({ library }, { viewport: { width: 1000, height: 800 } });
  const view = new ManageView(opened.page);
  await view.list().locator(".management-prompt-item").first().waitFor();
  const list = new LongList(opened.page, view.list(), ".management-prompt-item", ".management-prompt-title strong", ".management-prompt-group > h2");
  return { ...opened, view, list };
}

const box = async (locator: Locator) => (await locator.boundingBox())!;

describe("the Use list", () => {
  test("mounts only the rows near the visible area, at the top, at the end and back", async () => {
    const { view, list } = await openUse(longLibrary(COUNT));
    expect(await view.footer().first().textContent()).toBe("5000 prompts");
    expect((await list.visible()).slice(0, 2)).toEqual(["Prompt 5000", "Prompt 4999"]);
    expect((await list.labels()).length).toBeLessThanOrEqual(MOUNTED_AT_MOST);
    await list.expectCovered();

    await list.scrollToEnd("Prompt 1");
    const atEnd = await list.labels();
    expect(atEnd.length).toBeLessThanOrEqual(MOUNTED_AT_MOST);
    expect(atEnd).not.toContain("Prompt 5000");
    expect(atEnd.slice(-3)).toEqual(["Prompt 3", "Prompt 2", "Prompt 1"]);
    await list.expectCovered();

    // A search that leaves a short list, typed at the end of the long one, shows the short list.
    await view.search().fill("prompt 499");
    const found = ["Prompt 4999", "Prompt 4998", "Prompt 4997", "Prompt 4996", "Prompt 4995", "Prompt 4994", "Prompt 4993", "Prompt 4992", "Prompt 4991", "Prompt 4990", "Prompt 499"];
    await expect.poll(() => list.visible()).toEqual(found);
    expect(await list.labels()).toEqual(found);
    await view.search().fill("");
    await expect.poll(async () => (await list.labels()).length).toBeGreaterThan(11);
    await list.expectCovered();

    await list.scrollToTop("Prompt 5000");
    expect((await list.labels()).length).toBeLessThanOrEqual(MOUNTED_AT_MOST);
    await list.expectCovered();
  });

  test("far down, a prompt's choices open and close in place, the rows below follow, and a choice keeps the place", async () => {
    const start = longLibrary(COUNT);
    const { view, list, bridge, page } = await openUse(start);
    await list.scrollToPrompt(2500);
    const row = view.row("Prompt 2500");
    const next = view.row("Prompt 2499");
    const before = await box(row.root);

    await row.choicesToggle().click();
    await expect.poll(() => changes(bridge)).toEqual([{ type: "setPromptExpanded", id: 2500, expanded: true }]);
    await row.panel().waitFor();
    const opened = await box(row.root);
    expect(opened.y).toBeCloseTo(before.y, 0);
    expect(opened.height).toBeGreaterThan(before.height + 20);
    expect((await box(next.root)).y).toBeCloseTo(opened.y + opened.height + 10, 0);
    await list.expectCovered();

    // The store's answer to a choice replaces every prompt object; the row stays where it was.
    const scrollTop = (await list.state()).scrollTop;
    const answer = structuredClone(start);
    answer.preferences.expandedPromptIds = [2500];
    answer.prompts[COUNT - 2500] = longPrompt(2500, { chosenOptionIds: [25002], composed: "Write formal (2500)" });
    await bridge.answerOnce("change_library", { value: { library: answer, promptId: null } });
    await row.option("tone", "Formal").click();
    await expect.poll(() => row.chosenLine().textContent()).toBe("Formal");
    expect((await box(row.root)).y).toBeCloseTo(opened.y, 0);
    expect((await list.state()).scrollTop).toBeCloseTo(scrollTop, 0);

    // and the row far down copies its own text
    await row.copyButton().click();
    await expect.poll(() => bridge.clipboard()).toBe("Write formal (2500)");

    await row.choicesToggle().click();
    await expect.poll(() => row.panel().count()).toBe(0);
    const closed = await box(row.root);
    expect(closed.height).toBeLessThan(opened.height - 20);
    expect((await box(next.root)).y).toBeCloseTo(closed.y + closed.height + 10, 0);
    expect((await list.labels()).length).toBeLessThanOrEqual(MOUNTED_AT_MOST);
    expect(await page.evaluate(() => document.querySelectorAll(".prompt-sub").length)).toBe(0);
  });

  test("Tab moves the focus row by row beyond the first screen, and back with Shift+Tab", async () => {
    const { view, list, page } = await openUse(longLibrary(COUNT));
    await view.row("Prompt 5000").copyButton().focus();
    const focusedRow = () => page.evaluate(() => document.activeElement?.closest(".prompt-item")?.querySelector(".prompt-title-line strong")?.textContent ?? null);
    // Each row offers its copy and Edit buttons, every tenth its choices toggle too.
    for (let press = 0; press < 120; press += 1) await page.keyboard.press("Tab");
    const reached = await focusedRow();
    expect(Number(reached?.replace("Prompt ", ""))).toBeLessThan(4950);
    expect(await list.visible()).toContain(reached);
    expect((await list.labels()).length).toBeLessThanOrEqual(MOUNTED_AT_MOST);

    for (let press = 0; press < 20; press += 1) await page.keyboard.press("Shift+Tab");
    const back = await focusedRow();
    expect(Number(back?.replace("Prompt ", ""))).toBeGreaterThan(Number(reached?.replace("Prompt ", "")));
    expect(await list.visible()).toContain(back);
  });

  test("grouped by type: headings with their counts, a collapsed group, and the last group's last row", async () => {
    const { view, list, bridge } = await openUse(longLibrary(COUNT, { groupBy: "type" }));
    const names = () => view.groups().locator(".prompt-group-name").allTextContents();
    expect(await names()).toEqual(["General"]);
    expect(await view.groups().first().locator(".prompt-group-count").textContent()).toBe("1667");
    expect((await list.labels()).slice(0, 2)).toEqual(["Prompt 5000", "Prompt 4997"]);
    expect((await list.labels()).length).toBeLessThanOrEqual(MOUNTED_AT_MOST);

    await view.groupToggle("General").click();
    await expect.poll(() => changes(bridge)).toEqual([{ type: "setGroupCollapsed", key: "type:1", collapsed: true }]);
    await expect.poll(() => names()).toEqual(["General", "Code"]);
    expect(await view.groups().first().getAttribute("data-collapsed")).toBe("true");
    // Code follows the folded General at once, with its own rows below its heading.
    const [general, code] = await Promise.all([box(view.groupToggle("General")), box(view.groupToggle("Code"))]);
    expect(code.y - (general.y + general.height)).toBeCloseTo(10, 0);
    expect((await list.labels())[0]).toBe("Prompt 4999");
    await list.expectCovered();

    await list.scrollToEnd("Prompt 3");
    expect(await names()).not.toContain("General");
    const last = view.groups().last();
    expect(await last.getAttribute("data-collapsed")).toBe("false");
    expect((await last.locator(".prompt-title-line strong").allTextContents()).slice(-2)).toEqual(["Prompt 6", "Prompt 3"]);
    expect((await list.labels()).length).toBeLessThanOrEqual(MOUNTED_AT_MOST);
    await list.expectCovered();
  });
});

describe("the Manage list", () => {
  test("select all ticks every prompt, the unmounted ones too; grouped rows reach the end", async () => {
    const { view, list } = await openManage(longLibrary(COUNT, { viewMode: "manage", groupBy: "type" }));
    const headings = view.list().locator(".management-prompt-group h2");
    expect(await headings.allTextContents()).toEqual(["General1667"]);
    expect((await list.labels()).length).toBeLessThanOrEqual(MOUNTED_AT_MOST);
    await view.selectAll().check();
    await expect.poll(() => view.bulk.heading().textContent()).toBe("5000 selected");

    // End, with the focus in the list, goes to its end
    await view.row("Prompt 5000").open().focus();
    await list.pressUntilShown("End", "Prompt 3");
    // the focused row has gone with the top of the list; the list holds the focus, so keys still scroll it
    expect(await list.scroller.evaluate((element) => element.contains(document.activeElement))).toBe(true);
    expect(await headings.allTextContents()).not.toContain("General1667");
    expect((await list.labels()).length).toBeLessThanOrEqual(MOUNTED_AT_MOST);
    await list.expectCovered();
    const last = view.row("Prompt 3");
    expect(await last.check().isChecked()).toBe(true);
    await last.check().uncheck();
    await expect.poll(() => view.bulk.heading().textContent()).toBe("4999 selected");
    expect(await view.selectAll().isChecked()).toBe(false);

    await list.pressUntilShown("Home", "Prompt 5000");
    expect(await view.row("Prompt 5000").check().isChecked()).toBe(true);
  });

  test("a prompt opened far down and saved keeps its place in the list, with its new name", async () => {
    const start = longLibrary(COUNT, { viewMode: "manage" });
    const { view, list, bridge, page } = await openManage(start);
    await list.scrollToPrompt(2500);
    const editor = new PromptEditorPage(page);
    await view.row("Prompt 2500").open().click();
    await expect.poll(() => editor.name().inputValue()).toBe("Prompt 2500");
    const before = await box(view.row("Prompt 2500").root);
    const scrollTop = (await list.state()).scrollTop;

    await editor.name().fill("Renamed far down");
    const saved = structuredClone(start);
    saved.prompts[COUNT - 2500] = longPrompt(2500, { name: "Renamed far down" });
    await bridge.answerOnce("change_library", { value: { library: saved, promptId: 2500 } });
    await editor.save().click();

    const renamed = view.row("Renamed far down");
    await expect.poll(() => renamed.open().getAttribute("aria-pressed")).toBe("true");
    expect((await box(renamed.root)).y).toBeCloseTo(before.y, 0);
    expect((await list.state()).scrollTop).toBeCloseTo(scrollTop, 0);
    expect(await list.visible()).toContain("Renamed far down");
    expect((await list.labels()).length).toBeLessThanOrEqual(MOUNTED_AT_MOST);
  });
});
