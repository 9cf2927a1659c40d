// The core's own answers (tests/data/wire/, written and compared by the C++ test
// tests/panel_core/wire_golden_test.cpp) through the page's real parsing path and its fake host.
import { readFileSync } from "node:fs";
import { afterEach, describe, expect, test } from "vitest";
import { changeLibrary, invoke, loadLibrary, type Snapshot } from "../../src/bridge";
import { library as fixtureLibrary } from "../fixtures/library";
import { removeHost, scriptedHost, type Posted } from "../fixtures/scriptedHost";
import { allKeys, changeDeliveryShape, deliveryShape, shapeProblems } from "../fixtures/wireShapes";

const golden = (name: string): string => readFileSync(new URL(`../../../tests/data/wire/${name}`, import.meta.url), "utf8");
const loaded = golden("load_library.json");
const changed = golden("change_library.json");
const patched = golden("change_library_patch.json");
const refusals = JSON.parse(golden("refusals.json")) as { cmd: string; args: Record<string, unknown>; error: string }[];

afterEach(removeHost);

describe("the core's answers", () => {
  test("carry exactly the keys the page's types know, and every one of them", () => {
    const seen = new Set<string>();
    expect(shapeProblems(JSON.parse(loaded), deliveryShape, seen)).toEqual([]);
    expect(shapeProblems(JSON.parse(changed), changeDeliveryShape, seen)).toEqual([]);
    expect(shapeProblems(JSON.parse(patched), changeDeliveryShape, seen)).toEqual([]);
    // A change's answer carries every key of a load's; the one patch exercises the keys of a list's
    // patch in the lists it changes (page_delivery_table patches every list).
    const general = (key: string) => key.replace(/^ListPatch<\w+>/, "ListPatch");
    const exercised = new Set([...seen].map(general));
    const known = [...allKeys(changeDeliveryShape)].filter((key) => !key.startsWith("SnapshotPatch.")).map(general);
    expect(known.filter((key) => !exercised.has(key))).toEqual([]);
  });

  test("arrive through the bridge as whole snapshots, the patch applied to the one held", async () => {
    const posted = scriptedHost([{ text: loaded }, { text: changed }, { text: patched }]);
    const first = await loadLibrary();
    expect(first).toEqual(JSON.parse(loaded).library);

    // The changes the C++ test made, in the bank it chose.
    const bankId = first.banks[first.banks.length - 1].id;
    const saved = { id: null, bankId, promptTypeId: null, flagged: false, name: "", text: "Reply {{tone}}", blocks: [], tagNames: [] };
    const second = await changeLibrary({ type: "savePrompt", ...saved });
    expect(second).toEqual({ library: JSON.parse(changed).library, promptId: JSON.parse(changed).promptId });
    expect(second.promptId).not.toBeNull();
    expect(posted[1].args.held).toBe(JSON.parse(loaded).version);

    const third = await changeLibrary({ type: "tagPrompts", ids: [second.promptId!], tagName: "urgent" });
    expect(posted[2].args.held).toBe(JSON.parse(changed).version);
    expect(posted).toHaveLength(3); // applied, not asked for again
    const urgent = third.library.tags.find((tag) => tag.name === "urgent");
    expect(urgent).toBeDefined();
    expect(third.library.prompts.find((prompt) => prompt.id === second.promptId)?.tagIds).toEqual([urgent!.id]);
    const untouched = (library: Snapshot) => library.prompts.filter((prompt) => prompt.id !== second.promptId);
    untouched(third.library).forEach((prompt, index) => expect(prompt).toBe(untouched(second.library)[index]));
    expect(shapeProblems({ version: 0, library: third.library }, deliveryShape)).toEqual([]);
  });

  test.each(refusals.map((refusal) => [refusal.cmd, refusal] as const))("a refusal of %s reaches the caller as its text", async (_cmd, refusal) => {
    const posted = scriptedHost([{ error: refusal.error }]);
    await expect(invoke(refusal.cmd as "load_library", refusal.args as { held: null })).rejects.toBe(refusal.error);
    expect(posted).toEqual([{ cmd: refusal.cmd, args: refusal.args }]);
  });
});

// The fake host of the browser tests (tests/browser/fake-bridge.js), run here over the core's library.
async function fakeHost(library: Snapshot) {
  const window = { __FAKE_BRIDGE_CONFIG__: { library } } as Record<string, unknown>;
  (globalThis as { window?: unknown }).window = window;
  new Function(readFileSync(new URL("../browser/fake-bridge.js", import.meta.url), "utf8"))();
  const post = (window.__vellumQuills as { post: (message: Posted) => Promise<string> }).post;
  return { post: async (cmd: string, args: Record<string, unknown> = {}) => JSON.parse(await post({ cmd, args })) };
}

describe("the fake host", () => {
  const coreLibrary = JSON.parse(loaded).library as Snapshot;

  test("answers in the core's shapes, with its keys in its order", async () => {
    const fake = await fakeHost(coreLibrary);
    const load = await fake.post("load_library", { held: null });
    expect(shapeProblems(load, deliveryShape)).toEqual([]);
    expect(Object.keys(load)).toEqual(Object.keys(JSON.parse(loaded)));
    expect(load.library).toEqual(coreLibrary);

    const change = await fake.post("change_library", { change: { type: "setTheme", theme: "dark" }, held: load.version });
    expect(shapeProblems(change, changeDeliveryShape)).toEqual([]);
    expect(Object.keys(change)).toEqual(Object.keys(JSON.parse(changed)));
    expect(change.library.preferences).toEqual({ ...coreLibrary.preferences, theme: "dark" });
    // and the page reads it as it reads the core's
    expect((await loadLibrary()).preferences.theme).toBe("dark");
  });

  test("refuses a command it does not know with the core's text", async () => {
    const unknown = refusals.find((refusal) => refusal.cmd === "open_door")!;
    const fake = await fakeHost(coreLibrary);
    await expect(fake.post(unknown.cmd)).rejects.toBe(unknown.error);
  });

  test("is given libraries by the page tests in the core's shape", () => {
    expect(shapeProblems({ version: 1, library: fixtureLibrary() }, deliveryShape)).toEqual([]);
  });
});
