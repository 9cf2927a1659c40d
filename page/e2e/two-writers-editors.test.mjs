// One library, two writers, and the panel's editors: whatever the command line (or another program)
// stores after an editor opened, a Save or a Delete of that editor never overwrites or deletes it, and
// an editor without unsaved changes never shows a deleted record as current.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { By } from "./panel.mjs";
import { BLOCK_CHANGED, CHANGED, GONE, discardEditor, editorName, fieldValue, openPrompt, panelForCases, replacePrompt, save, sleep } from "./two-writers-common.mjs";

// Each case opens a prompt of its own in the editor, types into it or not, lets the other writer act
// and then presses Save at once: before the once-a-second watcher could have told the page, so only the
// store's check at the moment of writing stands between the draft and the other writer's data.
describe("the prompt editor and the command line on one prompt", () => {
  let panel;
  panelForCases((started) => (panel = started), async (started) => {
    await started.click("Manage");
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
      outside: (id) => replacePrompt(panel, id, "P3 replacement"),
      banner: CHANGED,
      stored: (id) => panel.cli("list").prompts.find((prompt) => prompt.id === id)?.label === "P3 replacement",
    },
    // A tag rename or delete leaves the prompt's updatedAt as it was; the draft still carries the old name.
    {
      name: "a tag renamed elsewhere is not brought back under its old name",
      tags: ["draft5"],
      outside: () => panel.cli("tag-rename", String(tagId("draft5")), "final5"),
      banner: CHANGED,
      stored: (id) => JSON.stringify(tagsOf(id)) === '["final5"]' && tagId("draft5") === undefined,
    },
    {
      name: "a tag deleted elsewhere is not brought back",
      tags: ["draft6"],
      outside: () => panel.cli("tag-delete", String(tagId("draft6")), "--yes"),
      banner: CHANGED,
      stored: (id) => JSON.stringify(tagsOf(id)) === "[]" && tagId("draft6") === undefined,
    },
  ];
  const tagId = (name) => panel.cli("overview").tags.find((tag) => tag.name === name)?.id;
  const tagsOf = (id) => panel.cli("list").prompts.find((prompt) => prompt.id === id)?.tags;
  cases.forEach((each, index) => {
    it(each.name, async () => {
      const label = `P${index + 1}`;
      // Another prompt carries the tag too, as in a library where a tag is worth renaming.
      if (each.tags) save(panel, { name: `${label} bystander`, tags: each.tags });
      const id = save(panel, { name: label, ...(each.tags ? { tags: each.tags } : {}) });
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
    const id = save(panel, { name: "C1" });
    await panel.waitFor("C1 listed", async () => (await panel.manageTitles()).includes("C1"), 30000);
    await openPrompt(panel, "C1");
    save(panel, { id, name: "C1 by the agent" });
    await panel.waitFor("the editor following the store", async () => (await editorName(panel)) === "C1 by the agent", 30000);
    replacePrompt(panel, id, "C1 replacement");
    await panel.waitFor("the editor closed", async () => (await editorName(panel)) === null, 30000);
  });
});

// Delete in the editor asks first; the other writer acts while the question is on screen, naming the
// prompt as the editor opened it. Confirming must never delete what the other writer stored since.
describe("Delete in the prompt editor and the command line on one prompt", () => {
  let panel;
  panelForCases((started) => (panel = started), async (started) => {
    await started.click("Manage");
  });

  const label = (id) => panel.cli("list").prompts.find((prompt) => prompt.id === id)?.label;
  const cases = [
    {
      name: "a prompt replaced under the same id keeps the new prompt",
      typed: true,
      outside: (id) => replacePrompt(panel, id, "Innocent 1"),
      stored: (id) => label(id) === "Innocent 1",
    },
    {
      name: "a prompt rewritten elsewhere keeps the rewrite",
      typed: true,
      outside: (id) => save(panel, { id, text: "Rewritten by the agent." }),
      stored: (id) => panel.cli("get", String(id)).text === "Rewritten by the agent.",
    },
    {
      name: "a clean editor's prompt replaced under the same id keeps the new prompt",
      typed: false,
      outside: (id) => replacePrompt(panel, id, "Innocent 3"),
      stored: (id) => label(id) === "Innocent 3",
    },
  ];
  cases.forEach((each, index) => {
    it(each.name, async () => {
      const name = `D${index + 1}`;
      const id = save(panel, { name });
      await panel.waitFor(`${name} listed`, async () => (await panel.manageTitles()).includes(name), 30000);
      await openPrompt(panel, name);
      if (each.typed) await panel.type("Name", `${name} typed in the panel`);
      await panel.click("Delete", "//form[contains(@class, 'editor')]");
      const question = await panel.findShown(By.css("dialog[open] h2"));
      assert.equal(await question.getText(), `Delete “${name}”?`);
      each.outside(id);
      await panel.click("Delete", "//dialog[@open]");
      const refusal = await panel.findShown(By.css('dialog[open] [role="alert"] span'), 30000);
      assert.equal(await refusal.getText(), CHANGED);
      assert.ok(each.stored(id), "the other writer's data is as it left it");
      await panel.click("Cancel", "//dialog[@open]");
      await panel.waitFor("the question closed", async () => (await panel.driver.findElements(By.css("dialog[open]"))).length === 0);
      if (each.typed) assert.equal(await editorName(panel), `${name} typed in the panel`, "the typed draft stays in the editor");
      await discardEditor(panel);
      panel.cli("delete-prompt", String(id), "--yes");
    });
  });
});

// The library the page holds lists only what the filters show; a clean editor must still close when its
// prompt is gone.
describe("a clean editor on a prompt the bank filter hides", () => {
  let panel;
  panelForCases((started) => (panel = started), async (started) => {
    started.cli("bank-create", "Elsewhere");
    await started.click("Manage");
  });

  const cases = [
    { name: "closes when the prompt is deleted elsewhere", outside: (id) => panel.cli("delete-prompt", String(id), "--yes") },
    {
      name: "closes when the prompt is deleted and replaced under the same id",
      outside: (id) => replacePrompt(panel, id, "H2 replacement"),
    },
    {
      name: "follows what another writer stored, and stays open",
      outside: (id) => save(panel, { id, name: "H3 by the agent" }),
      open: "H3 by the agent",
    },
  ];
  cases.forEach((each, index) => {
    it(each.name, async () => {
      const name = `H${index + 1}`;
      await panel.choose("Bank filter", "All banks");
      const id = save(panel, { name });
      await panel.waitFor(`${name} listed`, async () => (await panel.manageTitles()).includes(name), 30000);
      await openPrompt(panel, name);
      await panel.choose("Bank filter", "Elsewhere");
      await panel.waitFor(`${name} hidden`, async () => !(await panel.manageTitles()).includes(name));
      assert.equal(await editorName(panel), name, "a prompt the filter hides stays open");
      each.outside(id);
      const expected = each.open ?? null;
      await panel.waitFor(expected === null ? "the editor closed" : `the editor on ${expected}`, async () => (await editorName(panel)) === expected, 30000);
      if (expected !== null) await discardEditor(panel);
    });
  });
});

// A shared block edited inside the prompt editor travels with the prompt's save; another writer's later
// version of that block must not be overwritten by it.
describe("a shared block edited in the prompt editor and the command line on one block", () => {
  let panel;
  panelForCases((started) => (panel = started), async (started) => {
    await started.click("Manage");
  });

  const tone = (key, options) => ({ key, mode: "one", shared: true, options });
  const optionTexts = (key) =>
    panel.sql(
      `SELECT group_concat(option,'|') FROM (SELECT o.name||'='||o.text AS option FROM block_options o JOIN blocks b ON b.id=o.block_id ` +
        `WHERE b.key='${key}' AND b.prompt_id IS NULL ORDER BY o.position)`,
    );
  const cases = [
    { name: "options sent with their ids", withIds: true },
    { name: "options sent without ids", withIds: false },
  ];
  cases.forEach((each, index) => {
    it(`the agent's change is kept, and the typed draft stays: ${each.name}`, async () => {
      const key = `tone${index + 1}`;
      const alpha = `Alpha ${index + 1}`;
      save(panel, { name: alpha, text: `Say {{${key}}}`, blocks: [tone(key, [{ name: "Warm", text: "warm words" }, { name: "Cool", text: "cool words" }])] });
      const beta = save(panel, { name: `Beta ${index + 1}`, text: `Also {{${key}}}` });
      await panel.waitFor(`${alpha} listed`, async () => (await panel.manageTitles()).includes(alpha), 30000);
      await openPrompt(panel, alpha);
      const fold = By.xpath(`//form[contains(@class, "editor")]//button[contains(@class, "block-toggle")][.//code[normalize-space(.)="${key}"]]`);
      await (await panel.findShown(fold)).click();
      await panel.type("Option 1 text", "warm words (panel)", "//form[contains(@class, 'editor')]");

      const stored = panel.cli("get", String(beta)).sharedBlocksUsed.find((block) => block.key === key);
      const options = stored.options.map((option) => (each.withIds ? option : { name: option.name, text: option.text }));
      options[1] = { ...options[1], text: "cool words (agent)" };
      save(panel, { id: beta, blocks: [{ ...tone(key, []), ...(each.withIds ? { id: stored.id } : {}), options: [...options, { name: "Hot", text: "hot words" }] }] });
      const agents = "Warm=warm words|Cool=cool words (agent)|Hot=hot words";
      assert.equal(optionTexts(key), agents);
      // Time for the watcher's reload (the store refuses the save with or without it); the editor keeps
      // its unsaved edit through it.
      await sleep(2500);
      assert.equal(await fieldValue(panel, "Option 1 text"), "warm words (panel)");

      await panel.click("Save");
      await panel.waitFor("the refusal", async () => (await panel.bannerText()) !== "");
      assert.equal(await panel.bannerText(), BLOCK_CHANGED);
      assert.equal(optionTexts(key), agents, "the agent's options are as it left them");
      assert.equal(await fieldValue(panel, "Option 1 text"), "warm words (panel)", "the typed draft stays");
      await discardEditor(panel);
    });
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
  panelForCases((started) => (panel = started), async (started) => {
    await started.click("Manage");
    await started.tab("Shared blocks");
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

