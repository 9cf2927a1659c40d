// The real panel, driven as a user drives it: the testing build started by WebKitWebDriver in the X
// server and session bus that the suite runs in (run.sh), with HOME in a folder of its own. The plain
// build, which WebKitWebDriver may not drive, is only looked at (PlainPanel).
import { Builder, By, Key, until } from "selenium-webdriver";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const TESTING_EXECUTABLE = process.env.VQ_TESTING_EXECUTABLE;
const EXECUTABLE = process.env.VQ_EXECUTABLE;
if (!TESTING_EXECUTABLE || !EXECUTABLE) throw new Error("VQ_TESTING_EXECUTABLE and VQ_EXECUTABLE must be set");

export { By, Key };

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Every live process started with this home (the program, its page and network processes, the
// driver), found by the HOME in its environment; an ended one that is not reaped yet does not count.
function processesOfHome(home) {
  const marker = Buffer.from(`\0HOME=${home}\0`);
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid) continue;
    try {
      if (/^\d+ \(.*\) Z /.test(readFileSync(`/proc/${entry}/stat`, "utf8"))) continue;
      const environment = Buffer.concat([Buffer.from([0]), readFileSync(`/proc/${entry}/environ`)]);
      if (environment.includes(marker)) found.push(Number(entry));
    } catch {
      // ended meanwhile, or not ours to read
    }
  }
  return found;
}

// The waits are generous, for a loaded two-core machine; each ends as soon as what it waits for is
// there, and each names what it waited for when it gives up.
const WAIT_MS = 30000;
const START_MS = 120000;

// True once the driver answers on `port`, false when it has ended first (the port was taken).
async function waitForDriver(port, driverProcess) {
  for (let tries = 0; tries < WAIT_MS / 50; tries += 1) {
    if (driverProcess.exitCode !== null) return false;
    try {
      const answer = await fetch(`http://127.0.0.1:${port}/status`);
      if (answer.ok) return driverProcess.exitCode === null;
    } catch {
      // not listening yet
    }
    await sleep(50);
  }
  throw new Error(`WebKitWebDriver did not answer on port ${port} within ${WAIT_MS / 1000} s`);
}

// A quoted XPath literal for any text (XPath 1.0 has no escapes).
function literal(text) {
  if (!text.includes('"')) return `"${text}"`;
  return `concat(${text.split('"').map((part) => `"${part}"`).join(", '\"', ")})`;
}

export class Panel {
  // binary: what WebKitWebDriver starts (the testing build, or a wrapper of it); tray: start a stand-in
  // StatusNotifierWatcher first, so the program registers its tray item with it; prepare: called with
  // the panel before the program starts (its home exists by then); ready: what the page shows once it
  // has started.
  static async start({ binary = TESTING_EXECUTABLE, tray = false, prepare = undefined, ready = "main.workspace" } = {}) {
    const panel = new Panel();
    try {
      await prepare?.(panel);
      await panel.#start(binary, tray, ready);
    } catch (error) {
      // The caller never gets a half-started panel to stop: its driver (and the program under it)
      // would keep the suite's process alive until the time-out, and its home would stay behind.
      await panel.stop();
      throw error;
    }
    return panel;
  }

  home = mkdtempSync(join(tmpdir(), "vq-e2e-"));
  get libraryPath() {
    return join(this.home, ".local/share/local.vellum-quill.testing/library.sqlite3");
  }
  get logPath() {
    return join(this.home, ".local/state/local.vellum-quill.testing/updater.jsonl");
  }

  async #start(binary, tray, ready) {
    const environment = { ...process.env, HOME: this.home, NO_AT_BRIDGE: "1" };
    for (const name of ["XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"]) delete environment[name];
    if (tray) await this.#startWatcher(environment);
    // A random port may be taken (by a test next door): the driver then ends at once, and another is tried.
    let port;
    for (let tries = 1; ; tries += 1) {
      port = 20000 + Math.floor(Math.random() * 20000);
      this.driverProcess = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
        env: environment,
        stdio: ["ignore", "ignore", "pipe"],
      });
      this.driverErrors = "";
      this.driverProcess.stderr.on("data", (chunk) => (this.driverErrors += chunk));
      if (await waitForDriver(port, this.driverProcess)) break;
      if (tries === 5) throw new Error(`WebKitWebDriver could not listen on five ports: ${this.driverErrors}`);
    }
    this.driver = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({
        browserName: "vellum-quills",
        "webkitgtk:browserOptions": { binary, args: ["--automation"] },
      })
      .build();
    await this.driver.wait(until.elementLocated(By.css(ready)), START_MS, `waiting for the page's ${ready}`);
  }

  async #startWatcher(environment) {
    this.watcherOutput = "";
    this.watcher = spawn(process.env.VQ_FAKE_WATCHER, [], { env: environment, stdio: ["ignore", "pipe", "inherit"] });
    this.watcher.stdout.on("data", (chunk) => (this.watcherOutput += chunk));
    for (let tries = 0; tries < WAIT_MS / 50 && !this.watcherOutput.includes("ready"); tries += 1) await sleep(50);
    if (!this.watcherOutput.includes("ready")) throw new Error(`the stand-in tray watcher was not ready within ${WAIT_MS / 1000} s`);
  }

  // The tray item's bus name, once the program has registered it with the stand-in watcher.
  async trayItem() {
    await this.waitFor("the tray item", () => /^registered (\S+)/m.test(this.watcherOutput));
    return /^registered (\S+)/m.exec(this.watcherOutput)[1];
  }

  async stop() {
    try {
      // On a loaded machine the driver's goodbye to the program can stall for minutes; whatever is
      // left of the program is ended below either way.
      await Promise.race([this.driver?.quit(), sleep(15000)]);
    } catch {
      // the program may have ended on its own (quit)
    }
    this.driverProcess?.kill();
    this.watcher?.kill();
    // The program and its page and network processes write into the home while they end: the home
    // goes once every process started with it is gone.
    for (let tries = 0; tries < 100 && processesOfHome(this.home).length > 0; tries += 1) await sleep(100);
    for (const pid of processesOfHome(this.home)) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {
        // ended meanwhile
      }
    }
    for (let tries = 0; tries < 50 && processesOfHome(this.home).length > 0; tries += 1) await sleep(100);
    rmSync(this.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }

  // ---- finding things as a user names them ----
  find(css) {
    return this.driver.wait(until.elementLocated(By.css(css)), WAIT_MS, `waiting for ${css}`);
  }
  async findShown(locator, timeout = WAIT_MS) {
    const element = await this.driver.wait(until.elementLocated(locator), timeout, `waiting for ${locator}`);
    await this.driver.wait(until.elementIsVisible(element), timeout, `waiting for ${locator} to show`);
    return element;
  }
  // A button by its accessible name: its aria-label, else its text.
  button(name, within = "") {
    const named = literal(name);
    return this.findShown(
      By.xpath(`${within}//button[(@aria-label=${named} or normalize-space(.)=${named}) and not(@disabled)]`),
    );
  }
  // A dialog that is closing or a popover on its way out can still cover a button for a moment.
  async click(name, within = "") {
    for (let tries = 0; ; tries += 1) {
      try {
        await (await this.button(name, within)).click();
        return;
      } catch (error) {
        if (tries >= WAIT_MS / 250 || !["ElementNotInteractableError", "ElementClickInterceptedError", "StaleElementReferenceError"].includes(error.name)) throw error;
        await sleep(250);
      }
    }
  }
  textbox(label, within = "") {
    // Named by aria-label, by the label around it, or by a label that points at it.
    const named = literal(label);
    return this.findShown(
      By.xpath(
        `${within}//*[(self::input or self::textarea) and (@aria-label=${named} or ` +
          `normalize-space(ancestor::label[1]/text()[1])=${named} or @id=//label[normalize-space(.)=${named}]/@for)]`,
      ),
    );
  }
  async type(label, text, within = "") {
    const box = await this.textbox(label, within);
    await box.clear();
    await box.sendKeys(text);
    // The keys reach the page a moment after the driver answers; what comes next must see them all.
    await this.waitFor(`"${text}" in ${label}`, async () => (await box.getAttribute("value")) === text);
  }
  // An option of a select menu, by its label (a count or note beside it is not part of the name).
  async choose(menu, option) {
    await this.click(menu);
    const named = literal(option);
    const item = await this.findShown(
      By.xpath(
        `//*[@role="listbox" and @aria-label=${literal(menu)}]//*[@role="option" and ` +
          `(normalize-space(.)=${named} or normalize-space(span[contains(@class, "select-option-label")])=${named})]`,
      ),
    );
    await item.click();
  }
  // A sidebar tab by its title (its count follows the title in the same button).
  async tab(title) {
    const tab = await this.findShown(By.xpath(`//*[@role="tab" and starts-with(normalize-space(.), ${literal(title)})]`));
    await tab.click();
    await this.waitFor(`the ${title} tab`, async () => (await tab.getAttribute("aria-selected")) === "true");
  }
  // Ticks a prompt's box in the Manage list.
  async tick(label) {
    const box = await this.findShown(By.css(`input[type="checkbox"][aria-label=${JSON.stringify(`Select ${label}`)}]`));
    if (!(await box.isSelected())) await box.click();
    await this.waitFor(`${label} ticked`, () => box.isSelected());
  }
  // Opens a prompt's choices in the Use view. The list is drawn again when an answer of the store
  // lands, which can swallow a click, so it clicks until the choices show.
  async openChoices(label) {
    const shown = By.css(`button.prompt-parts-toggle[aria-expanded="true"][aria-label$=${JSON.stringify(` of ${label}`)}]`);
    await this.waitFor(`the choices of ${label}`, async () => {
      if ((await this.driver.findElements(shown)).length) return true;
      const toggles = await this.driver.findElements(
        By.css(`button.prompt-parts-toggle[aria-expanded="false"][aria-label$=${JSON.stringify(` of ${label}`)}]`),
      );
      await toggles[0]?.click().catch(() => {});
      await sleep(300);
      return false;
    }, 2 * WAIT_MS);
  }
  async rowTitles() {
    return this.driver.executeScript(
      "return [...document.querySelectorAll('.prompt-title-line strong')].map((node) => node.textContent);",
    );
  }
  async manageTitles() {
    return this.driver.executeScript(
      "return [...document.querySelectorAll('.management-prompt-title strong')].map((node) => node.textContent);",
    );
  }
  async waitFor(what, check, timeout = WAIT_MS) {
    await this.driver.wait(async () => Boolean(await check()), timeout, `waiting for ${what}`);
  }
  async bannerText() {
    const banners = await this.driver.findElements(By.css(".app > .error-message span"));
    return banners.length ? banners[0].getText() : "";
  }

  // ---- the library file, through the command line ----
  // A consistent copy of the library as it is now, taken beside the running program.
  copyLibrary(file) {
    execFileSync("sqlite3", [this.libraryPath, `.backup '${file.replaceAll("'", "''")}'`]);
    return file;
  }
  cli(...args) {
    return JSON.parse(execFileSync(EXECUTABLE, ["cli", "--library", this.libraryPath, ...args], { encoding: "utf8" }));
  }
  // One statement of another program on the library file: the sqlite3 shell, waiting out a lock.
  sql(statement) {
    return execFileSync("sqlite3", ["-cmd", ".timeout 5000", this.libraryPath, statement], { encoding: "utf8" }).trim();
  }
  libraryExists() {
    return existsSync(this.libraryPath);
  }
  logEvents() {
    if (!existsSync(this.logPath)) return [];
    return readFileSync(this.logPath, "utf8").trim().split("\n").map((line) => JSON.parse(line).event);
  }
  clipboard() {
    return execFileSync("xclip", ["-o", "-selection", "clipboard"], { encoding: "utf8" });
  }
  exitStatuses() {
    const file = join(this.home, "exit-statuses");
    // The file is created before its first status is written in: an empty line is no status yet.
    return existsSync(file) ? readFileSync(file, "utf8").split("\n").filter((line) => line.trim() !== "") : [];
  }
  windowId() {
    return execFileSync("xdotool", ["search", "--name", "^vellum-quills$"], { encoding: "utf8" }).trim().split("\n")[0];
  }
  // How many of the program's windows are mapped: the panel, and a menu while one is up.
  visibleWindows() {
    try {
      return execFileSync("xdotool", ["search", "--onlyvisible", "--class", "vellum-quills"], { encoding: "utf8" })
        .trim().split("\n").length;
    } catch {
      return 0;  // xdotool fails when it finds none
    }
  }
  programPid() {
    return Number(execFileSync("xdotool", ["getwindowpid", this.windowId()], { encoding: "utf8" }).trim());
  }
  windowSize() {
    const geometry = execFileSync("xdotool", ["getwindowgeometry", "--shell", this.windowId()], { encoding: "utf8" });
    return { width: Number(/^WIDTH=(\d+)/m.exec(geometry)[1]), height: Number(/^HEIGHT=(\d+)/m.exec(geometry)[1]) };
  }

  // ---- pictures of the panel for the README ----
  // Waits until the window has the size the page asked for and the page has drawn its fonts and its
  // last change, so a picture never catches a window in the middle of a resize.
  async settle() {
    let last = "";
    await this.waitFor("a settled window", async () => {
      const page = await this.driver.executeAsyncScript(
        "const done = arguments[arguments.length - 1];" +
          "document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() =>" +
          " done({ width: window.innerWidth, height: window.innerHeight }))));",
      );
      const size = this.windowSize();
      const now = JSON.stringify(size);
      const settled = now === last && size.width === page.width && size.height === page.height;
      last = now;
      return settled;
    });
  }
  // Saves a picture of the window as folder/name (PNG) and answers its path. The X server is asked
  // rather than WebKitWebDriver, whose screenshot never answers under Xvfb.
  async picture(folder, name) {
    await this.settle();
    mkdirSync(folder, { recursive: true });
    const file = join(folder, name);
    execFileSync(process.env.VQ_GRAB_WINDOW, [this.windowId(), file], { timeout: 10000, stdio: ["ignore", "ignore", "pipe"] });
    return file;
  }
}

// The plain build as users get it, started on a copy of a library in a home of its own. WebKitWebDriver
// may not drive it, so it is seen through the X server and clicked through it: the README's pictures
// come from it, with the choices made through the testing build on the same library.
export class PlainPanel {
  static async start(library) {
    const panel = new PlainPanel();
    try {
      await panel.#start(library);
    } catch (error) {
      await panel.stop();
      throw error;
    }
    return panel;
  }

  home = mkdtempSync(join(tmpdir(), "vq-plain-"));
  get logPath() {
    return join(this.home, ".local/state/local.vellum-quill/updater.jsonl");
  }

  async #start(library) {
    const data = join(this.home, ".local/share/local.vellum-quill");
    mkdirSync(data, { recursive: true });
    execFileSync("cp", [library, join(data, "library.sqlite3")]);
    // A caret that does not blink lets a settled window give the same picture twice.
    mkdirSync(join(this.home, ".config/gtk-3.0"), { recursive: true });
    writeFileSync(join(this.home, ".config/gtk-3.0/settings.ini"), "[Settings]\ngtk-cursor-blink = false\n");
    const environment = { ...process.env, HOME: this.home, NO_AT_BRIDGE: "1" };
    for (const name of ["XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"]) delete environment[name];
    this.errors = "";
    this.program = spawn(EXECUTABLE, [], { env: environment, stdio: ["ignore", "ignore", "pipe"] });
    this.program.stderr.on("data", (chunk) => (this.errors += chunk));
    this.exited = new Promise((resolve) => this.program.on("exit", resolve));
    // The page of the plain build checks for updates once it runs, and says so in the log.
    await this.waitFor("the page's update check", () => this.#pageRuns(), 30000);
    this.window = this.#windowId();
  }

  #ended() {
    return this.program.exitCode !== null || this.program.signalCode !== null;
  }
  #pageRuns() {
    if (!existsSync(this.logPath)) return false;
    return readFileSync(this.logPath, "utf8").includes("check.started");
  }
  #windowId() {
    const found = execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(this.program.pid)], { encoding: "utf8" });
    return found.trim().split("\n")[0];
  }

  async waitFor(what, check, timeout = 10000) {
    const end = Date.now() + timeout;
    for (;;) {
      if (this.#ended()) throw new Error(`the plain build ended while waiting for ${what}: ${this.errors}`);
      try {
        if (await check()) return;
      } catch {
        // not there yet
      }
      if (Date.now() > end) throw new Error(`waiting for ${what}: ${this.errors}`);
      await sleep(100);
    }
  }

  windowSize() {
    const geometry = execFileSync("xdotool", ["getwindowgeometry", "--shell", this.window], { encoding: "utf8" });
    return { width: Number(/^WIDTH=(\d+)/m.exec(geometry)[1]), height: Number(/^HEIGHT=(\d+)/m.exec(geometry)[1]) };
  }

  #grab(file) {
    execFileSync(process.env.VQ_GRAB_WINDOW, [this.window, file], { timeout: 10000, stdio: ["ignore", "ignore", "pipe"] });
    return readFileSync(file);
  }

  // Saves a picture of the window as folder/name (PNG) once the window shows the same thing for a
  // second, and, when `unlike` is given, something else than that earlier picture.
  async picture(folder, name, unlike = null) {
    mkdirSync(folder, { recursive: true });
    const file = join(folder, name);
    let last = null;
    let since = 0;
    await this.waitFor(`a settled picture for ${name}`, () => {
      const now = this.#grab(file);
      if (unlike && now.equals(unlike)) return false;
      if (!last || !now.equals(last)) {
        last = now;
        since = Date.now();
        return false;
      }
      return Date.now() - since >= 1000;
    }, 20000);
    return file;
  }

  // Clicks the window at a point given in the page's own pixels, then moves the pointer off the window
  // so that no hover shows in a picture.
  clickAt(x, y) {
    execFileSync("xdotool", ["mousemove", "--window", this.window, String(Math.round(x)), String(Math.round(y)), "click", "1"]);
    execFileSync("xdotool", ["mousemove", "--window", this.window, "--", "-20", "-20"]);
  }

  async stop() {
    if (this.program && !this.#ended()) {
      this.program.kill("SIGTERM");
      await Promise.race([this.exited, sleep(5000)]);
      if (!this.#ended()) this.program.kill("SIGKILL");
    }
    rmSync(this.home, { recursive: true, force: true, maxRetries: 50, retryDelay: 200 });
  }
}
