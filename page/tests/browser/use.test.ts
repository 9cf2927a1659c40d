import { describe, expect, test } from "vitest";
import type { Snapshot } from "../../src/bridge";
import { blogPost, browseLibrary, fixedOnly, plain } from "../fixtures/browse";
import { library, preferences } from "../fixtures/library";
import { changes, usePages, type FakeConfig, type OpenOptions } from "./harness";
import { Shell } from "./pages/shell";
import { UseView } from "./pages/use";

const openPage = usePages();

async function open(config: FakeConfig = {}, options: OpenOptions = {}) {
  const opened = await openPage({ library: browseLibrary(), ...config }, options);
  const view = new UseView(opened.page);
  await view.list().or(view.root.locator(".empty-state")).first().waitFor();
  return { ...opened, view, shell: new Shell(opened.page) };
}

// The answer of the store to a change: the fixture library with the given edits.
const answer = (library: Snapshot) => ({ value: { library, promptId: null } });

describe("rows", () => {
  test("show the label, the chosen options, tags, flag and the choices toggle", async () => {
    const { view } = await open();
    expect(await view.rowTitles()).toEqual(["Blog post", "Sign-off", "Plain note"]);
    const blog = view.row("Blog post");
    expect(await blog.chosenLine().textContent()).toBe("Option 2 · Warm");
    expect(await blog.tags().allTextContents()).toEqual(["email"]);
    const toggle = blog.choicesToggle();
    // topic, tone and style offer choices; the fixed sign does not
    expect(await toggle.getAttribute("aria-label")).toBe("Show the 3 choices of Blog post");
    expect(await toggle.getAttribute("aria-expanded")).toBe("false");
    expect(await toggle.getAttribute("title")).toBe("Show the choices (2 of 3 made)");
    expect(await toggle.textContent()).toBe("2/3");
    expect(await blog.editButton().getAttribute("aria-label")).toBe("Edit Blog post");

    // a fixed block alone offers nothing to choose
    expect(await view.row("Sign-off").choicesToggle().count()).toBe(0);
    expect(await view.row("Sign-off").chosenLine().count()).toBe(0);
    const note = view.row("Plain note");
    expect(await note.root.getByRole("img", { name: "Flagged" }).count()).toBe(1);
    expect(await note.tags().allTextContents()).toEqual(["email", "review"]);
    expect(await view.footer().allTextContents()).toEqual(["3 prompts", "Click to copy · hover to preview · Date added"]);
  });

  test.each([
    { name: "one choice block, nothing chosen", chosen: [] as number[], usedBlockIds: [2], label: "Show the 1 choice of Blog post", text: "1", title: "Show the choices (0 of 1 made)" },
    { name: "two blocks, one with a choice", chosen: [111], usedBlockIds: [1, 2], label: "Show the 2 choices of Blog post", text: "1/2", title: "Show the choices (1 of 2 made)" },
  ])("the choices toggle counts blocks: $name", async ({ chosen, usedBlockIds, label, text, title }) => {
    const { view } = await open({ library: browseLibrary({ prompts: [blogPost({ chosenOptionIds: chosen, usedBlockIds })] }) });
    const toggle = view.row("Blog post").choicesToggle();
    expect(await toggle.getAttribute("aria-label")).toBe(label);
    expect(await toggle.textContent()).toBe(text);
    expect(await toggle.getAttribute("title")).toBe(title);
  });

  test("a single visible prompt is counted in the singular", async () => {
    const { view } = await open({ library: browseLibrary({ prompts: [plain()] }) });
    expect(await view.footer().first().textContent()).toBe("1 prompt");
  });
});

describe("choices", () => {
  test("the toggle stores the expanded state; the panel offers each block's options", async () => {
    const { view, bridge } = await open();
    const blog = view.row("Blog post");
    await blog.choicesToggle().click();
    await expect.poll(() => changes(bridge)).toEqual([{ type: "setPromptExpanded", id: 10, expanded: true }]);
    await expect.poll(() => blog.choicesToggle().getAttribute("aria-label")).toBe("Hide the 3 choices of Blog post");
    expect(await blog.choicesToggle().getAttribute("title")).toBe("Hide the choices (2 of 3 made)");

    const topic = blog.block("topic");
    expect(await topic.getAttribute("role")).toBe("group");
    expect(await topic.getAttribute("title")).toBe("Block {{topic}}: choose any");
    expect(await blog.block("tone").getAttribute("role")).toBe("radiogroup");
    expect(await blog.block("style").getAttribute("title")).toBe("Shared block {{style}}: choose one, or none");
    expect(await blog.panel().locator(".block-choice-key").allTextContents()).toEqual(["topic", "tone", "style"]);

    const unnamed = topic.getByRole("switch", { name: "Option 2" });
    expect(await unnamed.getAttribute("aria-checked")).toBe("true");
    expect(await unnamed.locator(".part-label").getAttribute("data-unnamed")).not.toBeNull();
    expect(await topic.getByRole("switch", { name: "Cats" }).getByRole("img", { name: "Flagged" }).count()).toBe(1);
    const warm = blog.block("tone").getByRole("radio", { name: "Warm" });
    expect(await warm.getAttribute("aria-checked")).toBe("true");
    expect(await warm.getAttribute("data-single")).not.toBeNull();

    await blog.choicesToggle().click();
    await expect.poll(() => changes(bridge)).toContainEqual({ type: "setPromptExpanded", id: 10, expanded: false });
    await expect.poll(() => blog.panel().count()).toBe(0);
  });

  test("an option click sends setChoice and the row shows the store's answer", async () => {
    const start = browseLibrary({ preferences: preferences({ expandedPromptIds: [10] }) });
    const { view, bridge } = await open({ library: start });
    const after = structuredClone(start);
    after.prompts[0] = blogPost({ chosenOptionIds: [102, 112], composed: "Write about dogs in a formal voice. Regards " });
    await bridge.answerOnce("change_library", answer(after));

    const blog = view.row("Blog post");
    await blog.block("tone").getByRole("radio", { name: "Formal" }).click();
    await expect.poll(() => changes(bridge)).toEqual([{ type: "setChoice", id: 10, optionId: 112, chosen: true }]);
    await expect.poll(() => blog.chosenLine().textContent()).toBe("Option 2 · Formal");
    expect(await blog.block("tone").getByRole("radio", { name: "Warm" }).getAttribute("aria-checked")).toBe("false");

    // clicking the chosen option takes the choice back
    await blog.block("topic").getByRole("switch", { name: "Option 2" }).click();
    await expect.poll(() => changes(bridge)).toContainEqual({ type: "setChoice", id: 10, optionId: 102, chosen: false });
  });

  test("a chosen option keeps its light text under the pointer", async () => {
    const start = browseLibrary({ preferences: preferences({ expandedPromptIds: [10] }) });
    start.prompts[0] = blogPost({ chosenOptionIds: [112], composed: "Write about  in a formal voice. Regards " });
    const { view } = await open({ library: start });
    const formal = view.row("Blog post").block("tone").getByRole("radio", { name: "Formal" });
    const colours = () => formal.evaluate((button) => ({ text: getComputedStyle(button).color, fill: getComputedStyle(button).backgroundColor }));
    const resting = await colours();
    await formal.hover();
    expect(await colours()).toEqual(resting);
    expect(resting.text).not.toBe(resting.fill);
  });

  test("show every prompt's choices opens every panel and disables the rows' toggles", async () => {
    const { view, bridge } = await open({ library: browseLibrary({ preferences: preferences({ expandedPromptIds: [] }) }) });
    const all = view.showAllChoices();
    expect(await all.getAttribute("aria-label")).toBe("Show every prompt’s choices");
    expect(await all.getAttribute("aria-pressed")).toBe("false");
    await all.click();
    await expect.poll(() => changes(bridge)).toEqual([{ type: "setShowVariations", enabled: true }]);
    await expect.poll(() => all.getAttribute("aria-pressed")).toBe("true");
    expect(await all.getAttribute("aria-label")).toBe("Hide every prompt’s choices");
    const toggle = view.row("Blog post").choicesToggle();
    expect(await toggle.isDisabled()).toBe(true);
    expect(await toggle.getAttribute("title")).toBe("Choices are shown for every prompt (use the header button to change)");
    expect(await view.row("Blog post").panel().count()).toBe(1);
  });

  test("the show-all button appears when any prompt uses a block, a fixed one included", async () => {
    const { view, context } = await open({ library: browseLibrary({ prompts: [fixedOnly(), plain()] }) });
    expect(await view.showAllChoices().count()).toBe(1);
    await context.close();
    const second = await open({ library: browseLibrary({ prompts: [plain()] }) });
    expect(await second.view.showAllChoices().count()).toBe(0);
  });
});

describe("copying", () => {
  test("writes the composed text, shows the toast, then records the copy", async () => {
    const { view, bridge, shell } = await open();
    await view.row("Blog post").copyButton().click();
    await expect.poll(() => bridge.clipboard()).toBe("Write about dogs in a warm voice. Regards ");
    await expect.poll(() => changes(bridge)).toEqual([{ type: "recordCopy", id: 10 }]);
    const commands = (await bridge.calls()).map((call) => call.cmd).filter((cmd) => cmd === "clipboard.write_text" || cmd === "change_library");
    expect(commands).toEqual(["clipboard.write_text", "change_library"]);
    await expect.poll(() => shell.toast.root.textContent()).toBe("Copied to clipboard");
  });

  test("a clipboard failure records nothing", async () => {
    const { view, bridge, shell } = await open({ answers: { "clipboard.write_text": { error: "no clipboard" } } });
    await view.row("Plain note").copyButton().click();
    await expect.poll(() => shell.banner.text().textContent()).toBe("Could not copy: no clipboard");
    expect(await changes(bridge)).toEqual([]);
    expect(await shell.toast.root.count()).toBe(0);
  });

  test("a refused record keeps the copied text and says so", async () => {
    const { view, bridge, shell } = await open({ answers: { change_library: { error: "This item no longer exists. Reload the library." } } });
    await view.row("Plain note").copyButton().click();
    await expect.poll(() => shell.banner.text().textContent()).toBe(
      "Copied, but recent-copy order could not be saved: This item no longer exists. Reload the library.",
    );
    expect(await bridge.clipboard()).toBe("Just text");
    expect(await shell.toast.root.textContent()).toBe("Copied to clipboard");
  });

  test("while a copy is recorded, other clicks are dropped and the toolbar is busy", async () => {
    const { view, bridge } = await open({ hold: ["change_library"] });
    await view.row("Blog post").copyButton().click();
    await expect.poll(() => bridge.pendingCount("change_library")).toBe(1);
    expect(await view.bankSelector().isDisabled()).toBe(true);
    expect(await view.newButton().isDisabled()).toBe(true);
    expect(await view.typeChip("Code").isDisabled()).toBe(true);
    await view.row("Plain note").copyButton().click();
    await view.row("Blog post").choicesToggle().click();
    expect(await bridge.callsOf("clipboard.write_text")).toHaveLength(1);
    expect(await bridge.pendingCount("change_library")).toBe(1);
    await bridge.release("change_library");
    await expect.poll(() => view.bankSelector().isDisabled()).toBe(false);
  });

  test("the preview shows the composed text after 800 ms of hovering, and a press hides it", async () => {
    const { view, page } = await open({}, { clock: true });
    // Time stands still from here, so a slow machine cannot run the timer out early.
    await page.clock.pauseAt(Date.now() + 60_000);
    const copy = view.row("Blog post").copyButton();
    await copy.hover();
    await page.clock.runFor(790);
    expect(await view.tooltip().count()).toBe(0);
    await page.clock.runFor(20);
    await expect.poll(() => view.tooltip().textContent()).toBe("CopiesWrite about dogs in a warm voice. Regards ");
    expect(await copy.getAttribute("aria-describedby")).toBe(await view.tooltip().getAttribute("id"));
    await page.mouse.move(400, 790);
    await expect.poll(() => view.tooltip().count()).toBe(0);
  });
});

describe("search", () => {
  test.each([
    { query: "blog", titles: ["Blog post"], why: "name" },
    { query: "WARM VOICE", titles: ["Blog post"], why: "composed text, any case" },
    { query: "birdsong", titles: ["Blog post"], why: "an unchosen option of an own block" },
    { query: "take your time", titles: [], why: "an unchosen option of a shared block" },
    { query: "review", titles: ["Plain note"], why: "a tag name" },
    { query: "   ", titles: ["Blog post", "Sign-off", "Plain note"], why: "blank text filters nothing" },
  ])("finds $titles for $query ($why)", async ({ query, titles }) => {
    const { view } = await open();
    await view.search().fill(query);
    await expect.poll(() => view.rowTitles()).toEqual(titles);
  });

  test("the clear button empties the box and gives it the focus", async () => {
    const { view } = await open();
    await view.search().fill("nothing like this");
    await expect.poll(() => view.emptyState().getByRole("heading").textContent()).toBe("No prompts match");
    expect(await view.footer().first().textContent()).toBe("0 prompts");
    await view.clearSearch().click();
    expect(await view.search().inputValue()).toBe("");
    expect(await view.search().evaluate((input) => input === document.activeElement)).toBe(true);
    expect(await view.rowTitles()).toHaveLength(3);
  });
});

describe("filters", () => {
  test("the bank selector lists the store's counts and sends selectBank", async () => {
    const { view, bridge, page } = await open();
    await view.bankSelector().click();
    const list = page.getByRole("listbox", { name: "Bank filter" });
    expect(await list.locator(".select-option-label").allTextContents()).toEqual(["All banks", "Personal", "Work"]);
    expect(await list.locator(".select-option-meta").allTextContents()).toEqual(["3", "2", "1"]);
    await view.bankOption("Work").click();
    await view.bankSelector().click();
    await view.bankOption("All banks").click();
    await expect.poll(() => changes(bridge)).toEqual([
      { type: "selectBank", id: 2 },
      { type: "selectBank", id: null },
    ]);
  });

  test("type chips add and remove types; Clear empties the filter", async () => {
    const { view, bridge } = await open();
    const code = view.typeChip("Code");
    expect(await code.getAttribute("title")).toBe("Show only Code prompts (select several to combine)");
    expect(await view.typeChips().getByRole("button", { name: "Clear" }).count()).toBe(0);
    await code.click();
    await expect.poll(() => code.getAttribute("aria-pressed")).toBe("true");
    await view.typeChip("General").click();
    await expect.poll(() => view.typeChip("General").getAttribute("aria-pressed")).toBe("true");
    await view.typeChip("Code").click();
    await expect.poll(() => code.getAttribute("aria-pressed")).toBe("false");
    await view.typeChips().getByRole("button", { name: "Clear" }).click();
    await expect.poll(() => changes(bridge)).toEqual([
      { type: "selectPromptTypes", promptTypeIds: [2] },
      { type: "selectPromptTypes", promptTypeIds: [2, 1] },
      { type: "selectPromptTypes", promptTypeIds: [1] },
      { type: "selectPromptTypes", promptTypeIds: [] },
    ]);
  });

  test("a refused change shows the store's text and keeps the library", async () => {
    const { view, shell } = await open({ answers: { change_library: { error: "Choose up to 10 prompt types." } } });
    await view.typeChip("Code").click();
    await expect.poll(() => shell.banner.text().textContent()).toBe("Changes were not saved: Choose up to 10 prompt types.");
    expect(await view.typeChip("Code").getAttribute("aria-pressed")).toBe("false");
    expect(await view.rowTitles()).toHaveLength(3);
  });
});

describe("groups", () => {
  test("group by type in the types' order, untyped last, and collapse a group", async () => {
    const start = browseLibrary({ preferences: preferences({ groupBy: "type" }) });
    const { view, bridge } = await open({ library: start });
    expect(await view.groups().locator(".prompt-group-name").allTextContents()).toEqual(["General", "Code", "No type"]);
    expect(await view.groups().locator(".prompt-group-count").allTextContents()).toEqual(["1", "1", "1"]);
    const general = view.groupToggle("General");
    expect(await general.getAttribute("aria-expanded")).toBe("true");
    await general.click();
    await expect.poll(() => changes(bridge)).toEqual([{ type: "setGroupCollapsed", key: "type:1", collapsed: true }]);
    await expect.poll(() => view.groups().first().getAttribute("data-collapsed")).toBe("true");
    expect(await general.getAttribute("aria-expanded")).toBe("false");
    expect(await view.rowTitles()).toEqual(["Sign-off", "Plain note"]);
    expect(await view.arrange().getAttribute("aria-label")).toBe("Arrange prompts: Type · Date added");
    expect(await view.arrange().getAttribute("data-active")).toBe("true");
  });

  test("the Arrange button opens the arrange dialog's state and reads the summary", async () => {
    const { view } = await open();
    expect(await view.arrange().getAttribute("aria-label")).toBe("Arrange prompts: No groups · Date added");
    expect(await view.arrange().getAttribute("data-active")).toBeNull();
  });
});

describe("empty states", () => {
  test.each([
    {
      name: "no bank",
      library: library({ banks: [], prompts: [], promptTypes: [] }),
      query: "",
      texts: ["A place for your prompts", "Create a bank to start your local library.", "Create a bank"],
      newLabel: "New bank",
    },
    {
      name: "a type selected",
      library: library({ prompts: [], preferences: { promptTypeIds: [1] } }),
      query: "",
      texts: ["No prompts match", "Try another word, or clear the bank and type filters.", "Create a prompt"],
      newLabel: "New prompt",
    },
    {
      name: "spaces in the search box",
      library: library({ prompts: [] }),
      query: "  ",
      texts: ["No prompts match", "Try another word, or clear the bank and type filters.", "Create a prompt"],
      newLabel: "New prompt",
    },
    {
      name: "an empty bank",
      library: library({ prompts: [] }),
      query: "",
      texts: ["A little space for a good prompt", "Add a prompt, or change the bank, type, or search.", "Create a prompt"],
      newLabel: "New prompt",
    },
  ])("$name", async ({ library: start, query, texts, newLabel }) => {
    const { view } = await open({ library: start });
    if (query) await view.search().fill(query);
    const empty = view.emptyState();
    await expect.poll(async () => [await empty.locator("h2").textContent(), await empty.locator("p").textContent(), await empty.getByRole("button").textContent()]).toEqual(texts);
    expect(await view.newButton().getAttribute("aria-label")).toBe(newLabel);
    expect(await view.footer().first().textContent()).toBe("0 prompts");
  });
});

