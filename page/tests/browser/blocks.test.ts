import { describe, expect, test } from "vitest";
import type { Change } from "../../src/bridge";
import { editorLibrary, ownBlock, sharedBlock } from "../fixtures/editor";
import { prompt } from "../fixtures/library";
import { usePages } from "./harness";
import { BlockControl, PromptEditorPage } from "./pages/editor";

const openPage = usePages();

// "Blocks" (id 10) uses Topic (three options, the second unnamed), other (one option), empty (no
// options) and the shared block signature.
async function open() {
  const library = editorLibrary({
    prompts: [
      prompt(10, {
        name: "Blocks",
        text: "{{Topic}} {{other}} {{empty}} {{signature}} {{Topic}}",
        blocks: [ownBlock(1, "Topic", [["First", "one"], ["", "two"], ["Third", "three"]]), ownBlock(2, "other", [["", "x"]]), ownBlock(3, "empty", [])],
      }),
    ],
    sharedBlocks: [sharedBlock(7, "signature", "Best", [{ promptId: 10, label: "Blocks" }])],
  });
  const opened = await openPage({ library }, { viewport: { width: 1000, height: 900 } });
  opened.page.setDefaultTimeout(5000);
  const editor = new PromptEditorPage(opened.page);
  await editor.openPrompt("Blocks");
  return { ...opened, editor };
}

describe("folded blocks", () => {
  test("show the key, the mode and a summary of the options", async () => {
    const { editor } = await open();
    const summaries = await editor.blocks().evaluateAll((items) => items.map((item) => item.querySelector(".block-summary")?.textContent ?? null));
    expect(await editor.blockKeys()).toEqual(["Topic", "other", "empty", "signature"]);
    expect(summaries).toEqual(["First · Option 2 · Third", "Option 1", null, "Best"]);
    expect(await editor.block("Topic").root.locator(".block-mode").textContent()).toBe("One");
    // A block without options starts open; opening names the key on the toggle.
    expect(await editor.block("empty").toggle().getAttribute("aria-label")).toBe("Close empty");
    await editor.block("empty").toggle().click();
    expect(await editor.block("empty").summary().textContent()).toBe("No options yet");
    const signature = editor.block("signature");
    await signature.open();
    expect(await signature.root.locator(".block-shared").getAttribute("title")).toBe("Shared by 1 prompt. Editing it here changes it everywhere.");
    expect(await signature.root.locator(".block-uses").textContent()).toBe("1");
    expect(await signature.share().count()).toBe(0);
    await signature.blockText().fill("   ");
    await signature.toggle().click();
    expect(await signature.summary().textContent()).toBe("Empty");
  });
});

describe("renaming", () => {
  test("commits valid free names, keeps the key for taken or unchanged ones, and never takes braces", async () => {
    const { editor } = await open();
    // The first block, whatever its name becomes.
    const topic = editor.blockAt(0);
    await topic.open();
    const input = topic.keyInput();
    const rows: { typed: string; key: string; text: string }[] = [
      { typed: "other", key: "Topic", text: "{{Topic}} {{other}} {{empty}} {{signature}} {{Topic}}" },
      { typed: "Signature", key: "Topic", text: "{{Topic}} {{other}} {{empty}} {{signature}} {{Topic}}" },
      { typed: "  Topic  ", key: "  Topic  ", text: "{{Topic}} {{other}} {{empty}} {{signature}} {{Topic}}" },
      { typed: "topic", key: "topic", text: "{{topic}} {{other}} {{empty}} {{signature}} {{topic}}" },
      { typed: "a{b}c", key: "abc", text: "{{abc}} {{other}} {{empty}} {{signature}} {{abc}}" },
    ];
    for (const row of rows) {
      await input.fill(row.typed);
      await input.press("Enter");
      expect(await input.inputValue(), row.typed).toBe(row.key);
      expect(await editor.text().inputValue(), row.typed).toBe(row.text);
    }
    await input.fill("x".repeat(45));
    expect(await input.inputValue()).toBe("x".repeat(40));
    await input.press("Escape");
    expect(await input.inputValue()).toBe("abc");
    // Leaving the field commits like Enter.
    await input.fill("subject");
    await editor.name().click();
    expect(await editor.text().inputValue()).toBe("{{subject}} {{other}} {{empty}} {{signature}} {{subject}}");
    expect(await editor.blockKeys()).toEqual(["subject", "other", "empty", "signature"]);
  });
});

describe("modes", () => {
  test("Fixed keeps the first option, or adds an empty one; One does not bring the others back", async () => {
    const { editor } = await open();
    const topic = editor.block("Topic");
    await topic.open();
    expect(await topic.mode("One").getAttribute("aria-pressed")).toBe("true");
    expect(await topic.mode("Any").getAttribute("title")).toBe("Switch on any combination of options");
    await topic.mode("Fixed").click();
    expect(await topic.mode("Fixed").getAttribute("aria-pressed")).toBe("true");
    expect(await topic.blockText().inputValue()).toBe("one");
    expect(await topic.addOption().count()).toBe(0);
    await topic.mode("One").click();
    expect(await topic.optionNames()).toEqual(["First"]);
    const empty = editor.block("empty");
    await empty.mode("Fixed").click();
    expect(await empty.blockText().inputValue()).toBe("");
    expect(await editor.save().isDisabled()).toBe(true);
    await empty.blockText().fill("always");
    expect(await editor.save().isEnabled()).toBe(true);
  });
});

describe("options", () => {
  test("names, texts, flags, removal and Share report whole blocks that a save sends", async () => {
    const { editor, bridge } = await open();
    const other = editor.block("other");
    await other.open();
    await other.addOption().click();
    await other.optionName(2).fill("Second");
    await other.optionText(2).fill("y");
    await other.flag(2).click();
    expect(await other.flag(2).getAttribute("aria-pressed")).toBe("true");
    expect(await other.flag(2).getAttribute("title")).toBe("Flagged");
    expect(await other.flag(1).getAttribute("title")).toBe("Flag");
    await other.addOption().click();
    await other.remove(3).click();
    await other.share().click();
    expect(await other.root.locator(".block-shared").getAttribute("title")).toBe("Shared. Editing it here changes it everywhere.");
    await editor.save().click();
    const [change] = (await bridge.callsOf("change_library")).map((args) => args.change as Extract<Change, { type: "savePrompt" }>);
    expect(change.blocks.find((block) => block.key === "other")).toEqual({
      id: 2,
      key: "other",
      mode: "one",
      shared: true,
      options: [
        { id: 20, name: "", text: "x", flagged: false },
        { id: null, name: "Second", text: "y", flagged: true },
      ],
    });
  });

  test("the arrow keys on a grip move the option and keep the focus on its grip; the ends do not move", async () => {
    const { editor, page } = await open();
    const topic = editor.block("Topic");
    await topic.open();
    await topic.grip(1).press("ArrowUp");
    expect(await topic.optionNames()).toEqual(["First", "", "Third"]);
    await topic.grip(1).press("ArrowDown");
    expect(await topic.optionNames()).toEqual(["", "First", "Third"]);
    await expect.poll(() => topic.grip(2).evaluate((grip) => grip === document.activeElement)).toBe(true);
    await page.keyboard.press("ArrowDown");
    expect(await topic.optionNames()).toEqual(["", "Third", "First"]);
    await topic.grip(3).press("ArrowDown");
    expect(await topic.optionNames()).toEqual(["", "Third", "First"]);
  });

  test("dragging a grip moves the option to the row under the pointer, to either end beyond the list", async () => {
    const { editor, page } = await open();
    const topic = editor.block("Topic");
    await topic.open();
    const drag = async (control: BlockControl, from: number, toY: (rows: { top: number; bottom: number }[]) => number) => {
      const grip = await control.grip(from).boundingBox();
      const rows = await control.root.locator(".option-row").evaluateAll((elements) =>
        elements.map((element) => {
          const box = element.getBoundingClientRect();
          return { top: box.top, bottom: box.bottom };
        }),
      );
      await page.mouse.move(grip!.x + grip!.width / 2, grip!.y + grip!.height / 2);
      await page.mouse.down();
      expect(await control.root.locator(".option-row").nth(from - 1).getAttribute("data-dragging")).toBe("true");
      await page.mouse.move(grip!.x, toY(rows), { steps: 8 });
      await page.mouse.up();
      expect(await control.root.locator(".option-row[data-dragging]").count()).toBe(0);
    };
    await drag(topic, 1, (rows) => rows[2].bottom + 200);
    expect(await topic.optionNames()).toEqual(["", "Third", "First"]);
    await drag(topic, 3, (rows) => rows[0].top - 200);
    expect(await topic.optionNames()).toEqual(["First", "", "Third"]);
    await drag(topic, 1, (rows) => (rows[1].top + rows[1].bottom) / 2);
    expect(await topic.optionNames()).toEqual(["", "First", "Third"]);
  });
});
