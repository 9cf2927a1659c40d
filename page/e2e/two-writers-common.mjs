// What the two-writers suites share: the command line's save, the prompt editor as a user finds it,
// and the texts the page shows when the store refuses a change.
import assert from "node:assert/strict";
import { after, before } from "node:test";
import { fileURLToPath } from "node:url";
import { By, Panel } from "./panel.mjs";

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
export const OLDER_LIBRARY = fileURLToPath(new URL("../../tests/data/migrations/v27.sql", import.meta.url));

export const CHANGED = "Changes were not saved: This prompt was changed elsewhere; cancel your edits to see the saved version.";
export const BLOCK_CHANGED = "Changes were not saved: This shared block was changed elsewhere; cancel your edits to see the saved version.";
export const GONE = "Changes were not saved: This item no longer exists. Reload the library.";
export const NEWER = "Changes were not saved: This library was created by a newer app. It has not been changed.";

// A new prompt in Personal, or, given an id, only the fields given change.
export function save(panel, fields) {
  const defaults = fields.id === undefined ? { bank: "Personal", text: "Written by a script." } : {};
  return panel.cli("save", JSON.stringify({ ...defaults, ...fields })).id;
}

// Deletes prompt `id`, the highest, and saves a new prompt `name` in its place under the same id.
export function replacePrompt(panel, id, name) {
  panel.cli("delete-prompt", String(id), "--yes");
  assert.equal(save(panel, { name, text: "Another prompt." }), id, "SQLite reuses the highest id");
}

// Within a few seconds of the commit, however loaded the machine; without the watcher's announcement
// it would not come at all. A failure says what the page shows and what the file holds.
export async function shows(panel, title) {
  const started = Date.now();
  try {
    await panel.waitFor(`"${title}" on the page`, async () => (await panel.rowTitles()).includes(title), 30000);
  } catch (error) {
    const listed = panel.cli("list").prompts.map((prompt) => prompt.label);
    throw new Error(`${error.message} after ${Date.now() - started} ms; the page shows ${JSON.stringify(await panel.rowTitles())}, the file holds ${JSON.stringify(listed)}`);
  }
}

export async function openPrompt(panel, label) {
  const row = await panel.findShown(
    By.xpath(`//button[contains(@class, "management-prompt-row")][.//*[contains(@class, "management-prompt-title")]//strong[normalize-space(.)="${label}"]]`),
  );
  await row.click();
  await panel.waitFor(`the editor on ${label}`, async () => (await editorName(panel)) === label);
}

// What a field of the open editor holds, or null without one; read in one step in the page, since the
// editor may be drawn anew at any moment when another writer's change arrives.
export function fieldValue(panel, label) {
  return panel.driver.executeScript(
    "return document.querySelector(`form.editor [aria-label=\"${arguments[0]}\"]`)?.value ?? null;",
    label,
  );
}
export const editorName = (panel) => fieldValue(panel, "Name");

export async function discardEditor(panel) {
  if ((await editorName(panel)) === null) return;
  await panel.click("Cancel");
  if ((await panel.driver.findElements(By.css("dialog[open]"))).length) await panel.click("Discard changes");
  await panel.waitFor("the editor closed", async () => (await editorName(panel)) === null);
}


// One panel for the cases of a describe block: started before them, handed to `keep`, made ready by
// `prepare`, and stopped after them.
export function panelForCases(keep, prepare = async () => {}) {
  let started = null;
  before(async () => {
    started = await Panel.start();
    keep(started);
    await prepare(started);
  });
  after(async () => {
    await started?.stop();
  });
}
