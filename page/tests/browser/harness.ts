// Runs the built page in Debian's chromium with the fake host installed before any page script.
import { readFile } from "node:fs/promises";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, afterEach, beforeAll, expect, inject } from "vitest";
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";
import { CHROMIUM_OPTIONS } from "./chromium";
import type { Snapshot } from "../../src/bridge";

const here = path.dirname(fileURLToPath(import.meta.url));
export const PAGE_DIST = path.resolve(process.env.VQ_PAGE_DIST ?? path.join(here, "../../dist"));
export const GALLERY_DIST = path.resolve(process.env.VQ_GALLERY_OUT ?? path.join(here, "../../dist-gallery"));
export const ORIGIN = "http://vellum.test";

// index.html is served with the program's own content security policy, so the tests see what the
// panel would refuse. (The host adds the page script's hash; 'self' admits it here.)
const CONFIG = JSON.parse(readFileSync(path.join(here, "../../../config/vellum-quills.json"), "utf8")) as {
  security: { contentSecurityPolicy: [string, string][] };
};
export const CONTENT_SECURITY_POLICY = CONFIG.security.contentSecurityPolicy.map(([name, value]) => `${name} ${value}`).join("; ");

const CONTENT_TYPES: Record<string, string> = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".woff2": "font/woff2",
};

export async function launchBrowser(): Promise<Browser> {
  if (!existsSync(path.join(PAGE_DIST, "index.html"))) {
    throw new Error(`No page build in ${PAGE_DIST}: run "npm run build" first, or set VQ_PAGE_DIST.`);
  }
  const endpoint = inject("browserEndpoint");
  return endpoint ? chromium.connect(endpoint) : chromium.launch(CHROMIUM_OPTIONS);
}

export interface Outcome {
  value?: unknown;
  error?: string;
  // `value` is handed over as it is: a text that is already the answer's JSON.
  raw?: boolean;
}

export interface FakeConfig {
  library?: Snapshot | null;
  runtime?: { testLibrary: boolean; macOS: boolean; updaterLogPath: string; appVersion: string };
  answers?: Record<string, Outcome>;
  hold?: string[];
  refuseListen?: string[];
  emitAtStart?: [string, unknown][];
  skillPaths?: string[];
  window?: Record<string, unknown>;
  updater?: Record<string, unknown>;
}

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

// The test's handle on the fake host inside the page.
export class FakeBridge {
  constructor(private readonly page: Page) {}

  calls(): Promise<Call[]> {
    return this.page.evaluate(() => window.__fakeBridge.calls);
  }
  callsOf(cmd: string): Promise<Record<string, unknown>[]> {
    return this.page.evaluate((name) => window.__fakeBridge.callsOf(name), cmd);
  }
  answer(cmd: string, outcome: Outcome): Promise<void> {
    return this.page.evaluate(([name, value]) => void window.__fakeBridge.answer(name, value), [cmd, outcome] as const);
  }
  clearAnswer(cmd: string): Promise<void> {
    return this.page.evaluate((name) => void window.__fakeBridge.clearAnswer(name), cmd);
  }
  answerOnce(cmd: string, outcome: Outcome): Promise<void> {
    return this.page.evaluate(([name, value]) => window.__fakeBridge.answerOnce(name, value), [cmd, outcome] as const);
  }
  setLibrary(library: Snapshot): Promise<void> {
    return this.page.evaluate((value) => void window.__fakeBridge.setLibrary(value), library);
  }
  hold(cmd: string): Promise<void> {
    return this.page.evaluate((name) => void window.__fakeBridge.hold(name), cmd);
  }
  unhold(cmd: string): Promise<void> {
    return this.page.evaluate((name) => void window.__fakeBridge.unhold(name), cmd);
  }
  pendingCount(cmd?: string): Promise<number> {
    return this.page.evaluate((name) => window.__fakeBridge.pendingCount(name), cmd);
  }
  release(cmd: string, outcome?: Outcome): Promise<void> {
    return this.page.evaluate(([name, value]) => window.__fakeBridge.release(name, value), [cmd, outcome] as const);
  }
  emit(event: string, payload: unknown = null): Promise<void> {
    return this.page.evaluate(([name, value]) => window.__fakeBridge.emit(name, value), [event, payload] as const);
  }
  listenerCount(event: string): Promise<number> {
    return this.page.evaluate((name) => window.__fakeBridge.listenerCount(name), event);
  }
  clipboard(): Promise<string | null> {
    return this.page.evaluate(() => window.__fakeBridge.state.clipboard);
  }
  windowState(): Promise<Record<string, unknown>> {
    return this.page.evaluate(() => window.__fakeBridge.state.window);
  }
  updaterState(): Promise<Record<string, unknown>> {
    return this.page.evaluate(() => window.__fakeBridge.state.updater);
  }
}

declare global {
  interface Window {
    __fakeBridge: {
      state: { clipboard: string | null; window: Record<string, unknown>; updater: Record<string, unknown> };
      calls: Call[];
      callsOf(cmd: string): Record<string, unknown>[];
      answer(cmd: string, outcome: Outcome): void;
      clearAnswer(cmd: string): void;
      answerOnce(cmd: string, outcome: Outcome): void;
      setLibrary(library: Snapshot): void;
      hold(cmd: string): void;
      unhold(cmd: string): void;
      pendingCount(cmd?: string): number;
      release(cmd: string, outcome?: Outcome): void;
      emit(event: string, payload: unknown): void;
      listenerCount(event: string): number;
    };
  }
}

const fakeBridgeSource = readFile(path.join(here, "fake-bridge.js"), "utf8");

export interface OpenedPage {
  // script errors and console errors (a refused policy among them) seen by the page
  problems: string[];
  context: BrowserContext;
  page: Page;
  bridge: FakeBridge;
}

export interface OpenOptions {
  viewport?: { width: number; height: number };
  // install the page clock before the page starts, so tests can move time by hand
  clock?: boolean;
  reducedMotion?: "reduce" | "no-preference";
  // serve this build instead of the page (the component gallery)
  dist?: string;
}

// The suite's browser, connected once per test file.
export function useBrowser(): () => Browser {
  let browser: Browser | undefined;
  beforeAll(async () => {
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
  });
  return () => {
    if (!browser) throw new Error("the browser has not started");
    return browser;
  };
}

// The changes the page sent to the store, in order.
export const changes = async (bridge: FakeBridge) => (await bridge.callsOf("change_library")).map((args) => args.change);

// Opens pages for one test file. A test's first page is the file's one tab, navigated afresh: a new
// tab costs a renderer process (half a second or more on a 2-core machine), a navigation only a new
// document, and nothing the page can see outlives it (the fake host, the size and the motion setting
// are set again each time). A test that drives the page clock, which cannot be taken back, or opens a
// second page gets a context of its own, closed after it.
export function usePages(): (config?: FakeConfig, options?: OpenOptions) => Promise<OpenedPage> {
  const browser = useBrowser();
  let tab: Tab | undefined;
  let opened: { entry: OpenedPage; release: () => Promise<void> }[] = [];
  afterEach(async () => {
    const problems = opened.flatMap(({ entry }) => entry.problems);
    await Promise.all(opened.map(({ release }) => release()));
    opened = [];
    // Every page must run clean under the policy: no refused resource, no uncaught error.
    expect(problems).toEqual([]);
  });
  return async (config = {}, options = {}) => {
    if (options.clock || opened.length > 0) {
      const entry = await openPage(browser(), config, options);
      opened.push({ entry, release: () => entry.context.close() });
      return entry;
    }
    if (!tab || tab.page.isClosed()) tab = await openTab(browser());
    const reused = await tab.open(config, options);
    opened.push(reused);
    return reused.entry;
  };
}

const DEFAULT_VIEWPORT = { width: 420, height: 800 };

// Serves the page's build (or, per request, the build `root()` names) under ORIGIN, with the
// program's content security policy on the document.
async function serve(context: BrowserContext, root: () => string): Promise<void> {
  await context.route(`${ORIGIN}/**`, async (route) => {
    const url = new URL(route.request().url());
    const file = url.pathname === "/" ? "index.html" : url.pathname.slice(1);
    const base = root();
    const full = path.join(base, file);
    if (!full.startsWith(base) || !existsSync(full)) return route.fulfill({ status: 404, body: "not found" });
    const headers: Record<string, string> = path.extname(full) === ".html" ? { "Content-Security-Policy": CONTENT_SECURITY_POLICY } : {};
    await route.fulfill({ status: 200, contentType: CONTENT_TYPES[path.extname(full)] ?? "application/octet-stream", headers, body: await readFile(full) });
  });
}

const fakeHost = async (config: FakeConfig) => `window.__FAKE_BRIDGE_CONFIG__ = ${JSON.stringify(config)};\n${await fakeBridgeSource}`;

// Collects the script and console errors of `page` into whatever list `into()` gives at the time.
function watchProblems(page: Page, into: () => string[]): void {
  page.on("console", (message) => {
    if (message.type() === "error") into().push(message.text());
  });
  page.on("pageerror", (error) => into().push(error.message));
}

interface Tab {
  page: Page;
  open(config: FakeConfig, options: OpenOptions): Promise<{ entry: OpenedPage; release: () => Promise<void> }>;
}

async function openTab(browser: Browser): Promise<Tab> {
  const context = await browser.newContext({ viewport: DEFAULT_VIEWPORT });
  let root = PAGE_DIST;
  let problems: string[] = [];
  await serve(context, () => root);
  const page = await context.newPage();
  watchProblems(page, () => problems);
  return {
    page,
    async open(config, options) {
      root = options.dist ?? PAGE_DIST;
      problems = [];
      await page.setViewportSize(options.viewport ?? DEFAULT_VIEWPORT);
      await page.emulateMedia({ reducedMotion: options.reducedMotion ?? "no-preference" });
      const host = await page.addInitScript({ content: await fakeHost(config) });
      await page.goto(`${ORIGIN}/index.html`);
      const entry = { context, page, bridge: new FakeBridge(page), problems };
      const release = async () => {
        if (page.isClosed()) return;
        await host.dispose();
        // Leave the document, so nothing of it runs into the next test, and take the pointer off the
        // page, so the next document starts with nothing under it.
        await page.goto("about:blank");
        await page.mouse.move(-1, -1);
      };
      return { entry, release };
    },
  };
}

// A fresh context: its own fake host, its own page, nothing shared with other tests.
export async function openPage(browser: Browser, config: FakeConfig = {}, options: OpenOptions = {}): Promise<OpenedPage> {
  const context = await browser.newContext({
    viewport: options.viewport ?? DEFAULT_VIEWPORT,
    reducedMotion: options.reducedMotion ?? "no-preference",
  });
  await serve(context, () => options.dist ?? PAGE_DIST);
  await context.addInitScript({ content: await fakeHost(config) });
  const page = await context.newPage();
  const problems: string[] = [];
  watchProblems(page, () => problems);
  if (options.clock) {
    // Paused: page time moves only when the test runs it forward (runFor), never by itself.
    await page.clock.install({ time: 0 });
    await page.clock.pauseAt(1000);
  }
  await page.goto(`${ORIGIN}/index.html`);
  return { context, page, bridge: new FakeBridge(page), problems };
}
