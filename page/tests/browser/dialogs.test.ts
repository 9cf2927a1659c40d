import { describe, expect, test } from "vitest";
import type { Change, Snapshot } from "../../src/bridge";
import { editorLibrary } from "../fixtures/editor";
import { library } from "../fixtures/library";
import { usePages, type FakeConfig, type OpenedPage } from "./harness";
import { Dialog } from "./pages/dialogs";
import { PromptEditorPage } from "./pages/editor";
import { Shell } from "./pages/shell";

const openPage = usePages();

async function open(config: FakeConfig = {}) {
  const opened = await openPage({ library: library({ preferences: { bankId: 1 } }), ...config });
  opened.page.setDefaultTimeout(5000);
  const shell = new Shell(opened.page);
  await shell.workspace().waitFor();
  const menu = async (entry: string) => {
    await shell.menu.open();
    await shell.menu.entry(entry).click();
  };
  return { ...opened, shell, menu, dialog: new Dialog(opened.page) };
}

async function changes(bridge: OpenedPage["bridge"]): Promise<Change[]> {
  return (await bridge.callsOf("change_library")).map((args) => args.change as Change);
}

const changed = (library: Snapshot) => ({ value: { library, promptId: null } });

describe("confirmation", () => {
  test("deleting the selected bank: Cancel has the focus, a refusal stays inside, Delete sends deleteBank", async () => {
    const { menu, dialog, bridge, page } = await open();
    await menu("Delete bank…");
    expect(await dialog.title().textContent()).toBe("Delete “Personal”?");
    expect(await dialog.text().textContent()).toBe("This permanently deletes the bank and 2 saved prompts. Other banks are preserved.");
    await expect.poll(() => dialog.button("Cancel").evaluate((button) => button === document.activeElement)).toBe(true);
    await bridge.answerOnce("change_library", { error: "This item no longer exists. Reload the library." });
    await dialog.button("Delete").click();
    await expect.poll(() => dialog.error().locator("span").textContent()).toBe("Changes were not saved: This item no longer exists. Reload the library.");
    await bridge.hold("change_library");
    await dialog.button("Delete").click();
    await expect.poll(() => dialog.button("Working…").isDisabled()).toBe(true);
    expect(await dialog.button("Cancel").isDisabled()).toBe(true);
    expect(await dialog.close().isDisabled()).toBe(true);
    // Escape does nothing while the change runs.
    await page.keyboard.press("Escape");
    expect(await dialog.isOpen()).toBe(true);
    await bridge.release("change_library", changed(library({ banks: [{ id: 2, name: "Work", promptCount: 1 }], preferences: { bankId: 2 } })));
    await expect.poll(() => dialog.isOpen()).toBe(false);
    expect(await changes(bridge)).toEqual([
      { type: "deleteBank", id: 1 },
      { type: "deleteBank", id: 1 },
    ]);
  });

  test("quitting with unsaved work asks first; Discard and quit calls quit_app", async () => {
    const { shell, dialog, bridge, page } = await open({ library: editorLibrary() });
    const editor = new PromptEditorPage(page);
    await editor.openPrompt("Email");
    await editor.name().fill("Changed");
    await shell.menu.open();
    await shell.menu.entry("Quit").click();
    expect(await dialog.title().textContent()).toBe("Discard changes and quit?");
    expect(await dialog.text().textContent()).toBe("Your unsaved edits will be lost. Saved material stays in your library.");
    await dialog.button("Cancel").click();
    expect(await bridge.callsOf("quit_app")).toEqual([]);
    expect(await editor.name().inputValue()).toBe("Changed");
    await shell.menu.open();
    await shell.menu.entry("Quit").click();
    await dialog.button("Discard and quit").click();
    await expect.poll(async () => (await bridge.callsOf("quit_app")).length).toBe(1);
  });
});

describe("name dialog", () => {
  test("New bank: focused field, Save name gated on a blank name, createBank with the name as typed", async () => {
    const { menu, dialog, bridge } = await open();
    await menu("New bank…");
    expect(await dialog.title().textContent()).toBe("New bank");
    await expect.poll(() => dialog.input().evaluate((input) => input === document.activeElement)).toBe(true);
    expect(await dialog.button("Save name").isDisabled()).toBe(true);
    await dialog.input().fill("   ");
    expect(await dialog.button("Save name").isDisabled()).toBe(true);
    await dialog.input().fill(" Ideas ");
    await bridge.answerOnce("change_library", changed(library()));
    await dialog.input().press("Enter");
    await expect.poll(() => dialog.isOpen()).toBe(false);
    expect(await changes(bridge)).toEqual([{ type: "createBank", name: " Ideas " }]);
  });

  test("Rename bank: a refusal keeps the typed name; cancelling a changed name asks, and Cancel returns to it", async () => {
    const { menu, dialog, bridge } = await open();
    await menu("Rename bank…");
    expect(await dialog.title().textContent()).toBe("Rename bank");
    expect(await dialog.input().inputValue()).toBe("Personal");
    await dialog.input().fill("work");
    await bridge.answerOnce("change_library", { error: "A bank with that name already exists." });
    await dialog.button("Save name").click();
    await expect.poll(() => dialog.error().locator("span").textContent()).toBe("Changes were not saved: A bank with that name already exists.");
    expect(await dialog.input().inputValue()).toBe("work");
    expect(await changes(bridge)).toEqual([{ type: "renameBank", id: 1, name: "work" }]);
    await dialog.close().click();
    expect(await dialog.title().textContent()).toBe("Discard name changes?");
    expect(await dialog.text().textContent()).toBe("This name has not been saved.");
    await dialog.button("Cancel").click();
    expect(await dialog.title().textContent()).toBe("Rename bank");
    expect(await dialog.input().inputValue()).toBe("work");
    await dialog.input().press("Escape");
    await dialog.button("Discard changes").click();
    expect(await dialog.isOpen()).toBe(false);
    // Unchanged, it closes at once.
    await menu("Rename bank…");
    await dialog.button("Cancel").click();
    expect(await dialog.isOpen()).toBe(false);
  });
});

describe("tag manager", () => {
  const tags = [
    { id: 1, name: "email", promptCount: 1 },
    { id: 2, name: "review", promptCount: 3 },
  ];

  test("lists the tags; renaming returns to it; deleting asks with the count and sends deleteTag", async () => {
    const { menu, dialog, bridge } = await open({ library: library({ tags }) });
    await menu("Manage tags…");
    expect(await dialog.title().textContent()).toBe("Manage tags");
    expect(await dialog.root.locator(".tag-manager-row").allTextContents()).toEqual(["email1 prompt", "review3 prompts"]);
    await dialog.button("Rename review").click();
    expect(await dialog.title().textContent()).toBe("Rename tag");
    await dialog.input().fill("reviews");
    const renamed = library({ tags: [tags[0], { ...tags[1], name: "reviews" }] });
    await bridge.answerOnce("change_library", changed(renamed));
    await dialog.button("Save name").click();
    await expect.poll(() => dialog.title().textContent()).toBe("Manage tags");
    expect(await dialog.root.locator(".prompt-tag").allTextContents()).toEqual(["email", "reviews"]);
    await dialog.button("Delete email").click();
    expect(await dialog.title().textContent()).toBe("Delete “email”?");
    expect(await dialog.text().textContent()).toBe("This removes the tag from 1 prompt. The prompts are preserved.");
    await bridge.answerOnce("change_library", changed(library({ tags: [] })));
    await dialog.button("Delete").click();
    await expect.poll(() => dialog.title().textContent()).toBe("Manage tags");
    expect(await dialog.root.locator(".tag-manager-empty").textContent()).toBe("No tags yet.");
    expect(await changes(bridge)).toEqual([
      { type: "renameTag", id: 2, name: "reviews" },
      { type: "deleteTag", id: 1 },
    ]);
    await dialog.button("Done").click();
    expect(await dialog.isOpen()).toBe(false);
  });
});

describe("prompt types", () => {
  test("creates a type with a picked icon, edits one, and refuses inside the form", async () => {
    const { menu, dialog, bridge } = await open();
    await menu("Manage prompt types…");
    expect(await dialog.title().textContent()).toBe("Prompt types");
    expect(await dialog.root.locator(".prompt-type-manager-heading span").textContent()).toBe("2 of 10");
    await dialog.button("New type").click();
    await expect.poll(() => dialog.input().evaluate((input) => input === document.activeElement)).toBe(true);
    expect(await dialog.icon("General").getAttribute("aria-pressed")).toBe("true");
    expect(await dialog.button("Create type").isDisabled()).toBe(true);
    expect(await dialog.button("New type").isEnabled()).toBe(true);
    await dialog.input().fill("Recipes");
    expect(await dialog.button("New type").isDisabled()).toBe(true);
    await dialog.icon("Cooking").click();
    expect(await dialog.icon("Cooking").getAttribute("aria-pressed")).toBe("true");
    await bridge.answerOnce("change_library", { error: "A prompt type with that name already exists." });
    await dialog.button("Create type").click();
    await expect.poll(() => dialog.error().locator("span").textContent()).toBe("Changes were not saved: A prompt type with that name already exists.");
    const three = library({
      promptTypes: [
        { id: 1, name: "General", icon: "file-text" },
        { id: 2, name: "Code", icon: "code-2" },
        { id: 3, name: "Recipes", icon: "chef-hat" },
      ],
    });
    await bridge.answerOnce("change_library", changed(three));
    await dialog.input().press("Enter");
    await expect.poll(() => dialog.root.locator(".prompt-type-form").count()).toBe(0);
    expect(await dialog.root.locator(".prompt-type-manager-heading span").textContent()).toBe("3 of 10");
    await dialog.typeRow("Code").click();
    expect(await dialog.typeRow("Code").getAttribute("aria-pressed")).toBe("true");
    expect(await dialog.button("Save type").isDisabled()).toBe(true);
    await dialog.icon("Tools").click();
    await dialog.button("Save type").click();
    expect(await changes(bridge)).toEqual([
      { type: "createPromptType", name: "Recipes", icon: "chef-hat" },
      { type: "createPromptType", name: "Recipes", icon: "chef-hat" },
      { type: "updatePromptType", id: 2, name: "Code", icon: "wrench" },
    ]);
  });

  test("a changed form asks before the dialog closes; a form back at its values does not", async () => {
    const { menu, dialog, page } = await open();
    await menu("Manage prompt types…");
    await dialog.typeRow("General").click();
    await dialog.input().fill("General!");
    // While the form is changed, the rows cannot be switched.
    expect(await dialog.typeRow("Code").isDisabled()).toBe(true);
    await page.keyboard.press("Escape");
    expect(await dialog.title().textContent()).toBe("Discard prompt type changes?");
    expect(await dialog.text().textContent()).toBe("The unsaved name and icon changes will be lost.");
    await dialog.button("Cancel").click();
    expect(await dialog.input().inputValue()).toBe("General!");
    await dialog.input().fill("General");
    expect(await dialog.button("Save type").isDisabled()).toBe(true);
    await dialog.close().click();
    expect(await dialog.isOpen()).toBe(false);
    await menu("Manage prompt types…");
    await dialog.typeRow("Code").click();
    await dialog.icon("Video").click();
    await dialog.close().click();
    await dialog.button("Discard changes").click();
    expect(await dialog.isOpen()).toBe(false);
  });

  test("at ten types New type is disabled", async () => {
    const promptTypes = Array.from({ length: 10 }, (_, index) => ({ id: index + 1, name: `Type ${index + 1}`, icon: "file-text" }));
    const { menu, dialog } = await open({ library: library({ promptTypes }) });
    await menu("Manage prompt types…");
    expect(await dialog.root.locator(".prompt-type-manager-heading span").textContent()).toBe("10 of 10");
    expect(await dialog.button("New type").isDisabled()).toBe(true);
    await dialog.button("Done").click();
    expect(await dialog.isOpen()).toBe(false);
  });
});

describe("arrange", () => {
  test("each choice sends setArrangement at once; a refusal shows inside; Done keeps the error", async () => {
    const { dialog, bridge, page, shell } = await open({ library: library({ preferences: { viewMode: "manage" } }) });
    await page.getByRole("button", { name: /^Arrange prompts: / }).click();
    expect(await dialog.title().textContent()).toBe("Arrange prompts");
    await dialog.choose("Grouping", "Type");
    await dialog.choose("Prompt order", "Name");
    expect(await changes(bridge)).toEqual([
      { type: "setArrangement", groupBy: "type", orderBy: "date" },
      { type: "setArrangement", groupBy: "type", orderBy: "name" },
    ]);
    expect(await dialog.menu("Grouping").textContent()).toBe("Type");
    await bridge.answerOnce("change_library", { error: "disk full" });
    await dialog.choose("Grouping", "No groups");
    await expect.poll(() => dialog.error().locator("span").textContent()).toBe("Changes were not saved: disk full");
    await dialog.button("Done").click();
    expect(await dialog.isOpen()).toBe(false);
    expect(await shell.banner.text().textContent()).toBe("Changes were not saved: disk full");
  });
});
