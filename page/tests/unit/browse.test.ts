import { describe, expect, test } from "vitest";
import { placeAddTagPopover, matchingTags } from "../../src/manage/AddTagMenu";
import { keyFromInput } from "../../src/shared-blocks/SharedBlockFields";
import { choiceSummary, counted } from "../../src/use/choices";
import { blogPost, fixedOnly, STYLE } from "../fixtures/browse";

describe("choiceSummary", () => {
  const shared = [STYLE];
  test.each([
    { name: "own blocks, then the shared one, fixed left out", prompt: blogPost(), keys: ["topic", "tone", "style"], chosen: ["Option 2", "Warm"], made: 2 },
    { name: "marker order decides, not the order of the own blocks", prompt: blogPost({ usedBlockIds: [50, 2], chosenOptionIds: [501, 112] }), keys: ["style", "tone"], chosen: ["Short", "Formal"], made: 2 },
    { name: "two options of one block", prompt: blogPost({ usedBlockIds: [1], chosenOptionIds: [103, 101] }), keys: ["topic"], chosen: ["Cats", "Birds"], made: 1 },
    { name: "a block without options offers nothing", prompt: blogPost({ blocks: [{ id: 1, key: "topic", mode: "many", shared: false, options: [] }], usedBlockIds: [1] }), keys: [], chosen: [], made: 0 },
    { name: "a used id the library no longer has", prompt: blogPost({ usedBlockIds: [99, 2] }), keys: ["tone"], chosen: ["Warm"], made: 1 },
    { name: "only a fixed block", prompt: fixedOnly(), keys: [], chosen: [], made: 0 },
  ])("$name", ({ prompt, keys, chosen, made }) => {
    const summary = choiceSummary(prompt, shared);
    expect(summary.blocks.map((block) => block.key)).toEqual(keys);
    expect(summary.chosenLabels).toEqual(chosen);
    expect(summary.made).toBe(made);
  });
});

test.each([
  [0, "0 prompts"],
  [1, "1 prompt"],
  [2, "2 prompts"],
])("counted(%i)", (count, text) => {
  expect(counted(count, "prompt")).toBe(text);
});

describe("the add-tag menu", () => {
  const tags = [
    { id: 1, name: "Email", promptCount: 2 },
    { id: 2, name: "review", promptCount: 1 },
  ];
  test.each([
    ["", ["Email", "review"]],
    ["  MAIL ", ["Email"]],
    ["x", []],
  ])("tags matching %j", (text, names) => {
    expect(matchingTags(tags, text).map((tag) => tag.name)).toEqual(names);
  });

  test.each([
    { name: "room everywhere", trigger: { left: 100, top: 700 }, viewport: { width: 1000, height: 800 }, place: { width: 240, left: 100, bottom: 106 } },
    { name: "near the right edge", trigger: { left: 900, top: 700 }, viewport: { width: 1000, height: 800 }, place: { width: 240, left: 752, bottom: 106 } },
    { name: "a narrow window", trigger: { left: 2, top: 400 }, viewport: { width: 200, height: 460 }, place: { width: 184, left: 8, bottom: 66 } },
  ])("opens upwards inside the window: $name", ({ trigger, viewport, place }) => {
    expect(placeAddTagPopover(trigger, viewport)).toEqual(place);
  });
});

test.each([
  ["tone", "tone"],
  ["{{tone}}", "tone"],
  [" a\r\nb ", " ab "],
])("a shared block's name input keeps %j as %j", (typed, key) => {
  expect(keyFromInput(typed)).toBe(key);
});
