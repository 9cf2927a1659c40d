import { describe, expect, test } from "vitest";
import type { Change, Snapshot } from "../../src/bridge";
import { EMAIL_TEXT, editorLibrary, ownBlock, sharedBlock } from "../fixtures/editor";
import { prompt } from "../fixtures/library";
import { usePages, type FakeConfig, type OpenOptions, type OpenedPage } from "./harness";
import { Dialog } from "./pages/dialogs";
import { PromptEditorPage } from "./pages/editor";
import { Shell } from "./pages/shell";

const openPage = usePages();

const WIDE = { width: 1000, height: 800 };

async function open(config: FakeConfig = {}, options: OpenOptions = {}) {
  const opened = await openPage({ library: editorLibrary(), ...config }, { viewport: WIDE, ...options });
  // A control that is not there fails within seconds, naming its locator.
  opened.page.setDefaultTimeout(5000);
  return { ...opened, editor: new PromptEditorPage(opened.page), shell: new Shell(opened.page), dialog: new Dialog(opened.page) };
}

// A new prompt has no stored version for the store to check against.
const NEW_SAVE_KEYS = ["bankId", "blocks", "flagged", "id", "name", "promptTypeId", "tagNames", "text", "type"];
const SAVE_KEYS = [...NEW_SAVE_KEYS, "expectedPrompt"].sort();

// The stored prompt as the editor opened it, as the store compares it.
function opened(library: Snapshot, id: number, tagNames: string[]) {
  const stored = library.prompts.find((each) => each.id === id)!;
  const { createdAt, updatedAt, bankId, promptTypeId, flagged, name, text, blocks } = stored;
  return { id, createdAt, updatedAt, bankId, promptTypeId, flagged, name, text, tagNames, blocks };
}

async function changesOf(bridge: OpenedPage["bridge"], type: string): Promise<Change[]> {
  return (await bridge.callsOf("change_library")).map((args) => args.change as Change).filter((change) => change.type === type);
}

// The store's answer to a save: the library with the saved prompt in it.
function savedAnswer(library: Snapshot, saved: ReturnType<typeof prompt>, tags = library.tags) {
  return { value: { library: { ...library, tags, prompts: [saved, ...library.prompts.filter((each) => each.id !== saved.id)] }, promptId: saved.id } };
}

describe("opening", () => {
  test("shows the saved prompt with its crumb, fields, tags and blocks in marker order", async () => {
    const { editor } = await open();
    await editor.openPrompt("Email");
    expect(await editor.crumbBank().textContent()).toBe("Personal");
    expect(await editor.title().textContent()).toBe("Email");
    expect(await editor.copyCount().textContent()).toBe("3 copies");
    expect(await editor.name().inputValue()).toBe("Email");
    expect(await editor.name().evaluate((input) => input === document.activeElement)).toBe(true);
    expect(await editor.text().inputValue()).toBe(EMAIL_TEXT);
    expect(await editor.chips()).toEqual(["email"]);
    expect(await editor.blockKeys()).toEqual(["tone", "Topic", "signature"]);
    expect(await editor.tab("Blocks").textContent()).toBe("Blocks3");
    expect(await editor.unsavedChip().count()).toBe(0);
    // A block with options starts folded with its summary; the new one for Topic starts open.
    expect(await editor.block("tone").summary().textContent()).toBe("Formal · Option 2 · Warm");
    expect(await editor.block("Topic").toggle().getAttribute("aria-expanded")).toBe("true");
    expect(await editor.block("signature").root.locator(".block-shared-icon").getAttribute("aria-label")).toBe("Shared");
  });

  test("a new prompt while all banks are shown has no bank until one is chosen, and the focus is in the text", async () => {
    const { editor } = await open({ library: editorLibrary({ preferences: { viewMode: "manage", promptTypeIds: [2] } }) });
    await editor.openNew();
    expect(await editor.crumbBank().textContent()).toBe("No bank");
    expect(await editor.title().textContent()).toBe("New prompt");
    expect(await editor.bankMenu().textContent()).toBe("Choose a bank");
    expect(await editor.typeMenu().textContent()).toBe("Code");
    expect(await editor.text().evaluate((area) => area === document.activeElement)).toBe(true);
    expect(await editor.sideEmpty().textContent()).toContain("{{name}}");
    expect(await editor.delete().count()).toBe(0);
    await editor.text().fill("Hello");
    expect(await editor.save().isDisabled()).toBe(true);
    await editor.chooseFrom("Bank", "Work");
    expect(await editor.crumbBank().textContent()).toBe("Work");
    await expect.poll(() => editor.save().isEnabled()).toBe(true);
  });
});

describe("markers", () => {
  // Each row: the text, the highlighted markers, the blocks listed.
  const rows = [
    { text: "a {{ Topic }} b", marks: ["{{ Topic }}"], blocks: ["Topic"] },
    { text: "{{a}} and {{A}}", marks: ["{{a}}", "{{A}}"], blocks: ["a"] },
    { text: `{{${"x".repeat(41)}}}`, marks: [], blocks: [] },
    { text: `{{${"x".repeat(40)}}}`, marks: [`{{${"x".repeat(40)}}}`], blocks: ["x".repeat(40)] },
    { text: "{{{a}}}", marks: ["{{a}}"], blocks: [] },
    { text: "{{}} {{ }} {{a\nb}}", marks: [], blocks: [] },
    { text: "{{ <b>x</b> }}", marks: ["{{ <b>x</b> }}"], blocks: ["<b>x</b>"] },
  ];

  test("highlights exactly the markers the store reads as keys, and lists one block per key", async () => {
    const { editor } = await open();
    await editor.openNew();
    for (const row of rows) {
      await editor.text().fill(row.text);
      expect(await editor.marks().allTextContents(), row.text).toEqual(row.marks);
      await expect.poll(() => editor.blockKeys(), { message: row.text }).toEqual(row.blocks);
    }
    // The layer is text nodes only: markup typed into the text stays text.
    expect(await editor.root.locator(".template-backdrop b").count()).toBe(0);
  });

  test("the layer keeps the text area's box and scroll, and a final line break's height", async () => {
    const { editor } = await open();
    await editor.openNew();
    await editor.text().fill(`${"line\n".repeat(80)}{{end}}\n`);
    const layer = editor.root.locator(".template-backdrop");
    await editor.text().evaluate((area) => (area.scrollTop = area.scrollHeight));
    await editor.text().dispatchEvent("scroll");
    const [areaBox, layerBox] = await Promise.all([editor.text().boundingBox(), layer.boundingBox()]);
    expect(layerBox).toEqual(areaBox);
    const [areaTop, layerTop] = await Promise.all([editor.text().evaluate((element) => element.scrollTop), layer.evaluate((element) => element.scrollTop)]);
    expect(areaTop).toBeGreaterThan(0);
    expect(layerTop).toBe(areaTop);
    expect(await layer.evaluate((element) => element.lastChild?.textContent)).toBe("\u200b");
  });

  test("a block whose marker leaves the text comes back with its options when the marker is typed again", async () => {
    const { editor } = await open();
    await editor.openPrompt("Email");
    await editor.text().fill("Write about {{ Topic }}.");
    await expect.poll(() => editor.blockKeys()).toEqual(["Topic"]);
    await editor.text().fill("Write {{TONE}} about {{ Topic }}.");
    await expect.poll(() => editor.blockKeys()).toEqual(["tone", "Topic"]);
    expect(await editor.block("tone").summary().textContent()).toBe("Formal · Option 2 · Warm");
  });
});

describe("Insert block", () => {
  test("New block invents the first name no marker or shared block has", async () => {
    const { editor, bridge } = await open();
    await editor.openNew();
    const insertAtEnd = async (text: string) => {
      await editor.text().fill(text);
      await editor.text().evaluate((area: HTMLTextAreaElement) => area.setSelectionRange(area.value.length, area.value.length));
      await editor.insertBlock("New block");
      return editor.text().inputValue();
    };
    expect(await insertAtEnd("x")).toBe("x{{block}}");
    expect(await insertAtEnd("{{block}} {{block2}}")).toBe("{{block}} {{block2}}{{block3}}");
    // A shared block named Block arrives with an outside change; the draft stays as it was.
    await bridge.setLibrary(editorLibrary({ sharedBlocks: [sharedBlock(80, "Block", "t")] }));
    await bridge.emit("library-changed");
    await expect.poll(() => editor.blockKeys()).toEqual(["Block", "block2", "block3"]);
    expect(await insertAtEnd("{{block2}}")).toBe("{{block2}}{{block3}}");
  });

  test("a former block of the invented name returns with its options", async () => {
    const { editor } = await open({
      library: editorLibrary({ prompts: [prompt(10, { name: "Email", text: "Hi {{block}}", blocks: [ownBlock(5, "block", [["A", "a"]])] })] }),
    });
    await editor.openPrompt("Email");
    await editor.text().fill("Hi ");
    await editor.insertBlock("New block");
    expect(await editor.text().inputValue()).toBe("Hi {{block}}");
    expect(await editor.block("block").summary().textContent()).toBe("A");
  });

  test("replaces the selection, puts the caret after the marker and focuses the text", async () => {
    const { editor } = await open();
    await editor.openPrompt("Email");
    await editor.text().fill("Dear NAME, hello");
    await editor.text().evaluate((area: HTMLTextAreaElement) => area.setSelectionRange(5, 9));
    await editor.insertBlock("signature");
    expect(await editor.text().inputValue()).toBe("Dear {{signature}}, hello");
    await expect.poll(() => editor.text().evaluate((area: HTMLTextAreaElement) => [area === document.activeElement, area.selectionStart, area.selectionEnd])).toEqual([true, 18, 18]);
  });
});

describe("tags", () => {
  const tags = ["work", "wool", "awol", "bwo", "two", "wo1", "wo2", "wo3", "wo4", "wo5"].map((name, index) => ({ id: index + 1, name, promptCount: 1 }));

  test("suggests tags starting with the query first, at most eight, then the create entry", async () => {
    const { editor } = await open({ library: editorLibrary({ tags }) });
    await editor.openNew();
    await editor.tagField().fill("wo");
    expect(await editor.tagField().getAttribute("aria-expanded")).toBe("true");
    expect(await editor.tagSuggestions().allTextContents()).toEqual(["work", "wool", "wo1", "wo2", "wo3", "wo4", "wo5", "awol", "Create “wo”"]);
    expect(await editor.tagSuggestions().first().getAttribute("aria-selected")).toBe("true");
  });

  test("keys: arrows wrap, Enter and comma add, Backspace removes, Escape closes, leaving adds the typed text", async () => {
    const { editor, bridge } = await open({ library: editorLibrary({ tags }) });
    await editor.openNew();
    const field = editor.tagField();
    await field.fill("wo");
    await field.press("ArrowUp");
    expect(await editor.tagSuggestions().last().getAttribute("aria-selected")).toBe("true");
    await field.press("ArrowDown");
    await field.press("ArrowDown");
    expect(await editor.tagSuggestions().nth(1).getAttribute("aria-selected")).toBe("true");
    await field.press("Enter");
    expect(await editor.chips()).toEqual(["wool"]);
    await field.fill("WORK");
    await field.press(",");
    expect(await editor.chips()).toEqual(["wool", "work"]);
    // Enter with nothing typed neither adds nor submits the form.
    await field.press("Enter");
    expect(await bridge.callsOf("change_library")).toEqual([]);
    await field.press("Backspace");
    expect(await editor.chips()).toEqual(["wool"]);
    await field.fill("fresh");
    await field.press("Escape");
    expect(await field.getAttribute("aria-expanded")).toBe("false");
    expect(await editor.tagSuggestions().count()).toBe(0);
    await editor.name().click();
    expect(await editor.chips()).toEqual(["wool", "fresh"]);
    await editor.removeTag("wool").click();
    expect(await editor.chips()).toEqual(["fresh"]);
  });

  test("a mouse press on an entry adds it and keeps the focus in the field", async () => {
    const { editor } = await open({ library: editorLibrary({ tags }) });
    await editor.openNew();
    await editor.tagField().fill("tw");
    await editor.tagSuggestions().filter({ hasText: "two" }).click();
    expect(await editor.chips()).toEqual(["two"]);
    expect(await editor.tagField().evaluate((input) => input === document.activeElement)).toBe(true);
  });
});

describe("unsaved changes", () => {
  test("the chip appears with an edit and goes when the edit is taken back, field by field", async () => {
    const { editor } = await open();
    await editor.openPrompt("Email");
    const dirty = async () => (await editor.unsavedChip().count()) === 1;
    const edits: [string, () => Promise<void>, () => Promise<void>][] = [
      ["name", () => editor.name().fill("Email 2"), () => editor.name().fill("Email")],
      ["text", () => editor.text().fill(`${EMAIL_TEXT}!`), () => editor.text().fill(EMAIL_TEXT)],
      ["flag", () => editor.flag().click(), () => editor.flag().click()],
      ["type", () => editor.chooseFrom("Prompt type", "Code"), () => editor.chooseFrom("Prompt type", "No type")],
      ["bank", () => editor.chooseFrom("Bank", "Work"), () => editor.chooseFrom("Bank", "Personal")],
      ["tags", () => editor.removeTag("email").click(), async () => {
        await editor.tagField().fill("email");
        await editor.tagField().press("Enter");
      }],
    ];
    for (const [field, change, undo] of edits) {
      await change();
      await expect.poll(dirty, { message: field }).toBe(true);
      expect(await editor.unsavedChip().textContent()).toBe("Unsaved changes");
      await undo();
      await expect.poll(dirty, { message: `${field} taken back` }).toBe(false);
    }
  });

  test("editing a block keeps its place, so taking the edit back clears the chip", async () => {
    const { editor } = await open({
      library: editorLibrary({
        prompts: [
          prompt(10, {
            name: "Email",
            text: "{{tone}} {{length}}",
            blocks: [ownBlock(5, "tone", [["Formal", "formally"]]), ownBlock(6, "length", [["Short", "briefly"]])],
          }),
        ],
      }),
    });
    await editor.openPrompt("Email");
    const tone = editor.block("tone");
    await tone.open();
    await tone.optionText(1).fill("formally!");
    expect(await editor.unsavedChip().count()).toBe(1);
    await tone.optionText(1).fill("formally");
    expect(await editor.unsavedChip().count()).toBe(0);
    // The chosen mode again changes nothing; another mode and back is taken back too.
    await tone.mode("One").click();
    expect(await editor.unsavedChip().count()).toBe(0);
    await tone.mode("Any").click();
    expect(await editor.unsavedChip().count()).toBe(1);
    await tone.mode("One").click();
    expect(await editor.unsavedChip().count()).toBe(0);
    // Renaming there and back restores text and blocks.
    await tone.keyInput().fill("voice");
    await tone.keyInput().press("Enter");
    expect(await editor.text().inputValue()).toBe("{{voice}} {{length}}");
    expect(await editor.blockKeys()).toEqual(["voice", "length"]);
    const voice = editor.block("voice");
    await voice.keyInput().fill("tone");
    await voice.keyInput().press("Enter");
    expect(await editor.text().inputValue()).toBe("{{tone}} {{length}}");
    expect(await editor.unsavedChip().count()).toBe(0);
  });
});

describe("saving", () => {
  test("an edited prompt sends exactly the savePrompt keys, its own and edited blocks, and reopens clean", async () => {
    const { editor, bridge, shell } = await open();
    const library = editorLibrary();
    await editor.openPrompt("Email");
    await editor.name().fill("  Email v2 ");
    await editor.flag().click();
    await editor.chooseFrom("Prompt type", "Code");
    await editor.tagField().fill("urgent");
    await editor.tagField().press("Enter");
    await editor.block("tone").open();
    await editor.block("tone").optionText(2).fill("casually!");
    await editor.block("Topic").addOption().click();
    await editor.block("Topic").optionText(1).fill("the plan");
    const saved = prompt(10, { name: "Email v2", text: EMAIL_TEXT, flagged: true, promptTypeId: 2, tagIds: [1, 9], copyCount: 3 });
    await bridge.answerOnce("change_library", savedAnswer(library, saved, [...library.tags, { id: 9, name: "urgent", promptCount: 1 }]));
    await editor.save().click();

    const [change] = await changesOf(bridge, "savePrompt");
    expect(Object.keys(change).sort()).toEqual(SAVE_KEYS);
    expect(change).toEqual({
      type: "savePrompt",
      id: 10,
      bankId: 1,
      promptTypeId: 2,
      flagged: true,
      name: "  Email v2 ",
      text: EMAIL_TEXT,
      blocks: [
        {
          id: 5,
          key: "tone",
          mode: "one",
          shared: false,
          options: [
            { id: 50, name: "Formal", text: "formally", flagged: false },
            { id: 51, name: "", text: "casually!", flagged: false },
            { id: 52, name: "Warm", text: "warmly", flagged: false },
          ],
        },
        { id: null, key: "Topic", mode: "one", shared: false, options: [{ id: null, name: "", text: "the plan", flagged: false }] },
      ],
      tagNames: ["email", "urgent"],
      // the prompt as the editor opened it: the store refuses the save if another writer stored another since
      expectedPrompt: opened(library, 10, ["email"]),
    });
    expect((change as Extract<Change, { type: "savePrompt" }>).expectedPrompt).toMatchObject({ name: "Email", updatedAt: "2026-01-01T10:00:00.000Z" });
    await expect.poll(() => shell.toast.root.textContent()).toBe("Prompt saved");
    expect(await editor.name().inputValue()).toBe("Email v2");
    expect(await editor.chips()).toEqual(["email", "urgent"]);
    expect(await editor.unsavedChip().count()).toBe(0);
  });

  test("a new prompt sends a null id and its new blocks; a shared block edited here goes along", async () => {
    const { editor, bridge } = await open({ library: editorLibrary({ preferences: { viewMode: "manage", bankId: 2 } }) });
    await editor.openNew();
    expect(await editor.crumbBank().textContent()).toBe("Work");
    await editor.text().fill("Hi {{who}}\n{{signature}}");
    await editor.block("signature").open();
    await editor.block("signature").blockText().fill("Cheers");
    await editor.save().click();
    const [change] = await changesOf(bridge, "savePrompt");
    expect(Object.keys(change).sort()).toEqual([...NEW_SAVE_KEYS, "expectedSharedBlocks"].sort());
    expect(change).toMatchObject({ id: null, bankId: 2, promptTypeId: null, flagged: false, name: "", text: "Hi {{who}}\n{{signature}}", tagNames: [] });
    // The shared block as it was stored when the draft took it: the store refuses the save if another
    // writer changed it since.
    expect((change as Extract<Change, { type: "savePrompt" }>).expectedSharedBlocks).toEqual([
      { id: 7, key: "signature", mode: "fixed", shared: true, options: [{ id: 70, name: "", text: "Best, Ann", flagged: false }] },
    ]);
    expect((change as Extract<Change, { type: "savePrompt" }>).blocks).toEqual([
      { id: null, key: "who", mode: "one", shared: false, options: [] },
      { id: 7, key: "signature", mode: "fixed", shared: true, options: [{ id: 70, name: "", text: "Cheers", flagged: false }], usedBy: [{ promptId: 10, label: "Email" }] },
    ]);
  });

  // The store has the prompt once the core answers; here the answer is a patch the page cannot apply
  // and the whole library cannot be loaded for a while. A second Save would store the prompt twice.
  test("a new prompt whose answer cannot be read is still saved once: the editor closes and the prompt comes with the next load", async () => {
    const library = editorLibrary({ preferences: { viewMode: "manage", bankId: 2 } });
    const { editor, bridge, shell } = await open({ library });
    await editor.openNew();
    await editor.name().fill("Fresh");
    await editor.text().fill("Hello there");
    await bridge.setLibrary({ ...library, prompts: [prompt(11, { name: "Fresh", text: "Hello there", bankId: 2 }), ...library.prompts] });
    const misfit = { version: 50, base: 49, patch: {}, promptId: 11 };
    await bridge.answerOnce("change_library", { raw: true, value: JSON.stringify(misfit) });
    for (let failure = 0; failure < 4; failure += 1) await bridge.answerOnce("load_library", { error: "database is locked" });
    await editor.save().click();

    await expect.poll(() => shell.toast.root.textContent()).toBe("Prompt saved");
    expect(await editor.root.count()).toBe(0);
    expect(await shell.banner.root.count()).toBe(0);
    // The bridge's tries and the page's reloads after it, the last of which brings the prompt.
    await expect.poll(() => shell.page.locator("button.management-prompt-row", { hasText: "Fresh" }).count(), { timeout: 5000 }).toBe(1);
    expect(await bridge.callsOf("load_library")).toHaveLength(6);
    expect(await shell.banner.root.count()).toBe(0);
    expect(await changesOf(bridge, "savePrompt")).toHaveLength(1);
  });

  const gates = [
    { name: "text of spaces", edit: (editor: PromptEditorPage) => editor.text().fill("   \n ") },
    {
      name: "blank option text",
      edit: async (editor: PromptEditorPage) => {
        await editor.block("Topic").addOption().click();
      },
    },
    {
      name: "fixed block without text",
      edit: async (editor: PromptEditorPage) => {
        await editor.block("Topic").mode("Fixed").click();
      },
    },
  ];

  test("Save stays disabled for a blank text, a blank option or an empty fixed block", async () => {
    const { editor, bridge } = await open();
    await editor.openPrompt("Email");
    for (const gate of gates) {
      await gate.edit(editor);
      await expect.poll(() => editor.save().isDisabled(), { message: gate.name }).toBe(true);
      // Enter in the name field does not save either.
      await editor.name().press("Enter");
      await editor.cancel().click();
      await new Dialog(editor.page).button("Discard changes").click();
      await editor.openPrompt("Email");
      expect(await editor.save().isEnabled()).toBe(true);
    }
    expect(await bridge.callsOf("change_library")).toEqual([]);
  });

  test("a refused save shows the store's text and keeps the draft and its chip", async () => {
    const { editor, bridge, shell } = await open();
    await editor.openPrompt("Email");
    await editor.name().fill("Other");
    await bridge.answerOnce("change_library", { error: "Two blocks have the same name." });
    await editor.name().press("Enter");
    await expect.poll(() => shell.banner.text().textContent()).toBe("Changes were not saved: Two blocks have the same name.");
    expect(await editor.name().inputValue()).toBe("Other");
    expect(await editor.unsavedChip().count()).toBe(1);
    expect(await editor.save().textContent()).toBe("Save");
  });

  test("the form is disabled and Save reads Saving… while the change runs", async () => {
    const { editor, bridge } = await open();
    await editor.openPrompt("Email");
    await bridge.hold("change_library");
    await editor.save().click();
    await expect.poll(() => editor.save().textContent()).toBe("Saving…");
    expect(await editor.root.locator("fieldset.editor-fields").evaluate((fields: HTMLFieldSetElement) => fields.disabled)).toBe(true);
    expect(await editor.cancel().isDisabled()).toBe(true);
    expect(await editor.delete().isDisabled()).toBe(true);
    await bridge.release("change_library", { error: "busy" });
    await expect.poll(() => editor.save().textContent()).toBe("Save");
  });
});

describe("cancel and delete", () => {
  test("Cancel closes a clean editor at once and asks before discarding changes", async () => {
    const { editor, dialog } = await open();
    await editor.openPrompt("Email");
    await editor.cancel().click();
    expect(await editor.root.count()).toBe(0);
    await editor.openPrompt("Email");
    await editor.name().fill("Changed");
    await editor.cancel().click();
    expect(await dialog.title().textContent()).toBe("Discard prompt changes?");
    expect(await dialog.text().textContent()).toBe("The unsaved prompt changes will be lost. Saved text will not change.");
    await dialog.button("Cancel").click();
    expect(await editor.name().inputValue()).toBe("Changed");
    await editor.cancel().click();
    await dialog.button("Discard changes").click();
    expect(await editor.root.count()).toBe(0);
    expect(await dialog.isOpen()).toBe(false);
  });

  test("Delete asks with the saved name, sends deletePrompts and closes the editor; a refusal keeps both open", async () => {
    const { editor, dialog, bridge } = await open();
    await editor.openPrompt("Email");
    await editor.name().fill("Renamed meanwhile");
    await editor.delete().click();
    expect(await dialog.title().textContent()).toBe("Delete “Email”?");
    expect(await dialog.text().textContent()).toBe("This permanently deletes the prompt and its own blocks. Shared blocks stay in the library.");
    await bridge.answerOnce("change_library", { error: "A selected prompt no longer exists. Reload the library." });
    await dialog.button("Delete").click();
    await expect.poll(() => dialog.error().textContent()).toContain("Changes were not saved: A selected prompt no longer exists. Reload the library.");
    expect(await editor.root.count()).toBe(1);
    await dialog.button("Delete").click();
    await expect.poll(() => dialog.isOpen()).toBe(false);
    // The prompt as the question named it, not as typed: the store refuses to delete another version.
    const named = { type: "deletePrompts", ids: [10], expectedPrompts: [opened(editorLibrary(), 10, ["email"])] };
    expect(await changesOf(bridge, "deletePrompts")).toEqual([named, named]);
    expect(await editor.root.count()).toBe(0);
  });

  test("a prompt without a saved name is asked about as this prompt", async () => {
    const { editor, dialog } = await open();
    await editor.openPrompt("Summarise the notes");
    await editor.delete().click();
    expect(await dialog.title().textContent()).toBe("Delete this prompt?");
  });
});

describe("preview", () => {
  test("asks once the draft has been quiet for 150 ms, with the saved choices, only while shown", async () => {
    const { editor, bridge, page } = await open({}, { clock: true });
    await editor.openPrompt("Email");
    await editor.text().fill("Hi {{tone}}");
    await page.clock.runFor(1000);
    expect(await bridge.callsOf("compose_draft")).toEqual([]);
    await editor.tab("Preview").click();
    expect(await editor.tab("Preview").getAttribute("aria-selected")).toBe("true");
    expect(await editor.tab("Preview").getAttribute("aria-pressed")).toBe("true");
    await page.clock.runFor(149);
    expect(await bridge.callsOf("compose_draft")).toEqual([]);
    await page.clock.runFor(1);
    const [first] = await bridge.callsOf("compose_draft");
    expect(first).toEqual({ text: "Hi {{tone}}", blocks: [editorLibrary().prompts[0].blocks[0]], chosen: [50] });
    await expect.poll(() => editor.preview().textContent()).toBe("Hi {{tone}}");
    for (const text of ["Hi {{tone}}!", "Hi {{tone}}!!", "Hi {{tone}}!!!"]) {
      await editor.text().fill(text);
      await page.clock.runFor(100);
    }
    await page.clock.runFor(50);
    expect((await bridge.callsOf("compose_draft")).map((call) => call.text)).toEqual(["Hi {{tone}}", "Hi {{tone}}!!!"]);
  });

  test("answers to an older draft or after leaving the tab are dropped; a failure empties the preview", async () => {
    const { editor, bridge, page } = await open({}, { clock: true });
    await editor.openPrompt("Email");
    await editor.tab("Preview").click();
    await page.clock.runFor(150);
    await expect.poll(() => editor.preview().textContent()).toBe(EMAIL_TEXT);
    await bridge.hold("compose_draft");
    await editor.text().fill("one");
    await page.clock.runFor(150);
    await editor.text().fill("two");
    await page.clock.runFor(150);
    expect(await bridge.pendingCount("compose_draft")).toBe(2);
    await bridge.release("compose_draft", { value: "OLD" });
    await page.clock.runFor(10);
    expect(await editor.preview().textContent()).toBe(EMAIL_TEXT);
    await bridge.release("compose_draft", { value: "NEW" });
    await expect.poll(() => editor.preview().textContent()).toBe("NEW");
    await editor.text().fill("three");
    await page.clock.runFor(150);
    await editor.tab("Blocks").click();
    await bridge.release("compose_draft", { value: "LATE" });
    await editor.tab("Preview").click();
    expect(await editor.preview().textContent()).toBe("NEW");
    await page.clock.runFor(150);
    await bridge.release("compose_draft", { error: "no" });
    await expect.poll(() => editor.preview().textContent()).toBe("");
  });
});
