// The library as it travels from the core (docs/bridge.md): the whole snapshot, or only what differs
// from the snapshot the page holds. A patch is turned back into a whole Snapshot here, before anything
// else sees it; every record the patch does not name keeps its object, so work kept per record (the
// search texts, memoised rows) stays valid for it.
import type { Id, Preferences, Snapshot } from "../bridge";

export interface ListPatch<Record> {
  // The whole order of the list's ids, present only when it is not the held list's order.
  ids?: Id[];
  // Every record that is new or differs from the held one of its id.
  records: Record[];
}

export interface SnapshotPatch {
  promptTypes?: ListPatch<Snapshot["promptTypes"][number]>;
  banks?: ListPatch<Snapshot["banks"][number]>;
  tags?: ListPatch<Snapshot["tags"][number]>;
  prompts?: ListPatch<Snapshot["prompts"][number]>;
  sharedBlocks?: ListPatch<Snapshot["sharedBlocks"][number]>;
  preferences?: Preferences;
}

// One answer that carries a snapshot: `library`, or `base` (the version the patch applies to) and `patch`.
export interface Delivery {
  version: number;
  library?: Snapshot;
  base?: number;
  patch?: SnapshotPatch;
}

export interface HeldSnapshot {
  version: number;
  library: Snapshot;
}

// Thrown when a patch does not fit the held snapshot; the page then asks for the whole one.
export class PatchMismatch extends Error {}

function patchList<Record extends { id: Id }>(held: Record[], patch: ListPatch<Record> | undefined, name: string): Record[] {
  if (!patch) return held;
  const changed = new Map<Id, Record>();
  for (const record of patch.records) changed.set(record.id, record);
  if (changed.size !== patch.records.length) throw new PatchMismatch(`${name}: a record is named twice`);
  if (!patch.ids) {
    let replaced = 0;
    const list = held.map((record) => {
      const next = changed.get(record.id);
      if (next === undefined) return record;
      replaced += 1;
      return next;
    });
    if (replaced !== changed.size) throw new PatchMismatch(`${name}: a record is not in the held list`);
    return list;
  }
  const byId = new Map<Id, Record>();
  for (const record of held) byId.set(record.id, record);
  let used = 0;
  const list = patch.ids.map((id) => {
    const next = changed.get(id);
    if (next !== undefined) {
      used += 1;
      return next;
    }
    const kept = byId.get(id);
    if (kept === undefined) throw new PatchMismatch(`${name}: no record ${id}`);
    return kept;
  });
  if (used !== changed.size) throw new PatchMismatch(`${name}: a record is not in the order`);
  return list;
}

// A patch that carries nothing answers the held snapshot itself.
export function applyPatch(held: Snapshot, patch: SnapshotPatch): Snapshot {
  const next: Snapshot = {
    promptTypes: patchList(held.promptTypes, patch.promptTypes, "promptTypes"),
    banks: patchList(held.banks, patch.banks, "banks"),
    tags: patchList(held.tags, patch.tags, "tags"),
    prompts: patchList(held.prompts, patch.prompts, "prompts"),
    sharedBlocks: patchList(held.sharedBlocks, patch.sharedBlocks, "sharedBlocks"),
    preferences: patch.preferences ?? held.preferences,
  };
  const same = (Object.keys(next) as (keyof Snapshot)[]).every((key) => next[key] === held[key]);
  return same ? held : next;
}

// The whole snapshot a delivery stands for, given what the page holds.
export function receive(held: HeldSnapshot | null, delivery: Delivery): Snapshot {
  if (delivery.library !== undefined) return delivery.library;
  if (delivery.patch === undefined || delivery.base === undefined) throw new PatchMismatch("neither a library nor a patch");
  if (held === null || held.version !== delivery.base) throw new PatchMismatch(`the patch is for version ${delivery.base}`);
  return applyPatch(held.library, delivery.patch);
}
