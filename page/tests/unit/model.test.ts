import { describe, expect, test } from "vitest";
import type { Block, LibraryBlock } from "../../src/bridge";
import {
  arrangementSummary,
  blocksComplete,
  blocksToSave,
  draftBlocks,
  groupPrompts,
  optionLabel,
  promptLabel,
  searchPrompts,
  type PromptDraft,
} from "../../src/library/model";
import { draftDiffers, toggledTypeFilter } from "../../src/shell/derived";
import { preferences, prompt } from "../fixtures/library";

const option = (text: string, id: number | null = null, name = "") => ({ id, name, text, flagged: false });
const own = (key: string, options = [option("x")], mode: Block["mode"] = "one", id: number | null = null): Block => ({ id, key, mode, shared: false, options });
const shared = (id: number, key: string, options = [option("s", 100 + id)]): LibraryBlock => ({
  id,
  key,
  mode: "many",
  shared: true,
  options: options.map((entry, index) => ({ ...entry, id: entry.id ?? 100 + index })),
  usedBy: [],
});

describe("labels", () => {
  test.each([
    ["the trimmed name", { name: "  Greeting ", text: "Say hi" }, "Greeting"],
    ["the first line with content when the name is blank", { name: " ", text: "\n\n  Say hi \nthen" }, "Say hi"],
    ["Untitled prompt when both are blank", { name: "", text: " \n " }, "Untitled prompt"],
  ])("promptLabel: %s", (_name, value, label) => {
    expect(promptLabel(value)).toBe(label);
  });

  test.each([
    [{ name: " Warm " }, 0, "Warm"],
    [{ name: "" }, 0, "Option 1"],
    [{ name: "  " }, 4, "Option 5"],
  ])("optionLabel(%j, %i) is %s", (value, index, label) => {
    expect(optionLabel(value, index)).toBe(label);
  });
});

describe("draft blocks", () => {
  const library = [shared(7, "Style"), shared(8, "unused")];

  test("one block per marker key: own first, then shared, else a new one-of block", () => {
    const tone = own("tone", [option("calm", 1)], "many", 5);
    const blocks = draftBlocks({ text: "{{Tone}} {{ style }} {{fresh }} {{tone}}", blocks: [tone] }, library);
    expect(blocks).toEqual([tone, library[0], { id: null, key: "fresh", mode: "one", shared: false, options: [] }]);
  });

  test("an own block of a shared key wins over the shared one", () => {
    const style = own("STYLE", [option("mine", 3)], "one", 9);
    expect(draftBlocks({ text: "{{style}}", blocks: [style] }, library)).toEqual([style]);
  });

  test("own blocks whose marker left the text are dropped", () => {
    expect(draftBlocks({ text: "no markers", blocks: [own("tone")] }, library)).toEqual([]);
  });

  test("blocksToSave leaves out shared blocks the draft only uses", () => {
    const tone = own("tone");
    const sharedOwned = { ...library[1], key: "owned" };
    expect(blocksToSave({ text: "{{tone}} {{style}}", blocks: [tone] }, library)).toEqual([tone]);
    // a shared block the draft carries among its own blocks goes out with it
    expect(blocksToSave({ text: "{{owned}}", blocks: [sharedOwned] }, [...library, sharedOwned])).toEqual([sharedOwned]);
  });

  test.each<[string, PromptDraft["blocks"], string, boolean]>([
    ["every option has text", [own("a", [option("x"), option("y")])], "{{a}}", true],
    ["a blank option", [own("a", [option("x"), option(" \n")])], "{{a}}", false],
    ["a fixed block with one text", [own("a", [option("x")], "fixed")], "{{a}}", true],
    ["a fixed block with two texts", [own("a", [option("x"), option("y")], "fixed")], "{{a}}", false],
    ["a fixed block without text", [own("a", [], "fixed")], "{{a}}", false],
    ["a new block without options", [], "{{a}}", true],
    ["an incomplete block no longer in the text", [own("a", [option("")])], "none", true],
  ])("blocksComplete: %s", (_name, blocks, text, complete) => {
    expect(blocksComplete({ text, blocks }, [shared(1, "s", [option(" ", 5)])])).toBe(complete);
  });

  test("blocksComplete ignores the shared blocks' own options", () => {
    expect(blocksComplete({ text: "{{s}}", blocks: [] }, [shared(1, "s", [option(" ", 5)])])).toBe(true);
  });
});

describe("groupPrompts", () => {
  const types = [
    { id: 4, name: "Writing", icon: "pen-line" },
    { id: 2, name: "Code", icon: "code-2" },
  ];

  test("groups by type in type order, no type and unknown types last, snapshot order inside", () => {
    const prompts = [
      prompt(1, { promptTypeId: 2 }),
      prompt(2, { promptTypeId: null }),
      prompt(3, { promptTypeId: 4 }),
      prompt(4, { promptTypeId: 99 }),
      prompt(5, { promptTypeId: 2 }),
    ];
    const groups = groupPrompts(prompts, "type", types);
    expect(groups.map((group) => [group.key, group.label, group.prompts.map((entry) => entry.id)])).toEqual([
      ["type:4", "Writing", [3]],
      ["type:2", "Code", [1, 5]],
      ["type:none", "No type", [2, 4]],
    ]);
  });

  test("empty groups are left out", () => {
    expect(groupPrompts([], "type", types)).toEqual([]);
    expect(groupPrompts([prompt(1, { promptTypeId: 2 })], "type", types).map((group) => group.key)).toEqual(["type:2"]);
  });
});

test.each([
  [null, "date", "No groups · Date added"],
  ["type", "recent", "Type · Recently copied"],
  ["type", "usage", "Type · Most used"],
  [null, "name", "No groups · Name"],
] as const)("arrangementSummary(%s, %s) is %s", (groupBy, orderBy, summary) => {
  expect(arrangementSummary({ preferences: preferences({ groupBy, orderBy }) })).toBe(summary);
});

describe("search", () => {
  const tagNames = new Map([[1, "Email"]]);
  const prompts = [
    prompt(1, { name: "Greeting", composed: "Say hello" }),
    prompt(2, { name: "Other", composed: "nothing", blocks: [{ ...own("tone", [option("Calm voice", 1, "Soft")], "one", 3), id: 3, options: [{ id: 1, name: "Soft", text: "Calm voice", flagged: false }] }] }),
    prompt(3, { name: "Third", composed: "plain", tagIds: [1] }),
    prompt(4, { name: "Uses shared", composed: "text", usedBlockIds: [9] }),
  ];
  test.each([
    ["blank keeps every prompt", "   ", [1, 2, 3, 4]],
    ["name, ignoring case and surrounding space", "  GREET ", [1]],
    ["composed text", "hello", [1]],
    ["own option text", "calm", [2]],
    ["own option name", "soft", [2]],
    ["tag name", "email", [3]],
    ["no match", "zebra", []],
  ])("%s", (_name, query, ids) => {
    expect(searchPrompts(prompts, query, tagNames).map((entry) => entry.id)).toEqual(ids);
  });

  // Each answer brings every prompt as a new object; what was prepared for the previous object of the
  // same id may be reused only while the searched texts are the same.
  test("a later snapshot's prompt is searched by its own texts", () => {
    const ids = (list: ReturnType<typeof prompt>[], query: string) => searchPrompts(list, query, tagNames).map((entry) => entry.id);
    const first = [prompt(7, { name: "Alpha", composed: "chosen red" })];
    expect(ids(first, "red")).toEqual([7]);
    const same = [prompt(7, { name: "Alpha", composed: "chosen red" })];
    expect(ids(same, "red")).toEqual([7]);
    const chosenOther = [prompt(7, { name: "Alpha", composed: "chosen blue" })];
    expect(ids(chosenOther, "red")).toEqual([]);
    expect(ids(chosenOther, "blue")).toEqual([7]);
    const optionRenamed = [
      prompt(7, { name: "Alpha", composed: "chosen blue", blocks: [{ ...own("tone", [option("Loud", 5, "Brash")], "one", 8), id: 8, options: [{ id: 5, name: "Brash", text: "Loud", flagged: false }] }] }),
    ];
    expect(ids(optionRenamed, "brash")).toEqual([7]);
    expect(ids([prompt(7, { name: "Alpha", composed: "chosen blue" })], "brash")).toEqual([]);
  });
});

describe("editor and filter state", () => {
  const draft: PromptDraft = { id: 1, bankId: 1, promptTypeId: null, flagged: false, name: "A", text: "t", blocks: [own("a")], tagNames: ["x", "y"] };
  test.each<[string, Partial<PromptDraft>, boolean]>([
    ["unchanged", {}, false],
    ["name", { name: "B" }, true],
    ["text", { text: "u" }, true],
    ["bank", { bankId: 2 }, true],
    ["type", { promptTypeId: 3 }, true],
    ["flag", { flagged: true }, true],
    ["blocks", { blocks: [own("a", [option("changed")])] }, true],
    ["tag order", { tagNames: ["y", "x"] }, true],
    ["tag count", { tagNames: ["x"] }, true],
  ])("promptDirty: %s", (_name, change, dirty) => {
    expect(draftDiffers({ ...draft, ...change }, draft)).toBe(dirty);
  });

  test.each([
    [[], "all", []],
    [[3, 1], "all", []],
    [[3, 1], 3, [1]],
    [[3], 1, [3, 1]],
  ] as const)("toggling %j with %s gives %j", (current, value, expected) => {
    expect(toggledTypeFilter(current, value)).toEqual(expected);
  });
});
