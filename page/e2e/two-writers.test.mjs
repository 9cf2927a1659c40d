// One library, two writers: the real panel and the real command line (or another program) on the same
// file. Whatever the other writer commits, and whenever, the panel shows it, and a file that a newer app
// upgraded is never written to. The editors' side is in two-writers-editors.test.mjs.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import { dirname } from "node:path";
import { Panel } from "./panel.mjs";
import { NEWER, OLDER_LIBRARY, openPrompt, save, shows, sleep } from "./two-writers-common.mjs";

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
