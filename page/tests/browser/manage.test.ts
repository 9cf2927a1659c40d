import { describe, expect, test } from "vitest";
import type { Snapshot } from "../../src/bridge";
import { browseLibrary, plain } from "../fixtures/browse";
import { preferences } from "../fixtures/library";
import { changes, usePages, type FakeConfig } from "./harness";
import { ManageView } from "./pages/manage";
import { Shell } from "./pages/shell";

const openPage = usePages();

const manageLibrary = (parts: Parameters<typeof browseLibrary>[0] = {}) =>
  browseLibrary({ ...parts, preferences: preferences({ viewMode: "manage", ...parts.preferences }) });

async function open(config: FakeConfig = {}) {
  const opened = await openPage({ library: manageLibrary(), ...config });
  const view = new ManageView(opened.page);
  await view.sidebar.waitFor();
  return { ...opened, view, shell: new Shell(opened.page) };
}

const answer = (value: Snapshot) => ({ value: { library: value, promptId: null } });

async function tick(view: ManageView, ...labels: string[]) {
  for (const label of labels) await view.row(label).check().check();
}

describe("the list", () => {
  test("rows show bank, type and blocks; tabs count prompts and shared blocks", async () => {
    const { view } = await open({ library: manageLibrary({ banks: [{ id: 1, name: "Personal", promptCount: 2 }] }) });
    expect(await view.rowTitles()).toEqual(["Blog post", "Sign-off", "Plain note"]);
    expect(await view.row("Blog post").meta().allTextContents()).toEqual(["Personal", "General", "4 blocks"]);
    expect(await view.row("Sign-off").meta().allTextContents()).toEqual(["Personal", "Code", "1 block"]);
    // a bank the snapshot does not list, and no type
    expect(await view.row("Plain note").meta().allTextContents()).toEqual(["Unknown bank", "No type"]);
    expect(await view.tab("Prompts").textContent()).toBe("Prompts3");
    expect(await view.tab("Shared blocks").textContent()).toBe("Shared blocks2");
    expect(await view.tab("Prompts").getAttribute("aria-selected")).toBe("true");
    expect(await view.selectAllMeta().textContent()).toBe("3 prompts · Date added");
    expect(await view.detailEmpty().locator("h2").textContent()).toBe("No prompt open");
  });

  test("grouped by type, each group has a heading with its count", async () => {
    const { view } = await open({ library: manageLibrary({ preferences: { groupBy: "type" } }) });
    const headings = view.list().locator(".management-prompt-group h2");
    expect(await headings.allTextContents()).toEqual(["General1", "Code1", "No type1"]);
  });

  test("a row opens the prompt in the editor", async () => {
    const { view } = await open();
    await view.row("Sign-off").open().click();
    await expect.poll(() => view.editorName().inputValue()).toBe("Sign-off");
    expect(await view.row("Sign-off").open().getAttribute("aria-pressed")).toBe("true");
  });

  test("the filters send selectBank and selectPromptTypes; the type menu stays open", async () => {
    const { view, bridge, page } = await open();
    await view.bankFilter().click();
    await page.getByRole("listbox", { name: "Bank filter" }).getByRole("option", { name: "Work" }).click();
    await expect.poll(() => changes(bridge)).toEqual([{ type: "selectBank", id: 2 }]);

    expect(await view.typeFilter().textContent()).toBe("All types");
    expect(await view.typeFilter().getAttribute("title")).toBe("All types");
    await view.typeFilter().click();
    expect(await view.typeOption("All types").getAttribute("aria-selected")).toBe("true");
    await view.typeOption("Code").click();
    await expect.poll(() => view.typeFilter().textContent()).toBe("Code");
    expect(await view.typeFilter().getAttribute("title")).toBe("Code");
    await view.typeOption("General").click();
    await expect.poll(() => view.typeFilter().textContent()).toBe("General, Code");
    expect(await view.typeFilter().getAttribute("title")).toBe("All types");
    await view.typeOption("All types").click();
    await expect.poll(() => changes(bridge)).toEqual([
      { type: "selectBank", id: 2 },
      { type: "selectPromptTypes", promptTypeIds: [2] },
      { type: "selectPromptTypes", promptTypeIds: [2, 1] },
      { type: "selectPromptTypes", promptTypeIds: [] },
    ]);
  });

  test.each([
    { name: "nothing filtered", query: "", types: [] as number[], text: "No prompts in this bank yet." },
    { name: "a search", query: "zzz", types: [], text: "No prompts match these filters." },
    { name: "a type selected", query: "", types: [1], text: "No prompts match these filters." },
  ])("an empty list says why: $name", async ({ query, types, text }) => {
    const { view } = await open({ library: manageLibrary({ prompts: [], preferences: { promptTypeIds: types } }) });
    if (query) await view.search().fill(query);
    await expect.poll(() => view.emptyList().textContent()).toBe(text);
    expect(await view.selectAll().isDisabled()).toBe(true);
    expect(await view.selectAllMeta().textContent()).toBe("0 prompts · Date added");
  });

  test("without a bank the detail pane offers the first bank", async () => {
    const { view } = await open({ library: manageLibrary({ banks: [], prompts: [] }) });
    const pane = view.detailEmpty();
    expect(await pane.locator("h2").textContent()).toBe("Create your first bank");
    expect(await pane.locator("p").textContent()).toBe("Banks organize your prompts.");
    expect(await pane.getByRole("button").textContent()).toBe("New bank");
    expect(await view.newButton().getAttribute("aria-label")).toBe("New bank");
    expect(await view.newButton().getAttribute("title")).toBe("Create your first bank");
  });
});

describe("selection", () => {
  test("select-all ticks exactly the visible prompts; unticking empties the selection", async () => {
    const { view } = await open();
    await tick(view, "Plain note");
    await view.search().fill("o");
    await view.search().fill("post");
    expect(await view.rowTitles()).toEqual(["Blog post"]);
    expect(await view.selectAllMeta().textContent()).toBe("1 prompt · Date added");
    // the hidden tick counts for nothing
    expect(await view.bulk.root.count()).toBe(0);
    await view.selectAll().check();
    await expect.poll(() => view.bulk.heading().textContent()).toBe("1 selected");
    await view.search().fill("");
    expect(await view.row("Plain note").check().isChecked()).toBe(false);
    expect(await view.row("Blog post").check().isChecked()).toBe(true);
    expect(await view.row("Blog post").root.getAttribute("data-checked")).not.toBeNull();
    expect(await view.bulk.selectAll().textContent()).toBe("Select all 3");
    await view.bulk.selectAll().click();
    await expect.poll(() => view.bulk.heading().textContent()).toBe("3 selected");
    expect(await view.selectAll().isChecked()).toBe(true);
    expect(await view.bulk.selectAll().count()).toBe(0);
    await view.selectAll().uncheck();
    await expect.poll(() => view.bulk.root.count()).toBe(0);
  });

  test("ticks hidden by the search stay, and the bulk actions act on the visible ones only", async () => {
    const { view, bridge } = await open();
    await tick(view, "Blog post", "Sign-off", "Plain note");
    await view.search().fill("note");
    await expect.poll(() => view.bulk.heading().textContent()).toBe("1 selected");
    await view.bulk.choose("Move selected prompts to bank", "Personal");
    await expect.poll(() => changes(bridge)).toEqual([{ type: "movePrompts", ids: [12], bankId: 1 }]);
    await view.search().fill("");
    await expect.poll(() => view.bulk.heading().textContent()).toBe("3 selected");
    await view.bulk.clear().click();
    await expect.poll(() => view.bulk.root.count()).toBe(0);
  });
});

describe("bulk actions", () => {
  test.each([
    { name: "Move", menu: "Move selected prompts to bank" as const, option: "Work", change: { type: "movePrompts", ids: [10, 11], bankId: 2 } },
    { name: "Type", menu: "Set type of selected prompts" as const, option: "Code", change: { type: "setPromptsType", ids: [10, 11], promptTypeId: 2 } },
    { name: "No type", menu: "Set type of selected prompts" as const, option: "No type", change: { type: "setPromptsType", ids: [10, 11], promptTypeId: null } },
    { name: "Untag", menu: "Remove a tag from selected prompts" as const, option: "email", change: { type: "untagPrompts", ids: [10, 11], tagId: 1 } },
  ])("$name sends exactly its change", async ({ menu, option, change }) => {
    const { view, bridge } = await open();
    await tick(view, "Blog post", "Sign-off");
    await view.bulk.choose(menu, option);
    await expect.poll(() => changes(bridge)).toEqual([change]);
  });

  test("Untag offers the ticked prompts' tags and is off when they have none", async () => {
    const { view, page } = await open();
    await tick(view, "Sign-off");
    expect(await view.bulk.menu("Remove a tag from selected prompts").isDisabled()).toBe(true);
    await tick(view, "Plain note");
    await view.bulk.menu("Remove a tag from selected prompts").click();
    const options = page.getByRole("listbox", { name: "Remove a tag from selected prompts" }).getByRole("option");
    expect(await options.allTextContents()).toEqual(["email", "review"]);
  });

  test("Tag finds a tag, offers to create a new one, and submits the trimmed name", async () => {
    const { view, bridge } = await open();
    await tick(view, "Sign-off");
    await view.bulk.tagButton().click();
    await view.bulk.tagInput().waitFor();
    await expect.poll(() => view.bulk.tagInput().evaluate((input) => input === document.activeElement)).toBe(true);
    const list = view.bulk.tagPopover().locator(".add-tag-list button");
    expect(await list.allTextContents()).toEqual(["email1", "review1"]);
    await view.bulk.tagInput().fill("EMAIL");
    // a name that differs only in case is the existing tag: nothing new is offered
    expect(await list.allTextContents()).toEqual(["email1"]);
    await view.bulk.tagInput().fill("  drafts ");
    expect(await list.allTextContents()).toEqual(["Create “drafts”new"]);
    await view.bulk.tagInput().press("Enter");
    await expect.poll(() => changes(bridge)).toEqual([{ type: "tagPrompts", ids: [11], tagName: "drafts" }]);
    await expect.poll(() => view.bulk.tagPopover().isVisible()).toBe(false);
    await view.bulk.tagButton().click();
    expect(await view.bulk.tagInput().inputValue()).toBe("");
  });

  test("a refused tag keeps the popover open with the name", async () => {
    const { view, shell } = await open({ answers: { change_library: { error: "A library can have up to 20 tags." } } });
    await tick(view, "Sign-off");
    await view.bulk.tagButton().click();
    await view.bulk.tagInput().fill("one more");
    await view.bulk.tagInput().press("Enter");
    await expect.poll(() => shell.banner.text().textContent()).toBe("Changes were not saved: A library can have up to 20 tags.");
    expect(await view.bulk.tagPopover().isVisible()).toBe(true);
    expect(await view.bulk.tagInput().inputValue()).toBe("one more");
  });

  test.each([
    { count: 1, labels: ["Plain note"], title: "Delete 1 prompt?", ids: [12] },
    { count: 2, labels: ["Blog post", "Plain note"], title: "Delete 2 prompts?", ids: [10, 12] },
  ])("Delete asks first, then deletes $count and empties the selection", async ({ labels, title, ids }) => {
    const { view, bridge } = await open();
    await tick(view, ...labels);
    await view.bulk.deleteButton().click();
    const dialog = view.confirmDialog();
    await expect.poll(() => dialog.locator("#dialog-title").textContent()).toBe(title);
    expect(await dialog.locator("p").first().textContent()).toBe("This permanently deletes the selected prompts and their options.");
    expect(await changes(bridge)).toEqual([]);
    await bridge.answerOnce("change_library", answer(manageLibrary({ prompts: [plain()].filter((each) => !ids.includes(each.id)) })));
    await dialog.getByRole("button", { name: "Delete" }).click();
    await expect.poll(() => changes(bridge)).toEqual([{ type: "deletePrompts", ids }]);
    await expect.poll(() => view.bulk.root.count()).toBe(0);
  });

  test("the open prompt follows a bulk change and stays clean", async () => {
    const { view, bridge } = await open();
    await view.row("Sign-off").open().click();
    await expect.poll(() => view.editorName().inputValue()).toBe("Sign-off");
    await tick(view, "Sign-off");
    const moved = manageLibrary();
    moved.prompts[1] = { ...moved.prompts[1], name: "Sign-off moved", bankId: 2 };
    await bridge.answerOnce("change_library", answer(moved));
    await view.bulk.choose("Move selected prompts to bank", "Work");
    await expect.poll(() => view.editorName().inputValue()).toBe("Sign-off moved");
    expect(await view.root.locator(".unsaved-chip").count()).toBe(0);
    expect(await view.row("Sign-off moved").check().isChecked()).toBe(true);
  });
});

describe("unsaved edits", () => {
  test("lock the list and refuse changes to several prompts", async () => {
    const { view, bridge, shell } = await open();
    await tick(view, "Blog post", "Sign-off");
    await view.row("Sign-off").open().click();
    await view.editorName().fill("Sign-off changed");
    await expect.poll(() => view.row("Blog post").open().isDisabled()).toBe(true);
    expect(await view.row("Sign-off").open().isDisabled()).toBe(false);
    expect(await view.row("Blog post").check().isDisabled()).toBe(true);
    expect(await view.selectAll().isDisabled()).toBe(true);
    expect(await view.newButton().isDisabled()).toBe(true);
    const blocks = view.tab("Shared blocks");
    expect(await blocks.isDisabled()).toBe(true);
    expect(await blocks.getAttribute("title")).toBe("Save or cancel your changes first");
    expect(await view.tab("Prompts").getAttribute("title")).toBe("Save or cancel your changes first");

    await view.bulk.choose("Set type of selected prompts", "No type");
    await expect.poll(() => shell.banner.text().textContent()).toBe("Save or discard the open prompt before changing several prompts.");
    expect(await changes(bridge)).toEqual([]);
    // the selection itself can still change
    await view.bulk.clear().click();
    await expect.poll(() => view.bulk.root.count()).toBe(0);
  });

  test("tabs and bulk controls are off while a change runs", async () => {
    const { view, bridge } = await open({ hold: ["change_library"] });
    await tick(view, "Blog post");
    await view.bulk.choose("Move selected prompts to bank", "Work");
    await expect.poll(() => bridge.pendingCount("change_library")).toBe(1);
    expect(await view.tab("Shared blocks").isDisabled()).toBe(true);
    expect(await view.tab("Prompts").isDisabled()).toBe(false);
    expect(await view.bulk.menu("Move selected prompts to bank").isDisabled()).toBe(true);
    expect(await view.bulk.deleteButton().isDisabled()).toBe(true);
    expect(await view.bankFilter().isDisabled()).toBe(true);
    await bridge.release("change_library");
    await expect.poll(() => view.tab("Shared blocks").isDisabled()).toBe(false);
  });
});

