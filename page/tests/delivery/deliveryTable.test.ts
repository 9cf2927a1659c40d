// The snapshots the page rebuilds from the core's patches against the whole snapshots the store
// produced, over the core's table of changes (tests/library/snapshot_delivery_table.cpp).
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, test } from "vitest";
import type { Snapshot } from "../../src/bridge";
import { receive, type Delivery, type HeldSnapshot } from "../../src/library/delivery";

interface Step {
  change: { type: string };
  patch: Delivery & { promptId: number | null };
  whole: Delivery & { promptId: number | null };
}

const driver = process.env.VQ_DELIVERY_TABLE;
if (!driver) throw new Error("VQ_DELIVERY_TABLE names the core's table (CTest's page_delivery_table sets it)");
const folder = mkdtempSync(join(tmpdir(), "vq-delivery-"));
afterAll(() => rmSync(folder, { recursive: true, force: true }));
const lines = execFileSync(driver, [folder], { encoding: "utf8" }).trim().split("\n").map((line) => JSON.parse(line));
const first = lines[0].whole as Delivery;
const steps = lines.slice(1) as Step[];

// Every record of the snapshot, by list and id.
function records(library: Snapshot) {
  const lists = ["promptTypes", "banks", "tags", "prompts", "sharedBlocks"] as const;
  return new Map(lists.flatMap((list) => (library[list] as { id: number }[]).map((record) => [`${list}:${record.id}`, record] as const)));
}

describe("snapshots rebuilt from patches", () => {
  let held: HeldSnapshot = { version: first.version, library: receive(null, first) };
  test.each(steps.map((step) => [step.change.type, step] as const))("%s", (_type, step) => {
    expect(step.patch.library).toBeUndefined();
    expect(step.patch.base).toBe(held.version);
    const rebuilt = receive(held, step.patch);
    const whole = receive(null, step.whole);
    expect(rebuilt).toEqual(whole);
    expect(JSON.stringify(rebuilt)).toBe(JSON.stringify(whole));
    expect(step.patch.promptId).toBe(step.whole.promptId);
    // A record the patch does not carry is the held object itself; one it carries differs from it.
    const before = records(held.library);
    for (const [key, record] of records(rebuilt)) {
      const old = before.get(key);
      if (old === undefined) continue;
      if (old === record) expect(JSON.stringify(record)).toBe(JSON.stringify(old));
      else expect(JSON.stringify(record)).not.toBe(JSON.stringify(old));
    }
    held = { version: step.patch.version, library: rebuilt };
  });

  test("the table changes every list and leaves one step with nothing to carry", () => {
    const carried = new Set(steps.flatMap((step) => Object.keys(step.patch.patch ?? {})));
    expect([...carried].sort()).toEqual(["banks", "preferences", "promptTypes", "prompts", "sharedBlocks", "tags"]);
    expect(steps.some((step) => Object.keys(step.patch.patch ?? {}).length === 0)).toBe(true);
    expect(steps.some((step) => step.patch.patch?.prompts?.ids !== undefined)).toBe(true);
  });
});
