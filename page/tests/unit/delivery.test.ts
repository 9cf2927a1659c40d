import { describe, expect, test } from "vitest";
import type { Snapshot } from "../../src/bridge";
import { PatchMismatch, receive, type Delivery, type HeldSnapshot } from "../../src/library/delivery";
import { preferences } from "../fixtures/library";

const tag = (id: number, name: string) => ({ id, name, promptCount: 0 });
const library: Snapshot = {
  promptTypes: [],
  banks: [],
  tags: [tag(1, "a"), tag(2, "b"), tag(3, "c")],
  prompts: [],
  sharedBlocks: [],
  preferences: preferences(),
};
const held: HeldSnapshot = { version: 4, library };

describe("a patch applied to the held snapshot", () => {
  test("keeps every list and record it does not name, and the order it is given", () => {
    const renamed = receive(held, { version: 5, base: 4, patch: { tags: { records: [tag(2, "B")] } } });
    expect(renamed.tags).toEqual([tag(1, "a"), tag(2, "B"), tag(3, "c")]);
    expect(renamed.tags[0]).toBe(library.tags[0]);
    expect(renamed.prompts).toBe(library.prompts);
    expect(renamed.preferences).toBe(library.preferences);

    const reordered = receive(held, { version: 5, base: 4, patch: { tags: { ids: [3, 4, 1], records: [tag(4, "d")] } } });
    expect(reordered.tags).toEqual([tag(3, "c"), tag(4, "d"), tag(1, "a")]);
    expect(reordered.tags[0]).toBe(library.tags[2]);
  });

  test("that carries nothing is the held snapshot itself", () => {
    expect(receive(held, { version: 5, base: 4, patch: {} })).toBe(library);
  });

  // Each of these is refused, never guessed at: the bridge then asks for the whole library.
  test.each<[string, HeldSnapshot | null, Delivery]>([
    ["made from another version", held, { version: 5, base: 3, patch: {} }],
    ["while the page holds nothing", null, { version: 5, base: 4, patch: {} }],
    ["naming a record the order leaves out", held, { version: 5, base: 4, patch: { tags: { ids: [1], records: [tag(2, "B")] } } }],
    ["keeping a record the page lacks", held, { version: 5, base: 4, patch: { tags: { ids: [1, 9], records: [] } } }],
    ["replacing a record the page lacks", held, { version: 5, base: 4, patch: { tags: { records: [tag(9, "x")] } } }],
    ["naming a record twice", held, { version: 5, base: 4, patch: { tags: { records: [tag(2, "x"), tag(2, "y")] } } }],
    ["carrying neither", held, { version: 5 }],
  ])("a patch %s", (_what, holding, delivery) => {
    expect(() => receive(holding, delivery)).toThrow(PatchMismatch);
  });
});
