// Measures the Use view over the generated library in Debian's chromium: the first render after the
// library arrives, and the render that follows a choice click, a search keystroke and a type-filter
// change. Arguments: the prompt count and the number of runs (default 10000 and 7); reads the page
// build from dist/ or $VQ_PAGE_DIST.
//
// The fake host here answers like the real one: with JSON text, which the page parses, so no object
// of one snapshot is shared with the next. Times are taken inside the page: from the moment
// an answer is handed over (or the key goes down) to the first DOM mutation that shows the result
// ("rendered"), and to the following animation frame ("frame").
import { readFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { generatedLibrary } from "./generated-library.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(process.env.VQ_PAGE_DIST ?? path.join(here, "../dist"));
const count = Number(process.argv[2] ?? 10000);
const runs = Number(process.argv[3] ?? 7);
const origin = "http://vellum.bench";
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2", ".json": "application/json" };

// Runs in the page before any of its scripts.
const host = String.raw`(() => {
  const bench = (window.__bench = { answeredAt: 0, keyAt: 0, watch: null, result: null, firstRows: null });
  let text = null;
  const libraryText = async () => (text ??= await (await fetch("/bench/library.json")).text());
  const preferences = {};
  const choices = new Map();
  const fresh = async () => {
    const library = JSON.parse(await libraryText());
    Object.assign(library.preferences, preferences);
    for (const prompt of library.prompts) if (choices.has(prompt.id)) prompt.chosenOptionIds = choices.get(prompt.id);
    if (library.preferences.promptTypeIds.length > 0) {
      const wanted = new Set(library.preferences.promptTypeIds);
      library.prompts = library.prompts.filter((prompt) => prompt.promptTypeId !== null && wanted.has(prompt.promptTypeId));
    }
    return library;
  };
  // Preferences and choices are kept here and laid over every fresh snapshot.
  const apply = (library, change) => {
    if (change.type === "setChoice") {
      const prompt = library.prompts.find((each) => each.id === change.id);
      const block = [...prompt.blocks, ...library.sharedBlocks].find((each) => each.options.some((option) => option.id === change.optionId));
      let chosen = prompt.chosenOptionIds;
      if (block.mode === "one") chosen = chosen.filter((id) => !block.options.some((option) => option.id === id));
      chosen = chosen.filter((id) => id !== change.optionId);
      if (change.chosen) chosen = [...chosen, change.optionId];
      choices.set(prompt.id, chosen);
      prompt.chosenOptionIds = chosen;
    }
  };
  const remember = (change) => {
    if (change.type === "selectPromptTypes") preferences.promptTypeIds = [...new Set(change.promptTypeIds)].sort((a, b) => a - b);
    if (change.type === "setPromptExpanded") preferences.expandedPromptIds = change.expanded ? [change.id] : [];
  };
  const hand = (value) => {
    const text = JSON.stringify(value);
    bench.answeredAt = performance.now();
    return text;
  };
  const answers = {
    load_library: async () => hand(await fresh()),
    change_library: async ({ change }) => {
      remember(change);
      const library = await fresh();
      apply(library, change);
      return hand({ library, promptId: null });
    },
    runtime_info: async () => JSON.stringify({ testLibrary: true, macOS: true, updaterLogPath: "/tmp/u.jsonl", appVersion: "1.14.0" }),
  };
  window.__vellumQuills = {
    post: ({ cmd, args }) => (answers[cmd] ? answers[cmd](args) : Promise.resolve("null")),
    listen: () => 1,
    unlisten: () => {},
    emit: () => {},
  };

  // The first DOM mutation batch after which the condition holds, and the frame after it.
  bench.arm = (condition) => {
    bench.result = null;
    bench.watch = () => {
      if (!condition()) return;
      bench.watch = null;
      const rendered = performance.now();
      requestAnimationFrame(() => setTimeout(() => (bench.result = { rendered, frame: performance.now() }), 0));
    };
  };
  new MutationObserver(() => bench.watch?.()).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  document.addEventListener("keydown", () => (bench.keyAt = performance.now()), true);
  bench.arm(() => document.querySelector(".prompt-item") !== null);
})();`;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function main() {
  if (!existsSync(path.join(dist, "index.html"))) throw new Error(`no page build in ${dist}`);
  const libraryText = JSON.stringify(generatedLibrary(count));
  const browser = await chromium.launch({ executablePath: process.env.VQ_CHROMIUM ?? "/usr/bin/chromium", headless: true, args: ["--no-sandbox", "--disable-gpu"] });
  const figures = { first: [], choice: [], keystroke: [], filter: [] };
  try {
    for (let run = 0; run < runs; run += 1) {
      const context = await browser.newContext({ viewport: { width: 420, height: 800 } });
      await context.route(`${origin}/**`, async (route) => {
        const url = new URL(route.request().url());
        if (url.pathname === "/bench/library.json") return route.fulfill({ status: 200, contentType: types[".json"], body: libraryText });
        const file = path.join(dist, url.pathname === "/" ? "index.html" : url.pathname.slice(1));
        if (!file.startsWith(dist) || !existsSync(file)) return route.fulfill({ status: 404, body: "" });
        return route.fulfill({ status: 200, contentType: types[path.extname(file)] ?? "application/octet-stream", body: await readFile(file) });
      });
      await context.addInitScript({ content: host });
      const page = await context.newPage();
      await page.goto(`${origin}/index.html`);
      const result = () => page.waitForFunction(() => window.__bench.result, null, { timeout: 60_000, polling: 20 }).then((handle) => handle.jsonValue());

      const first = await result();
      const answeredAt = await page.evaluate(() => window.__bench.answeredAt);
      figures.first.push(first.rendered - answeredAt);

      // A choice click: an option in the first open panel; the first prompt's is opened when none is.
      if ((await page.locator(".prompt-sub").count()) === 0) await page.locator(".prompt-parts-toggle").first().click();
      const option = page.locator(".prompt-sub .part-toggle[aria-checked=false]").first();
      const label = await option.getAttribute("aria-label");
      const group = await option.locator("xpath=..").getAttribute("aria-label");
      const item = option.locator("xpath=ancestor::div[contains(@class,'prompt-item')]");
      const copyLabel = await item.locator(".prompt-copy").getAttribute("aria-label");
      await page.evaluate(
        ([copy, key, name]) =>
          window.__bench.arm(() => {
            const button = document.querySelector(`.prompt-copy[aria-label="${copy}"]`);
            const toggle = button?.closest(".prompt-item")?.querySelector(`[aria-label="${key}"] [aria-label="${name}"]`);
            return toggle?.getAttribute("aria-checked") === "true";
          }),
        [copyLabel, group, label],
      );
      await option.click();
      const chosen = await result();
      figures.choice.push(chosen.rendered - (await page.evaluate(() => window.__bench.answeredAt)));

      // Search keystrokes: each narrows the list further.
      const search = page.getByRole("textbox", { name: "Search prompts and tags" });
      await search.click();
      for (const key of ["9", "9", "5"]) {
        const before = await page.locator(".use-footer span").first().textContent();
        await page.evaluate((text) => window.__bench.arm(() => document.querySelector(".use-footer span")?.textContent !== text), before);
        await page.keyboard.press(key);
        const typed = await result();
        figures.keystroke.push(typed.rendered - (await page.evaluate(() => window.__bench.keyAt)));
      }
      await search.fill("");

      // A type filter change through its chip.
      const chip = page.getByRole("group", { name: "Filter by type" }).getByRole("button", { name: "Code", exact: true });
      const unfiltered = await page.locator(".use-footer span").first().textContent();
      await page.evaluate((text) =>
        window.__bench.arm(() => {
          const pressed = [...document.querySelectorAll(".type-chip")].find((button) => button.textContent === "Code")?.getAttribute("aria-pressed");
          return pressed === "true" && document.querySelector(".use-footer span")?.textContent !== text;
        }),
        unfiltered,
      );
      await chip.click();
      const filtered = await result();
      figures.filter.push(filtered.rendered - (await page.evaluate(() => window.__bench.answeredAt)));
      await context.close();
    }
  } finally {
    await browser.close();
  }

  const rows = [
    ["first render after the library arrives", figures.first, 500],
    ["choice click, after the answer", figures.choice, 100],
    ["search keystroke, after the key", figures.keystroke, 100],
    ["type filter change, after the answer", figures.filter, 100],
  ];
  if (process.env.VQ_BENCH_VERBOSE) console.log(JSON.stringify(figures));
  console.log(`Use view, ${count} prompts, ${runs} runs (ms; median and worst):`);
  for (const [name, values, limit] of rows) {
    console.log(`  ${name.padEnd(42)} ${median(values).toFixed(1).padStart(8)} ${Math.max(...values).toFixed(1).padStart(8)}   (under ${limit})`);
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
