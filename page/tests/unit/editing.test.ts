import { describe, expect, test } from "vitest";
import type { Block, LibraryBlock, Prompt } from "../../src/bridge";
import { blockSummary, movedOptions, withMode } from "../../src/blocks/blockEdits";
import { keyCommit } from "../../src/blocks/BlockKeyInput";
import { dropIndex } from "../../src/blocks/OptionList";
import { deletePromptRequest, editorOn, inventBlockKey, savePromptChange, withBlockEdited, withBlockRenamed, withSharedBase } from "../../src/editor/draft";
import { saveSharedBlockChange } from "../../src/shared-blocks/useSharedBlocks";
import { followStoredBlock, followStoredPrompt } from "../../src/shell/followStored";
import { library, prompt } from "../fixtures/library";
import { tagEntries, withTagAdded } from "../../src/editor/tagSuggestions";
import type { PromptDraft } from "../../src/library/model";

const option = (text: string, name = "", id: number | null = null) => ({ id, name, text, flagged: false });
const block = (key: string, options = [option("x")], mode: Block["mode"] = "one", id: number | null = null): Block => ({ id, key, mode, shared: false, options });
const keys = (blocks: Block[]) => blocks.map((each) => each.key);

describe("editing a draft's blocks", () => {
  const a = block("a", [option("1")], "one", 1);
  const b = block("b", [option("2")], "one", 2);

  test("an edited block keeps its place, a new one is appended, and taking an edit back restores the list", () => {
    const edited = withBlockEdited([a, b], { ...a, mode: "many" });
    expect(keys(edited)).toEqual(["a", "b"]);
    expect(edited[0].mode).toBe("many");
    expect(JSON.stringify(withBlockEdited(edited, a))).toBe(JSON.stringify([a, b]));
    expect(keys(withBlockEdited([a, b], block("c")))).toEqual(["a", "b", "c"]);
    expect(keys(withBlockEdited([a, b], { ...b, key: "B" }))).toEqual(["a", "B"]);
  });

  test("renaming rewrites the markers, keeps the block's place, and is undone by renaming back", () => {
    const draft = { text: "{{a}} {{ A }} {{b}}", blocks: [a, b] } as PromptDraft;
    const renamed = withBlockRenamed(draft, a, "c");
    expect(renamed.text).toBe("{{c}} {{c}} {{b}}");
    expect(keys(renamed.blocks)).toEqual(["c", "b"]);
    const back = withBlockRenamed(renamed, renamed.blocks[0], "a");
    expect(back.text).toBe("{{a}} {{a}} {{b}}");
    expect(JSON.stringify(back.blocks)).toBe(JSON.stringify([a, b]));
  });

  test("a hidden block of the new name gives way to the renamed block", () => {
    const hidden = block("c", [option("old")], "one", 3);
    const renamed = withBlockRenamed({ text: "{{a}}", blocks: [hidden, a] } as PromptDraft, a, "c");
    expect(renamed.blocks).toEqual([{ ...a, key: "c" }]);
  });

  test.each([
    ["no markers", "x", [], "block"],
    ["block and block2 used", "{{block}} {{ BLOCK2 }}", [], "block3"],
    ["a shared block Block", "", ["Block"], "block2"],
  ])("Insert block invents a free name: %s", (_, text, shared, expected) => {
    expect(inventBlockKey(text, shared.map((key) => ({ key })))).toBe(expected);
  });
});

describe("block controls", () => {
  test.each([
    ["a change of case", "topic", "Topic", { rename: "topic" }],
    ["the same key with blanks", "  Topic ", "Topic", "keep"],
    ["a free name", " voice ", "Topic", { rename: "voice" }],
    ["a taken name", "Other", "Topic", "restore"],
    ["an empty name", "   ", "Topic", "restore"],
    ["41 characters", "x".repeat(41), "Topic", "restore"],
  ] as const)("committing %s", (_, typed, key, outcome) => {
    expect(keyCommit(typed, key, (name) => name.toLowerCase() === "other")).toEqual(outcome);
  });

  test("Fixed keeps the first option or adds an empty one; the others do not come back", () => {
    const three = block("t", [option("1"), option("2"), option("3")]);
    expect(withMode(three, "fixed").options).toEqual([option("1")]);
    expect(withMode(withMode(three, "fixed"), "many").options).toEqual([option("1")]);
    expect(withMode(block("e", []), "fixed").options).toEqual([option("")]);
  });

  test.each([
    ["fixed text", block("f", [option("  hi  ")], "fixed"), "hi"],
    ["blank fixed text", block("f", [option("   ")], "fixed"), "Empty"],
    ["named and unnamed options", block("o", [option("a", "First"), option("b")]), "First · Option 2"],
    ["no options", block("n", []), "No options yet"],
  ])("summary of %s", (_, subject, expected) => {
    expect(blockSummary(subject)).toBe(expected);
  });

  test.each([
    [0, 2, ["b", "c", "a"]],
    [2, 0, ["c", "a", "b"]],
    [0, -1, null],
    [2, 3, null],
    [1, 1, null],
  ])("moving option %i to %i", (from, to, expected) => {
    expect(movedOptions(["a", "b", "c"], from, to)).toEqual(expected);
  });

  test.each([
    [5, 0],
    [25, 1],
    [1000, 2],
  ])("a pointer at %i targets row %i", (y, row) => {
    expect(dropIndex([20, 40, 60], y)).toBe(row);
  });
});

describe("tag suggestions", () => {
  const library = ["work", "wool", "awol", "review"];

  test("tags starting with the query come first, then the others containing it, then the create entry", () => {
    expect(tagEntries("wo", [], library)).toEqual([
      { kind: "tag", name: "work" },
      { kind: "tag", name: "wool" },
      { kind: "tag", name: "awol" },
      { kind: "create", name: "wo" },
    ]);
    expect(tagEntries(" WORK ", [], library)).toEqual([{ kind: "tag", name: "work" }]);
    expect(tagEntries("", ["work"], library).map((entry) => entry.name)).toEqual(["wool", "awol", "review"]);
    expect(tagEntries("new", ["New"], library)).toEqual([]);
  });

  test("adding uses the library's spelling and never adds a name twice", () => {
    expect(withTagAdded([], " Work ", library)).toEqual(["work"]);
    expect(withTagAdded(["work"], "WORK", library)).toEqual(["work"]);
    expect(withTagAdded(["work"], "fresh", library)).toEqual(["work", "fresh"]);
    expect(withTagAdded(["work"], "  ", library)).toEqual(["work"]);
  });
});

describe("an open editor and the record another writer stored", () => {
  const stored = (overrides: Partial<Prompt> = {}) => prompt(7, { name: "Mine", text: "Hello", ...overrides });
  const opened = editorOn(stored(), library({ prompts: [stored()] }));
  const later = { updatedAt: "2026-01-02T10:00:00.000Z" };

  test("an editor without changes shows what is stored now, and closes when another prompt took its id", () => {
    const now = library({ prompts: [stored({ name: "By the agent", ...later })] });
    const followed = followStoredPrompt(opened, now);
    expect(followed?.draft.name).toBe("By the agent");
    expect(followed?.original).toBe(followed?.draft);
    expect(followed?.stored?.updatedAt).toBe(later.updatedAt);
    // Saving it names the version now stored.
    expect(savePromptChange({ ...followed!.draft, bankId: 1 }, [], followed)).toMatchObject({
      expectedPrompt: { id: 7, name: "By the agent", updatedAt: later.updatedAt },
    });

    expect(followStoredPrompt(opened, library({ prompts: [stored({ createdAt: "2026-01-03T10:00:00.000Z", ...later })] }))).toBeNull();
  });

  test("an editor without changes closes when its prompt is gone, whatever the filters show", () => {
    const hidden = library({ prompts: [] });
    // The load watched the editor's prompt and found it gone, or another prompt under its id.
    expect(followStoredPrompt(opened, hidden, { watch: 7, outside: null })).toBeNull();
    expect(followStoredPrompt(opened, hidden, { watch: 7, outside: stored({ createdAt: "2026-01-03T10:00:00.000Z" }) })).toBeNull();
    // Still stored, only hidden: kept, and it follows what is stored.
    expect(followStoredPrompt(opened, hidden, { watch: 7, outside: stored() })).toBe(opened);
    expect(followStoredPrompt(opened, hidden, { watch: 7, outside: stored({ text: "By the agent", ...later }) })?.draft.text).toBe("By the agent");
    // Word of another prompt says nothing of this one.
    expect(followStoredPrompt(opened, hidden, { watch: 8, outside: null })).toBe(opened);
    // A tag renamed elsewhere leaves updatedAt alone but not what the editor shows.
    const renamed = library({ prompts: [stored({ tagIds: [1] })], tags: [{ id: 1, name: "final", promptCount: 1 }] });
    const tagged = editorOn(stored({ tagIds: [1] }), library({ prompts: [stored({ tagIds: [1] })], tags: [{ id: 1, name: "draft", promptCount: 1 }] }));
    expect(followStoredPrompt(tagged, renamed)?.draft.tagNames).toEqual(["final"]);
  });

  test("an editor with unsaved changes, or whose prompt the snapshot does not list, is left as it is", () => {
    const typing = { ...opened, draft: { ...opened.draft, name: "Typed" } };
    expect(followStoredPrompt(typing, library({ prompts: [stored({ name: "By the agent", ...later })] }))).toBe(typing);
    expect(followStoredPrompt(opened, library({ prompts: [] }))).toBe(opened);
    expect(followStoredPrompt(opened, library({ prompts: [stored()] }))).toBe(opened);
    const fresh = { draft: opened.draft, original: opened.draft, stored: null };
    expect(followStoredPrompt(fresh, library({ prompts: [stored({ ...later })] }))).toBe(fresh);
  });

  test("a shared-block editor without changes follows its block and closes when it was deleted", () => {
    const block: LibraryBlock = { id: 3, key: "tone", mode: "one", shared: true, options: [{ id: 30, name: "", text: "warm", flagged: false }], usedBy: [] };
    const open = { draft: block, original: block };
    const changed = { ...block, options: [{ ...block.options[0], text: "cool" }] };
    expect(followStoredBlock(open, library({ sharedBlocks: [changed] }))).toEqual({ draft: changed, original: changed });
    expect(followStoredBlock(open, library({ sharedBlocks: [block] }))).toBe(open);
    expect(followStoredBlock(open, library({ sharedBlocks: [] }))).toBeNull();
    const typing = { ...open, draft: changed };
    expect(followStoredBlock(typing, library({ sharedBlocks: [] }))).toBe(typing);
  });

  test("a save and a delete name the prompt as opened, and each shared block the save writes as the draft took it", () => {
    const tone: LibraryBlock = { id: 3, key: "tone", mode: "one", shared: true, options: [{ id: 30, name: "Warm", text: "warm", flagged: false }], usedBy: [] };
    const own = { id: 5, key: "size", mode: "one" as const, shared: false, options: [{ id: 50, name: "", text: "big", flagged: false }] };
    const record = stored({ text: "{{tone}} {{size}}", blocks: [own], tagIds: [1] });
    const editor = editorOn(record, library({ prompts: [record], tags: [{ id: 1, name: "draft", promptCount: 1 }] }));
    const expected = {
      id: 7, createdAt: record.createdAt, updatedAt: record.updatedAt, bankId: record.bankId, promptTypeId: null,
      flagged: false, name: "Mine", text: "{{tone}} {{size}}", tagNames: ["draft"], blocks: [own],
    };
    // Only the shared block the draft edited goes out, with the version it was taken from; later
    // versions in the library do not move that base.
    const edited = { ...tone, options: [{ ...tone.options[0], text: "warm (panel)" }] };
    const based = withSharedBase(editor.draft, edited, [tone]);
    const draft = { ...based, blocks: withBlockEdited(based.blocks, edited), bankId: 1 };
    const newer = { ...tone, options: [...tone.options, { id: 31, name: "Hot", text: "hot", flagged: false }] };
    expect(withSharedBase(draft, edited, [newer])).toBe(draft);
    const { usedBy: _users, ...toneBlock } = tone;
    expect(savePromptChange(draft, [newer], editor)).toEqual({
      type: "savePrompt", id: 7, bankId: 1, promptTypeId: null, flagged: false, name: "Mine", text: "{{tone}} {{size}}",
      blocks: [edited, own], tagNames: ["draft"],
      expectedPrompt: expected, expectedSharedBlocks: [toneBlock],
    });
    expect(deletePromptRequest({ ...editor, original: { ...editor.original, id: 7 } }).action).toEqual({
      type: "deletePrompts", ids: [7], expectedPrompts: [expected],
    });
    const fresh = savePromptChange({ ...opened.draft, id: null, bankId: 1 }, [], null);
    expect(fresh).not.toHaveProperty("expectedPrompt");
    expect(fresh).not.toHaveProperty("expectedSharedBlocks");
    const block: Block = { id: 3, key: "tone", mode: "one", shared: true, options: [] };
    expect(saveSharedBlockChange({ ...block, key: "mood" }, { ...block, usedBy: [] } as LibraryBlock, "mood")).toEqual({
      type: "saveSharedBlock",
      block: { ...block, key: "mood" },
      expectedBlock: block,
    });
    expect(saveSharedBlockChange({ ...block, id: null }, { ...block, id: null }, "tone")).not.toHaveProperty("expectedBlock");
  });
});
