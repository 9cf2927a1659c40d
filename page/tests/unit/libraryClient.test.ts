// The bridge's library client over a scripted host: what a caller gets when an answer cannot be
// turned into a snapshot, and which version the page names afterwards.
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { Change, Snapshot } from "../../src/bridge";
import { library, preferences, prompt } from "../fixtures/library";
import { removeHost, scriptedHost } from "../fixtures/scriptedHost";

type Bridge = typeof import("../../src/bridge");

// Answers each call with the next outcome: a value sent as JSON text, or a rejection with one text.
const host = (outcomes: ({ value: unknown } | { error: string })[]) =>
  scriptedHost(outcomes.map((outcome) => ("error" in outcome ? outcome : { text: JSON.stringify(outcome.value) })));

const before = library();
const saved = library({ prompts: [prompt(9, { name: "New" }), ...before.prompts] });
const createPrompt: Change = { type: "savePrompt", id: null, bankId: 1, promptTypeId: null, flagged: false, name: "New", text: "x", blocks: [], tagNames: [] };
// A patch made from a version the page does not hold.
const misfit = { version: 3, base: 2, patch: { prompts: { ids: [9, 3, 2, 1], records: [saved.prompts[0]] } }, promptId: 9 };

// Each test starts with a bridge that holds nothing.
let bridge: Bridge;
beforeEach(async () => {
  vi.resetModules();
  bridge = await import("../../src/bridge");
});
afterEach(removeHost);

describe("a change the core has stored", () => {
  test("is answered with its prompt id even when its patch does not fit and every whole load fails", async () => {
    const posted = host([
      { value: { version: 1, library: before } },
      { value: misfit },
      ...Array.from({ length: 3 }, () => ({ error: "database is locked" })),
      { value: { version: 4, library: saved, promptId: null } },
    ]);
    const behind = vi.fn();
    bridge.onLibraryBehind(behind);
    await bridge.loadLibrary();

    const answer = await bridge.changeLibrary(createPrompt);
    expect(answer.promptId).toBe(9);
    // The newest library the page has, which does not show the new prompt yet.
    expect(answer.library).toEqual(before);
    expect(behind).toHaveBeenCalledTimes(1);
    expect(posted.slice(2).map((call) => [call.cmd, call.args.held])).toEqual([
      ["load_library", null],
      ["load_library", null],
      ["load_library", null],
    ]);

    // The next call asks for the whole library.
    const next = await bridge.changeLibrary({ type: "setTheme", theme: "dark" });
    expect(posted[5].args.held).toBeNull();
    expect(next.library).toEqual(saved);
  });

  test("is answered with the whole library when a later load of it succeeds", async () => {
    host([
      { value: { version: 1, library: before } },
      { value: misfit },
      { error: "database is locked" },
      { value: { version: 4, library: saved } },
    ]);
    const behind = vi.fn();
    bridge.onLibraryBehind(behind);
    await bridge.loadLibrary();
    expect(await bridge.changeLibrary(createPrompt)).toEqual({ library: saved, promptId: 9 });
    expect(behind).not.toHaveBeenCalled();
  });

  test("that the core refused still rejects with its text", async () => {
    host([{ value: { version: 1, library: before } }, { error: "Enter a name." }]);
    await bridge.loadLibrary();
    await expect(bridge.changeLibrary({ type: "createBank", name: " " })).rejects.toBe("Enter a name.");
  });
});

describe("the version the page names", () => {
  test("only moves forward: an older whole library reaches its caller but is not held", async () => {
    const newer: Snapshot = library({ preferences: preferences({ theme: "dark" }) });
    const posted = host([
      { value: { version: 5, library: newer } },
      { value: { version: 3, library: before } },
      { value: { version: 6, base: 5, patch: {} } },
    ]);
    expect(await bridge.loadLibrary()).toEqual(newer);
    expect(await bridge.loadLibrary()).toEqual(before);
    expect(await bridge.loadLibrary()).toEqual(newer);
    expect(posted.map((call) => call.args.held)).toEqual([null, 5, 5]);
  });
});
