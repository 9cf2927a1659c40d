// Time from a key press in the prompt editor's template to the highlight layer being updated and laid
// out again, on a 20,000-character template with 40 markers (each with an own block of two options),
// typing in the middle of the text, in Debian's chromium against the fake host. Reads the page build
// from dist/ or $VQ_PAGE_DIST. Arguments: the number of measured key presses (default 300).
//
// The clock starts at the key event's time stamp and stops when the first change of the layer after it
// has been observed and the layer's last mark has been laid out.
import { readFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const TEXT_LENGTH = 20_000;
const MARKERS = 40;
const WARM_UP = 20;
const presses = Number(process.argv[2] ?? 300);

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(process.env.VQ_PAGE_DIST ?? path.join(here, "../dist"));
if (!existsSync(path.join(dist, "index.html"))) {
  console.error(`No page build in ${dist}: run "npm run build" first, or set VQ_PAGE_DIST.`);
  process.exit(1);
}

function longPrompt() {
  const filler = "The quick brown fox jumps over the lazy dog, then naps in the afternoon sun.\n";
  const keys = Array.from({ length: MARKERS }, (_, index) => `part ${index + 1}`);
  const stretch = Math.floor((TEXT_LENGTH - keys.reduce((sum, key) => sum + key.length + 4, 0)) / MARKERS);
  let text = "";
  for (const key of keys) text += filler.repeat(Math.ceil(stretch / filler.length)).slice(0, stretch) + `{{${key}}}`;
  text = text.padEnd(TEXT_LENGTH, ".");
  const blocks = keys.map((key, index) => ({
    id: 100 + index,
    key,
    mode: "one",
    shared: false,
    options: [
      { id: 1000 + 2 * index, name: "A", text: `first ${key}`, flagged: false },
      { id: 1001 + 2 * index, name: "B", text: `second ${key}`, flagged: false },
    ],
  }));
  const stamp = "2026-01-01T10:00:00.000Z";
  return {
    id: 1, bankId: 1, name: "Long", text, blocks, usedBlockIds: blocks.map((block) => block.id), chosenOptionIds: [],
    composed: text, tagIds: [], promptTypeId: null, flagged: false, copyCount: 0, createdAt: stamp, updatedAt: stamp,
  };
}

const library = {
  promptTypes: [],
  banks: [{ id: 1, name: "Personal", promptCount: 1 }],
  tags: [],
  prompts: [longPrompt()],
  sharedBlocks: [],
  preferences: {
    bankId: null, promptTypeIds: [], theme: "light", interfaceScale: 100, viewMode: "manage", groupBy: null,
    orderBy: "date", showVariations: false, collapsedGroups: [], expandedPromptIds: [],
  },
};

const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2" };
const fake = await readFile(path.join(here, "../tests/browser/fake-bridge.js"), "utf8");
const browser = await chromium.launch({ executablePath: process.env.VQ_CHROMIUM ?? "/usr/bin/chromium", args: ["--no-sandbox"] });
try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  await context.route("http://vellum.test/**", async (route) => {
    const file = path.join(dist, new URL(route.request().url()).pathname.slice(1) || "index.html");
    await route.fulfill({ contentType: types[path.extname(file)] ?? "application/octet-stream", body: await readFile(file) });
  });
  await context.addInitScript({ content: `window.__FAKE_BRIDGE_CONFIG__ = ${JSON.stringify({ library })};\n${fake}` });
  const page = await context.newPage();
  await page.goto("http://vellum.test/index.html");
  await page.locator("button.management-prompt-row", { hasText: "Long" }).click();
  const area = page.getByRole("textbox", { name: "Prompt text" });
  await area.waitFor();
  const marks = await page.locator(".template-backdrop mark").count();
  if (marks !== MARKERS) throw new Error(`expected ${MARKERS} highlighted markers, found ${marks}`);

  await page.evaluate(() => {
    const layer = document.querySelector(".template-backdrop");
    const bench = (window.__typing = { started: null, times: [] });
    window.addEventListener("keydown", (event) => (bench.started = event.timeStamp), true);
    new MutationObserver(() => {
      if (bench.started === null) return;
      const all = layer.querySelectorAll("mark");
      void all[all.length - 1].offsetTop;
      bench.times.push(performance.now() - bench.started);
      bench.started = null;
    }).observe(layer, { childList: true, characterData: true, subtree: true });
  });
  await area.evaluate((element) => {
    element.focus();
    element.setSelectionRange(element.value.length / 2, element.value.length / 2);
  });
  // Every tenth key takes a character back, so the text stays near its length.
  for (let press = 0; press < WARM_UP + presses; press += 1) await page.keyboard.press(press % 10 === 9 ? "Backspace" : "x");
  const times = (await page.evaluate(() => window.__typing.times)).slice(WARM_UP).sort((a, b) => a - b);
  if (times.length < presses) throw new Error(`only ${times.length} of ${presses} key presses reached the layer`);
  const at = (share) => times[Math.min(times.length - 1, Math.floor(share * times.length))].toFixed(2);
  const length = (await area.inputValue()).length;
  console.log(`Key press to highlight update: ${length} characters, ${MARKERS} markers, ${times.length} presses (ms)`);
  console.log(`  median ${at(0.5)}   p95 ${at(0.95)}   max ${times[times.length - 1].toFixed(2)}   (budget 16)`);
} finally {
  await browser.close();
}
