// One library, two writers: the real panel and the real command line (or another program) on the same
// file. Whatever the other writer commits, and whenever, the panel shows it; an editor never writes
// over it; and a file that a newer app upgraded is never written to.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import { dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { By, Panel } from "./panel.mjs";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const OLDER_LIBRARY = fileURLToPath(new URL("../../tests/data/migrations/v27.sql", import.meta.url));

const CHANGED = "Changes were not saved: This prompt was changed elsewhere; cancel your edits to see the saved version.";
const BLOCK_CHANGED = "Changes were not saved: This shared block was changed elsewhere; cancel your edits to see the saved version.";
const GONE = "Changes were not saved: This item no longer exists. Reload the library.";
const NEWER = "Changes were not saved: This library was created by a newer app. It has not been changed.";

// A new prompt in Personal, or, given an id, only the fields given change.
function save(panel, fields) {
  const defaults = fields.id === undefined ? { bank: "Personal", text: "Written by a script." } : {};
  return panel.cli("save", JSON.stringify({ ...defaults, ...fields })).id;
}

// Within a few seconds of the commit, however loaded the machine; without the watcher's announcement
// it would not come at all. A failure says what the page shows and what the file holds.
async function shows(panel, title) {
  const started = Date.now();
  try {
    await panel.waitFor(`"${title}" on the page`, async () => (await panel.rowTitles()).includes(title), 30000);
  } catch (error) {
    const listed = panel.cli("list").prompts.map((prompt) => prompt.label);
    throw new Error(`${error.message} after ${Date.now() - started} ms; the page shows ${JSON.stringify(await panel.rowTitles())}, the file holds ${JSON.stringify(listed)}`);
  }
}

// The watcher polls once a second from its start and the page loads as soon as it can, so these delays
// after the page first shows the library put the commit before, around and after the first polls.
describe("an outside commit right after start reaches the page", () => {
  for (const delay of [0, 150, 500, 900, 1400]) {
    it(`when it lands ${delay} ms after the library first shows`, async () => {
      const panel = await Panel.start();
      try {
        await sleep(delay);
        save(panel, { name: `Outside ${delay}` });
        await shows(panel, `Outside ${delay}`);
      } finally {
        await panel.stop();
      }
    });
  }
});

describe("an outside commit right after Retry opening library reaches the page", () => {
  for (const delay of [0, 300, 900]) {
    it(`when it lands ${delay} ms after the retried library shows`, async () => {
      const panel = await Panel.start({
        // A file that a newer app claims: the first open fails and the page offers the retry.
        prepare: (panel) => {
          mkdirSync(dirname(panel.libraryPath), { recursive: true });
          execFileSync("sqlite3", [panel.libraryPath], { input: readFileSync(OLDER_LIBRARY) });
          panel.sql("PRAGMA user_version=99");
        },
        // The failed open's text; the empty state's retry is drawn once before the first load starts.
        ready: ".app > .error-message",
      });
      try {
        panel.sql("PRAGMA user_version=27");
        await panel.click("Retry opening library");
        await panel.find("main.workspace");
        await sleep(delay);
        save(panel, { name: `After retry ${delay}` });
        await shows(panel, `After retry ${delay}`);
      } finally {
        await panel.stop();
      }
    });
  }
});

async function openPrompt(panel, label) {
  const row = await panel.findShown(
    By.xpath(`//button[contains(@class, "management-prompt-row")][.//*[contains(@class, "management-prompt-title")]//strong[normalize-space(.)="${label}"]]`),
  );
  await row.click();
  await panel.waitFor(`the editor on ${label}`, async () => (await editorName(panel)) === label);
}

// What a field of the open editor holds, or null without one; read in one step in the page, since the
// editor may be drawn anew at any moment when another writer's change arrives.
function fieldValue(panel, label) {
  return panel.driver.executeScript(
    "return document.querySelector(`form.editor [aria-label=\"${arguments[0]}\"]`)?.value ?? null;",
    label,
  );
}
const editorName = (panel) => fieldValue(panel, "Name");

async function discardEditor(panel) {
  if ((await editorName(panel)) === null) return;
  await panel.click("Cancel");
  if ((await panel.driver.findElements(By.css("dialog[open]"))).length) await panel.click("Discard changes");
  await panel.waitFor("the editor closed", async () => (await editorName(panel)) === null);
}

// Each case opens a prompt of its own in the editor, types into it or not, lets the other writer act
// and then presses Save at once: before the once-a-second watcher could have told the page, so only the
// store's check at the moment of writing stands between the draft and the other writer's data.
describe("the prompt editor and the command line on one prompt", () => {
  let panel;
  before(async () => {
    panel = await Panel.start();
    await panel.click("Manage");
  });
  after(async () => {
    await panel?.stop();
  });

  const cases = [
    {
      name: "a change elsewhere is kept, and the typed draft stays",
      outside: (id) => save(panel, { id, name: "P1 by the agent" }),
      banner: CHANGED,
      stored: (id) => panel.cli("list").prompts.find((prompt) => prompt.id === id)?.label === "P1 by the agent",
    },
    {
      name: "a prompt deleted elsewhere is not brought back",
      outside: (id) => panel.cli("delete-prompt", String(id), "--yes"),
      banner: GONE,
      stored: (id) => !panel.cli("list").prompts.some((prompt) => prompt.id === id),
    },
    {
      name: "a prompt deleted and replaced under the same id keeps the new prompt",
      outside: (id) => {
        panel.cli("delete-prompt", String(id), "--yes");
        assert.equal(save(panel, { name: "P3 replacement", text: "Another prompt." }), id, "SQLite reuses the highest id");
      },
      banner: CHANGED,
      stored: (id) => panel.cli("list").prompts.find((prompt) => prompt.id === id)?.label === "P3 replacement",
    },
  ];
  cases.forEach((each, index) => {
    it(each.name, async () => {
      const label = `P${index + 1}`;
      const id = save(panel, { name: label });
      await panel.waitFor(`${label} listed`, async () => (await panel.manageTitles()).includes(label), 30000);
      await openPrompt(panel, label);
      await panel.type("Name", `${label} typed in the panel`);
      each.outside(id);
      await panel.click("Save");
      await panel.waitFor("the refusal", async () => (await panel.bannerText()) !== "");
      assert.equal(await panel.bannerText(), each.banner);
      assert.ok(each.stored(id), "the other writer's data is as it left it");
      assert.equal(await editorName(panel), `${label} typed in the panel`, "the typed draft stays in the editor");
      await discardEditor(panel);
    });
  });

  it("an editor without changes shows what another writer stored, and closes when its prompt was replaced", async () => {
    const id = save(panel, { name: "P4" });
    await panel.waitFor("P4 listed", async () => (await panel.manageTitles()).includes("P4"), 30000);
    await openPrompt(panel, "P4");
    save(panel, { id, name: "P4 by the agent" });
    await panel.waitFor("the editor following the store", async () => (await editorName(panel)) === "P4 by the agent", 30000);
    panel.cli("delete-prompt", String(id), "--yes");
    assert.equal(save(panel, { name: "P4 replacement" }), id);
    await panel.waitFor("the editor closed", async () => (await editorName(panel)) === null, 30000);
  });
});

async function openBlock(panel, key) {
  const row = await panel.findShown(By.xpath(`//button[contains(@class, "shared-block-row")][.//code[normalize-space(.)="${key}"]]`));
  await row.click();
  await panel.waitFor(`the editor on ${key}`, async () => (await blockEditorKey(panel)) === key);
}

const blockEditorKey = (panel) => fieldValue(panel, "Block name");

describe("the shared-block editor and another writer on one block", () => {
  let panel;
  before(async () => {
    panel = await Panel.start();
    await panel.click("Manage");
    await panel.tab("Shared blocks");
  });
  after(async () => {
    await panel?.stop();
  });

  const sharedBlock = (key) => panel.cli("overview").sharedBlocks.find((block) => block.key === key);
  const blockId = (key) => Number(panel.sql(`SELECT id FROM blocks WHERE prompt_id IS NULL AND key='${key}'`));
  const cases = [
    {
      key: "b1",
      name: "a change elsewhere is kept, and the typed draft stays",
      // The command line changes a shared block through a prompt that uses it.
      outside: (key, promptId) =>
        save(panel, { id: promptId, blocks: [{ key, mode: "one", shared: true, options: [{ text: "by the agent" }] }] }),
      banner: BLOCK_CHANGED,
      stored: (key) => panel.sql(`SELECT group_concat(text) FROM block_options o JOIN blocks b ON b.id=o.block_id WHERE b.key='${key}'`) === "by the agent",
    },
    {
      key: "b2",
      name: "a block deleted elsewhere is not brought back",
      outside: (key) => panel.sql(`DELETE FROM blocks WHERE prompt_id IS NULL AND key='${key}'`),
      banner: GONE,
      stored: (key) => panel.sql(`SELECT count(*) FROM blocks WHERE key='${key}'`) === "0",
    },
    {
      key: "b3",
      name: "a block deleted and replaced under the same id keeps the new block",
      outside: (key) => {
        const id = blockId(key);
        panel.sql(`DELETE FROM blocks WHERE id=${id}; INSERT INTO blocks(prompt_id,key,mode) VALUES (NULL,'other','many');`);
        assert.equal(blockId("other"), id, "SQLite reuses the highest id");
      },
      banner: BLOCK_CHANGED,
      stored: () => panel.sql(`SELECT key||' '||mode FROM blocks WHERE id=(SELECT max(id) FROM blocks)`) === "other many",
    },
  ];
  for (const each of cases) {
    it(each.name, async () => {
      const promptId = save(panel, {
        name: `uses ${each.key}`,
        text: `Say {{${each.key}}}`,
        blocks: [{ key: each.key, mode: "one", shared: true, options: [{ text: "first" }] }],
      });
      await panel.waitFor(`${each.key} listed`, async () => (await panel.driver.findElements(By.xpath(`//button[contains(@class, "shared-block-row")][.//code[normalize-space(.)="${each.key}"]]`))).length > 0, 30000);
      await openBlock(panel, each.key);
      await panel.type("Option 1 text", "typed in the panel");
      each.outside(each.key, promptId);
      await panel.click("Save");
      await panel.waitFor("the refusal", async () => (await panel.bannerText()) !== "");
      assert.equal(await panel.bannerText(), each.banner);
      assert.ok(each.stored(each.key), "the other writer's data is as it left it");
      assert.equal(await fieldValue(panel, "Option 1 text"), "typed in the panel", "the typed draft stays");
      await panel.click("Cancel");
      await panel.click("Discard changes");
      await panel.waitFor("the editor closed", async () => (await blockEditorKey(panel)) === null);
      panel.cli("delete-prompt", String(promptId), "--yes");
    });
  }

  it("an editor without changes closes when its block was deleted elsewhere", async () => {
    const promptId = save(panel, {
      name: "uses b4",
      text: "Say {{b4}}",
      blocks: [{ key: "b4", mode: "one", shared: true, options: [{ text: "first" }] }],
    });
    await panel.waitFor("b4 listed", async () => sharedBlock("b4") !== undefined);
    await panel.waitFor("b4 shown", async () => (await panel.driver.findElements(By.xpath('//button[contains(@class, "shared-block-row")][.//code[normalize-space(.)="b4"]]'))).length > 0, 30000);
    await openBlock(panel, "b4");
    panel.cli("delete-prompt", String(promptId), "--yes");
    panel.sql("DELETE FROM blocks WHERE prompt_id IS NULL AND key='b4'");
    await panel.waitFor("the editor closed", async () => (await blockEditorKey(panel)) === null, 30000);
  });
});

describe("a library a newer app upgraded while the panel is open", () => {
  let panel;
  before(async () => {
    panel = await Panel.start();
  });
  after(async () => {
    await panel?.stop();
  });

  it("refuses the panel's changes with the command line's sentence, changes nothing, and still shows the library", async () => {
    save(panel, { name: "Kept" });
    await shows(panel, "Kept");
    await panel.click("Manage");
    await openPrompt(panel, "Kept");
    panel.sql("PRAGMA user_version=29");
    await panel.type("Name", "Written anyway");
    await panel.click("Save");
    await panel.waitFor("the refusal", async () => (await panel.bannerText()) !== "");
    assert.equal(await panel.bannerText(), NEWER);
    assert.equal(panel.sql("SELECT group_concat(name) FROM prompts"), "Kept");
    assert.equal(panel.sql("PRAGMA user_version"), "29");
    assert.deepEqual(await panel.manageTitles(), ["Kept"], "the library is still shown");
  });
});
