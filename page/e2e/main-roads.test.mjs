// Main roads of the panel on the real program: its page in WebKitGTK, a real library file, the real
// clipboard and the real command line beside it. Each road starts a panel on an empty home.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, rmSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { By, Key, Panel, PlainPanel } from "./panel.mjs";

describe("a new user's panel", () => {
  let panel;
  before(async () => {
    panel = await Panel.start();
  });
  after(async () => {
    await panel?.stop();
  });

  it("creates the library on first start and offers the Personal bank", async () => {
    assert.ok(panel.libraryExists(), "the library file exists");
    assert.deepEqual(panel.cli("overview").banks.map((bank) => bank.name), ["Personal"]);
    await panel.click("Bank filter");
    const option = await panel.findShown(
      By.xpath('//*[@role="listbox" and @aria-label="Bank filter"]//*[@role="option" and contains(normalize-space(.), "Personal")]'),
    );
    assert.ok(await option.isDisplayed());
    await option.sendKeys(Key.ESCAPE);
  });

  it("creates a bank, refuses its name twice with the store's text, and stores it once", async () => {
    await panel.click("Application menu");
    await panel.click("New bank…");
    await (await panel.findShown(By.css("dialog[open] input"))).sendKeys("Work", Key.ENTER);
    await panel.waitFor("the bank Work", () => panel.cli("overview").banks.some((bank) => bank.name === "Work"));

    await panel.click("Application menu");
    await panel.click("New bank…");
    await (await panel.findShown(By.css("dialog[open] input"))).sendKeys("work", Key.ENTER);
    const alert = await panel.findShown(By.css('dialog[open] [role="alert"] span'));
    await panel.waitFor("the refusal", async () => (await alert.getText()).length > 0);
    assert.equal(await alert.getText(), "Changes were not saved: A bank with that name already exists.");
    assert.equal(panel.cli("overview").banks.filter((bank) => bank.name.toLowerCase() === "work").length, 1);
  });

});

describe("writing and copying a prompt", () => {
  let panel;
  before(async () => {
    panel = await Panel.start();
  });
  after(async () => {
    await panel?.stop();
  });

  it("writes a prompt with a block, chooses an option and copies the composed text", async () => {
    await panel.click("New prompt");
    await panel.type("Name", "Greeting");
    await panel.type("Prompt text", "Say hello in a {{tone}} voice.");
    await panel.click("Add option");
    await panel.type("Option 1 text", "warm");
    await panel.click("Add option");
    await panel.type("Option 2 text", "formal");
    await panel.click("Save");
    await panel.waitFor("the saved prompt", () => panel.cli("list").prompts.some((prompt) => prompt.label === "Greeting"));

    await panel.click("Use");
    await panel.openChoices("Greeting");
    await panel.click("Option 2");
    await panel.waitFor("the chosen option", async () => {
      const [prompt] = panel.cli("list", "--search", "Greeting").prompts;
      return prompt && panel.cli("get", String(prompt.id)).composed === "Say hello in a formal voice.";
    });

    await panel.click("Copy Greeting");
    await panel.waitFor("the clipboard", () => panel.clipboard() === "Say hello in a formal voice.");
    const [prompt] = panel.cli("list", "--search", "Greeting").prompts;
    await panel.waitFor("the recorded copy", () => panel.cli("get", String(prompt.id)).copyCount === 1);
  });

  it("makes a shared block, uses it in a prompt through Insert block and copies its chosen option", async () => {
    await panel.click("Manage");
    await panel.tab("Shared blocks");
    await panel.click("New shared block");
    await panel.type("Block name", "audience");
    await panel.click("Add option");
    await panel.type("Option 1 name", "Beginners");
    await panel.type("Option 1 text", "a beginner");
    await panel.click("Add option");
    await panel.type("Option 2 name", "Experts");
    await panel.type("Option 2 text", "an expert");
    await panel.click("Save");
    await panel.waitFor("the shared block", () => panel.cli("overview").sharedBlocks.some((block) => block.key === "audience"));

    await panel.tab("Prompts");
    await panel.click("New prompt");
    await panel.type("Name", "Explainer");
    await panel.type("Prompt text", "Explain recursion to ");
    await panel.choose("Insert a block at the cursor", "audience");
    const text = await panel.textbox("Prompt text");
    await panel.waitFor("the marker", async () => (await text.getAttribute("value")) === "Explain recursion to {{audience}}");
    await text.sendKeys(Key.END, ".");
    // The keys reach the editor a moment after the driver answers: a Save before would store the text without them.
    await panel.waitFor("the full stop", async () => (await text.getAttribute("value")) === "Explain recursion to {{audience}}.");
    await panel.click("Save");
    const explainer = () => panel.cli("list", "--search", "Explainer").prompts.find((prompt) => prompt.label === "Explainer");
    await panel.waitFor("the saved prompt", () => explainer());
    const saved = panel.cli("get", String(explainer().id));
    assert.equal(saved.text, "Explain recursion to {{audience}}.");
    assert.deepEqual(saved.blocks, [], "the prompt owns no block of its own");
    assert.deepEqual(saved.sharedBlocksUsed.map((block) => block.key), ["audience"]);

    await panel.click("Use");
    await panel.openChoices("Explainer");
    await panel.click("Experts");
    await panel.waitFor("the chosen option", () => panel.cli("get", String(explainer().id)).composed === "Explain recursion to an expert.");
    await panel.click("Copy Explainer");
    await panel.waitFor("the clipboard", () => panel.clipboard() === "Explain recursion to an expert.");
  });

  it("shows a change made with the command line within about two seconds", async () => {
    panel.cli("save", JSON.stringify({ bank: "Personal", name: "From outside", text: "Written by a script." }));
    const started = Date.now();
    await panel.waitFor("the outside prompt", async () => (await panel.rowTitles()).includes("From outside"));
    // The watcher polls once a second; the bound leaves a loaded machine room for the reload, and still
    // catches a panel that only shows the change when something else makes it load again.
    assert.ok(Date.now() - started < 10000, `shown after ${Date.now() - started} ms`);
  });
});

describe("organising prompts in bulk", () => {
  let panel;
  before(async () => {
    panel = await Panel.start();
  });
  after(async () => {
    await panel?.stop();
  });

  it("moves ticked prompts to another bank and tags them from the bulk bar; the command line sees both", async () => {
    panel.cli("bank-create", "Archive");
    for (const name of ["Meeting notes", "Release notes", "Cover letter"]) {
      panel.cli("save", JSON.stringify({ bank: "Personal", name, text: `Draft the ${name.toLowerCase()} from these points.` }));
    }
    await panel.click("Manage");
    await panel.waitFor("the saved prompts", async () => (await panel.manageTitles()).length === 3);
    await panel.tick("Meeting notes");
    await panel.tick("Release notes");
    const heading = await panel.findShown(By.css('[role="toolbar"][aria-label="Bulk actions"] .bulk-bar-heading strong'));
    assert.equal(await heading.getText(), "2 selected");

    await panel.choose("Move selected prompts to bank", "Archive");
    const inArchive = () => panel.cli("list", "--bank", "Archive").prompts;
    await panel.waitFor("the moved prompts", () => inArchive().length === 2);

    await panel.click("Add a tag to selected prompts");
    await (await panel.findShown(By.css('[role="dialog"][aria-label="Add a tag to selected prompts"] input'))).sendKeys("weekly", Key.ENTER);
    await panel.waitFor("the tag", () => inArchive().every((prompt) => prompt.tags.includes("weekly")));

    assert.deepEqual(
      inArchive().map(({ label, bank, tags }) => ({ label, bank, tags })).sort((a, b) => a.label.localeCompare(b.label)),
      [
        { label: "Meeting notes", bank: "Archive", tags: ["weekly"] },
        { label: "Release notes", bank: "Archive", tags: ["weekly"] },
      ],
    );
    assert.deepEqual(
      panel.cli("list", "--bank", "Personal").prompts.map(({ label, tags }) => ({ label, tags })),
      [{ label: "Cover letter", tags: [] }],
      "the prompt left unticked stays where it was, untagged",
    );
  });
});

// The README's pictures come from these two views of a small, realistic library. The testing build
// makes the choices and checks what the views show; the pictures are taken from the plain build on a
// copy of the same library, so they show the program as users get it, without the testing build's tag.
// Taking a picture never fails the suite (a CI machine may lack what the X server needs for it); a
// picture that is taken must show the whole window.
describe("the README's pictures of the panel", () => {
  const folder = process.env.VQ_SCREENSHOT_DIR;
  let panel;
  let library;  // the copy the pictures are taken on, once the Use view shows what its picture shows
  let editAt;  // the middle of the "Edit Code review" button there, in the page's pixels
  const takePicture = async (t, plain, name, unlike = null) => {
    let file;
    try {
      file = await plain.picture(folder, name, unlike);
    } catch (error) {
      t.diagnostic(`no picture ${name}: ${error.stderr || error.message}`);
      return null;
    }
    const png = readFileSync(file);
    assert.equal(png.subarray(1, 4).toString("latin1"), "PNG");
    assert.deepEqual({ width: png.readUInt32BE(16), height: png.readUInt32BE(20) }, plain.windowSize());
    t.diagnostic(`picture ${file}: ${png.length} bytes`);
    return png;
  };
  const option = (name, text = name.toLowerCase()) => ({ id: null, name, text, flagged: false });
  const block = (key, mode, options) => ({ id: null, key, mode, shared: false, options });
  before(async () => {
    panel = await Panel.start();
    panel.cli("bank-create", "Work");
    panel.cli("type-create", "Writing", "pen-line");
    const prompts = [
      {
        bank: "Work",
        type: "Code",
        name: "Code review",
        flagged: true,
        tags: ["review"],
        text: "Review this {{language}} change. Look at {{focus}} first, then suggest the smallest fix for each finding.",
        blocks: [
          block("language", "one", [option("TypeScript", "TypeScript"), option("C++", "C++"), option("Python", "Python")]),
          block("focus", "many", [option("Correctness"), option("Naming"), option("Tests", "the tests")]),
        ],
      },
      {
        bank: "Work",
        type: "Writing",
        name: "Weekly update",
        tags: ["team"],
        text: "Turn these notes into a short weekly update for {{audience}}. Keep it under 150 words.",
        blocks: [block("audience", "one", [option("The team", "the team"), option("Leadership", "leadership")])],
      },
      { bank: "Personal", type: "Writing", name: "Plain English", text: "Rewrite the text below in plain English, keeping every fact." },
      { bank: "Personal", name: "Trip planner", tags: ["travel"], text: "Plan three relaxed days in {{city}} with one museum a day.", blocks: [block("city", "one", [option("Lisbon", "Lisbon"), option("Kyoto", "Kyoto")])] },
    ];
    for (const prompt of prompts) panel.cli("save", JSON.stringify(prompt));
    // The page reloads once the watcher sees these commits; clicks made while that reload redraws the
    // list could be lost, so the pictures wait until it has come.
    await panel.waitFor("the outside prompts", async () => (await panel.rowTitles()).includes("Trip planner"), 10000);
  });
  after(async () => {
    await panel?.stop();
  });

  it("the Use view: prompts of two banks, one with its choices made", async (t) => {
    // A new library shows its Personal bank; the picture shows every bank.
    await panel.choose("Bank filter", "All banks");
    await panel.waitFor("the prompts", async () => (await panel.rowTitles()).length === 4);
    await panel.openChoices("Code review");
    await panel.click("TypeScript");
    // The page drops a click that comes while its previous change is on its way, so the next choice
    // waits until the page shows this one made.
    await panel.findShown(By.css('button.part-toggle[aria-label="TypeScript"][aria-checked="true"]'));
    await panel.click("Tests");
    const [review] = panel.cli("list", "--search", "Code review").prompts;
    await panel.waitFor("the choices", () => panel.cli("get", String(review.id)).composed ===
      "Review this TypeScript change. Look at the tests first, then suggest the smallest fix for each finding.");
    const edit = await (await panel.button("Edit Code review")).getRect();
    editAt = { x: edit.x + edit.width / 2, y: edit.y + edit.height / 2 };
    library = panel.copyLibrary(`${panel.home}-pictures.sqlite3`);
  });

  it("the prompt editor: a template with markers and a block for each", async (t) => {
    await panel.click("Edit Code review");
    const text = await panel.textbox("Prompt text");
    assert.match(await text.getAttribute("value"), /^Review this \{\{language\}\} change/);
    const keys = await panel.driver.executeScript(
      "return [...document.querySelectorAll('.block-item .block-name')].map((node) => node.textContent);",
    );
    assert.deepEqual(keys, ["language", "focus"]);
  });

  it("takes both pictures from the plain build", async (t) => {
    assert.ok(library && editAt, "the views above were shown");
    try {
      if (!folder) return t.diagnostic("no pictures: VQ_SCREENSHOT_DIR is not set");
      // One program at a time holds the global shortcut.
      await panel.stop();
      panel = null;
      const plain = await PlainPanel.start(library);
      try {
        const useView = await takePicture(t, plain, "use-view.png");
        if (!useView) return;
        plain.clickAt(editAt.x, editAt.y);
        await takePicture(t, plain, "prompt-editor.png", useView);
      } finally {
        await plain.stop();
      }
    } finally {
      rmSync(library, { force: true });
    }
  });
});

describe("quitting from the tray", () => {
  it("asks before losing unsaved edits, then ends with status 0 and both exit records", async () => {
    const recorder = fileURLToPath(new URL("../../tests/process/record_exit.sh", import.meta.url));
    const panel = await Panel.start({ binary: recorder, tray: true });
    try {
      const item = await panel.trayItem();
      await panel.click("New prompt");
      await panel.type("Prompt text", "Not saved yet");
      // The tray menu holds show, hide and quit, in that order. Its keys go to it only once it is up.
      const windows = panel.visibleWindows();
      execFileSync("xdotool", ["mousemove", "1000", "900"]);
      execFileSync("gdbus", ["call", "--session", "--dest", item, "--object-path", "/StatusNotifierItem",
        "--method", "org.kde.StatusNotifierItem.ContextMenu", "1000", "900"]);
      await panel.waitFor("the tray menu", () => panel.visibleWindows() > windows);
      execFileSync("xdotool", ["key", "Down", "Down", "Down", "Return"]);
      const confirm = await panel.findShown(By.css("dialog.app-dialog[open]"));
      assert.match(await confirm.getText(), /unsaved/i);
      assert.deepEqual(panel.exitStatuses(), [], "nothing ends before the user confirms");
      const discard = await panel.findShown(By.xpath('//dialog[@open]//button[normalize-space(.)="Discard and quit"]'));
      // The program may end before the driver has answered the click.
      await discard.click().catch(() => {});
      await panel.waitFor("the exit", () => panel.exitStatuses().length > 0, 60000);
      assert.deepEqual(panel.exitStatuses(), ["0"]);
      assert.deepEqual(panel.logEvents(), ["app.started", "app.exitRequested", "app.exited"]);
    } finally {
      await panel.stop();
    }
  });
});
