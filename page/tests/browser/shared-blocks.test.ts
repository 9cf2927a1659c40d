import { describe, expect, test } from "vitest";
import type { LibraryBlock, Snapshot } from "../../src/bridge";
import { blogPost, browseLibrary, STYLE, UNUSED } from "../fixtures/browse";
import { preferences } from "../fixtures/library";
import { changes, usePages, type FakeConfig } from "./harness";
import { ManageView } from "./pages/manage";
import { SharedBlocks } from "./pages/shared-blocks";
import { Shell } from "./pages/shell";

const openPage = usePages();

// The style block used by two prompts, for the rename hint.
const USED_TWICE: LibraryBlock = { ...STYLE, usedBy: [{ promptId: 10, label: "Blog post" }, { promptId: 13, label: "Essay" }] };

const blocksLibrary = (parts: Parameters<typeof browseLibrary>[0] = {}) =>
  browseLibrary({ ...parts, preferences: preferences({ viewMode: "manage", ...parts.preferences }) });

async function open(config: FakeConfig = {}) {
  const opened = await openPage({ library: blocksLibrary(), ...config });
  const manage = new ManageView(opened.page);
  await manage.tab("Shared blocks").click();
  const blocks = new SharedBlocks(opened.page);
  await blocks.list.waitFor();
  return { ...opened, manage, blocks, shell: new Shell(opened.page) };
}

const answer = (value: Snapshot) => ({ value: { library: value, promptId: null } });

describe("the list", () => {
  test("shows each block's name, mode, options and users", async () => {
    const { blocks, manage } = await open();
    expect(await manage.tab("Shared blocks").getAttribute("aria-selected")).toBe("true");
    expect(await blocks.rows().locator(".management-prompt-title").allTextContents()).toEqual(["greetingFixed", "styleOne"]);
    expect(await blocks.row("greeting").locator(".management-prompt-meta span").allTextContents()).toEqual(["fixed text", "0 prompts"]);
    expect(await blocks.row("style").locator(".management-prompt-meta span").allTextContents()).toEqual(["2 options", "1 prompt"]);
    expect(await blocks.empty().locator("h2").textContent()).toBe("No shared block open");
    expect(await blocks.page.locator(".sidebar-note").textContent()).toBe("Written once, used by any prompt through its {{name}}.");
  });

  test("an empty library says where shared blocks come from", async () => {
    const { blocks } = await open({ library: blocksLibrary({ sharedBlocks: [] }) });
    expect(await blocks.list.locator(".management-list-empty p").textContent()).toBe(
      "No shared blocks yet. Create one here, or share a block from a prompt's editor.",
    );
  });
});

describe("the editor", () => {
  test("opens clean; Save waits for a change", async () => {
    const { blocks } = await open();
    await blocks.row("style").click();
    expect(await blocks.title().textContent()).toBe("style");
    expect(await blocks.name().inputValue()).toBe("style");
    expect(await blocks.save().isDisabled()).toBe(true);
    expect(await blocks.unsaved().count()).toBe(0);
    expect(await blocks.row("style").getAttribute("aria-pressed")).toBe("true");
    expect(await blocks.editor.getByRole("group", { name: "How style is chosen" }).getByRole("button", { name: "One" }).getAttribute("aria-pressed")).toBe("true");
  });

  test.each([
    { name: "a new name", key: "voice", hint: "Saving renames {{style}} to {{voice}} in 2 prompts." },
    { name: "only the letter case", key: "Style", hint: null },
    { name: "a blank name", key: "  ", hint: null },
  ])("the rename hint for $name", async ({ key, hint }) => {
    const { blocks } = await open({ library: blocksLibrary({ sharedBlocks: [UNUSED, USED_TWICE] }) });
    await blocks.row("style").click();
    await blocks.name().fill(key);
    if (hint === null) expect(await blocks.hint().count()).toBe(0);
    else await expect.poll(() => blocks.hint().textContent()).toBe(hint);
  });

  test("typing drops braces and line breaks; Save sends the trimmed key and reopens the saved block", async () => {
    const { blocks, bridge, shell } = await open();
    await blocks.row("style").click();
    await blocks.name().fill(" {v}oice ");
    expect(await blocks.name().inputValue()).toBe(" voice ");
    await expect.poll(() => blocks.unsaved().textContent()).toBe("Unsaved changes");
    expect(await blocks.hint().textContent()).toBe("Saving renames {{style}} to {{voice}} in 1 prompt.");
    const saved = { ...STYLE, key: "voice" };
    await bridge.answerOnce(
      "change_library",
      answer(blocksLibrary({ sharedBlocks: [UNUSED, saved], prompts: [blogPost({ text: "Write about {{topic}} in a {{tone}} voice. {{sign}} {{voice}}" })] })),
    );
    await blocks.save().click();
    // the draft came from the snapshot and still carries its users, which the store ignores; the block as
    // opened goes along, so the store refuses the save if another writer changed the block since
    const opened = { id: STYLE.id, key: STYLE.key, mode: STYLE.mode, shared: STYLE.shared, options: STYLE.options };
    await expect.poll(() => changes(bridge)).toEqual([
      { type: "saveSharedBlock", block: { ...STYLE, key: "voice" }, expectedBlock: opened },
    ]);
    await expect.poll(() => blocks.title().textContent()).toBe("voice");
    expect(await blocks.unsaved().count()).toBe(0);
    expect(await blocks.save().isDisabled()).toBe(true);
    expect(await shell.toast.root.textContent()).toBe("Block saved");
  });

  test("a new block saves under its trimmed name", async () => {
    const { blocks, bridge } = await open();
    await blocks.newButton().click();
    expect(await blocks.title().textContent()).toBe("New block");
    expect(await blocks.deleteButton().count()).toBe(0);
    expect(await blocks.name().evaluate((input) => input === document.activeElement)).toBe(true);
    expect(await blocks.users().locator(".side-hint").textContent()).toBe("No prompt uses it yet. Write {{name}} in a prompt, or use Insert block in its editor.");
    await blocks.name().fill("  tone  ");
    expect(await blocks.newButton().isDisabled()).toBe(true);
    expect(await blocks.rows().first().isDisabled()).toBe(true);
    const tone: LibraryBlock = { id: 70, key: "tone", mode: "one", shared: true, options: [], usedBy: [] };
    await bridge.answerOnce("change_library", answer(blocksLibrary({ sharedBlocks: [UNUSED, STYLE, tone] })));
    await blocks.save().click();
    await expect.poll(() => changes(bridge)).toEqual([
      { type: "saveSharedBlock", block: { id: null, key: "tone", mode: "one", shared: true, options: [] } },
    ]);
    await expect.poll(() => blocks.title().textContent()).toBe("tone");
    expect(await blocks.deleteButton().count()).toBe(1);
  });

  test("a refused save keeps the draft and shows the store's text", async () => {
    const { blocks, shell } = await open({ answers: { change_library: { error: "A shared block already has that name." } } });
    await blocks.row("style").click();
    await blocks.name().fill("greeting");
    await blocks.save().click();
    await expect.poll(() => shell.banner.text().textContent()).toBe("Changes were not saved: A shared block already has that name.");
    expect(await blocks.name().inputValue()).toBe("greeting");
    expect(await blocks.unsaved().count()).toBe(1);
  });

  test("Cancel closes a clean editor at once and asks before dropping changes", async () => {
    const { blocks, manage } = await open();
    await blocks.row("style").click();
    await blocks.cancel().click();
    await expect.poll(() => blocks.empty().count()).toBe(1);
    await blocks.row("style").click();
    await blocks.name().fill("mood");
    await blocks.cancel().click();
    const dialog = manage.confirmDialog();
    await expect.poll(() => dialog.locator("#dialog-title").textContent()).toBe("Discard block changes?");
    expect(await dialog.locator("p").first().textContent()).toBe("The unsaved changes to this shared block will be lost.");
  });
});

describe("deleting", () => {
  test("a used block cannot be deleted", async () => {
    const { blocks } = await open();
    await blocks.row("style").click();
    expect(await blocks.deleteButton().isDisabled()).toBe(true);
    expect(await blocks.deleteButton().getAttribute("title")).toBe("Remove its marker from every prompt that uses it first");
  });

  test("an unused block is deleted after the confirmation, which closes the editor", async () => {
    const { blocks, bridge, manage } = await open();
    await blocks.row("greeting").click();
    await blocks.deleteButton().click();
    const dialog = manage.confirmDialog();
    await expect.poll(() => dialog.locator("#dialog-title").textContent()).toBe("Delete “greeting”?");
    expect(await dialog.locator("p").first().textContent()).toBe("No prompt uses this shared block. Its options are deleted.");
    await bridge.answerOnce("change_library", answer(blocksLibrary({ sharedBlocks: [STYLE] })));
    await dialog.getByRole("button", { name: "Delete" }).click();
    await expect.poll(() => changes(bridge)).toEqual([{ type: "deleteSharedBlock", id: 60 }]);
    await expect.poll(() => blocks.empty().count()).toBe(1);
    expect(await blocks.rows().count()).toBe(1);
  });
});

describe("users", () => {
  test("a user opens its prompt on the Prompts tab", async () => {
    const { blocks, manage } = await open();
    await blocks.row("style").click();
    expect(await blocks.users().locator("h2").textContent()).toBe("Used by 1");
    const user = blocks.user("Blog post");
    expect(await user.getAttribute("title")).toBe("Open this prompt");
    await user.click();
    await expect.poll(() => manage.tab("Prompts").getAttribute("aria-selected")).toBe("true");
    await expect.poll(() => manage.editorName().inputValue()).toBe("Blog post");
    // the block stays open behind its tab
    await manage.tab("Shared blocks").click();
    expect(await blocks.title().textContent()).toBe("style");
  });

  test("users outside the list, or of a changed block, cannot be opened", async () => {
    const { blocks } = await open({ library: blocksLibrary({ sharedBlocks: [UNUSED, USED_TWICE] }) });
    await blocks.row("style").click();
    // Essay (13) is not among the snapshot's prompts: another bank or type
    expect(await blocks.user("Essay").evaluate((element) => element.tagName)).toBe("SPAN");
    expect(await blocks.user("Essay").getAttribute("title")).toBe("Outside the current bank or type filter");
    await blocks.name().fill("mood");
    await expect.poll(() => blocks.user("Blog post").evaluate((element) => element.tagName)).toBe("SPAN");
    expect(await blocks.user("Essay").getAttribute("title")).toBeNull();
  });
});
