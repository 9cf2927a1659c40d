// Time from the load_library answer to the first paint of the shell with the library shown, in
// Debian's chromium against the fake host answering the generated library (10,000 prompts unless
// the first argument says otherwise). Reads the page build from dist/ or $VQ_PAGE_DIST.
//
// The clock starts when the answer's JSON text is handed to the page, which parses it itself as it
// does the GTK host's answers, and stops in the first task after the frame that shows the workspace.
// The parse alone is timed on a separate parse of the same text.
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
if (!existsSync(path.join(dist, "index.html"))) {
  console.error(`No page build in ${dist}: run "npm run build" first, or set VQ_PAGE_DIST.`);
  process.exit(1);
}

const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2" };
const fake = await readFile(path.join(here, "../tests/browser/fake-bridge.js"), "utf8");
const answer = JSON.stringify(generatedLibrary(count));

const browser = await chromium.launch({ executablePath: process.env.VQ_CHROMIUM ?? "/usr/bin/chromium", args: ["--no-sandbox"] });
const times = [];
const parses = [];
try {
  for (let run = 0; run < runs; run++) {
    const context = await browser.newContext({ viewport: { width: 420, height: 800 } });
    await context.route("http://vellum.test/**", async (route) => {
      const file = path.join(dist, new URL(route.request().url()).pathname.slice(1) || "index.html");
      await route.fulfill({ contentType: types[path.extname(file)] ?? "application/octet-stream", body: await readFile(file) });
    });
    await context.addInitScript({ content: `window.__FAKE_BRIDGE_CONFIG__ = ${JSON.stringify({ hold: ["load_library"] })};\n${fake}` });
    const page = await context.newPage();
    await page.goto("http://vellum.test/index.html");
    await page.waitForFunction(() => window.__fakeBridge.pendingCount("load_library") === 1);
    await page.evaluate((text) => (window.__answerText = text), answer);
    const elapsed = await page.evaluate(
      () =>
        new Promise((resolve) => {
          let start = 0;
          const observer = new MutationObserver(() => {
            if (!document.querySelector("main.workspace")) return;
            observer.disconnect();
            requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start), 0));
          });
          observer.observe(document.body, { childList: true, subtree: true });
          const parseStart = performance.now();
          JSON.parse(window.__answerText);
          window.__parseMs = performance.now() - parseStart;
          start = performance.now();
          window.__fakeBridge.release("load_library", { value: window.__answerText, raw: true });
        }),
    );
    times.push(elapsed);
    parses.push(await page.evaluate(() => window.__parseMs));
    await context.close();
  }
} finally {
  await browser.close();
}

times.sort((a, b) => a - b);
parses.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
console.log(`answer to first paint of the shell, ${count} prompts (${(answer.length / 1e6).toFixed(1)} MB of JSON), ${runs} runs:`);
console.log(`  median ${median.toFixed(1)} ms, fastest ${times[0].toFixed(1)} ms, slowest ${times.at(-1).toFixed(1)} ms (target: under 300 ms)`);
console.log(`  of which parsing the answer: median ${parses[Math.floor(parses.length / 2)].toFixed(1)} ms`);
