// The real program with the real page, driven through WebKitWebDriver: run inside an X server and a
// session bus of its own (scripts/bench-panel-page does that), once per run:
//   - exec of the program to the Use list's first rows (the page's "use-list:first-rows" mark, and
//     the frame after it);
//   - the proportional memory (PSS) of the program and every process below it, once it has opened;
//   - a copy click to the host's answer to the page's clipboard write (from then on the program
//     serves the text), and to xclip reading the prompt's composed text, which is checked;
//   - a choice click (an option of a one-of block) to the DOM mutation that shows it chosen, and the
//     frame after it, with the moments its answer reached the page and was parsed, and the processor
//     time it took in the program's main thread, its other threads and the web process's main thread,
//     and the time that thread spent on it in the 3 s after the re-render (work left for idle time).
// Clicks are timed from the click event in the page, so WebDriver's own round trips are left out;
// page times are put on the wall clock through Date.now(), which is the clock the shell and node use.
//
//   node bench/real-panel.mjs TESTING_EXECUTABLE LIBRARY RUNS
// Prints each run, then the medians.
import { Builder, By, until } from "selenium-webdriver";
import { execFileSync, spawn } from "node:child_process";
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const [executable, library, runsText = "5"] = process.argv.slice(2);
if (!executable || !library) throw new Error("usage: real-panel.mjs TESTING_EXECUTABLE LIBRARY [RUNS]");
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const begun = Date.now();
const step = (what) => process.env.VQ_BENCH_VERBOSE && console.error(`  [${((Date.now() - begun) / 1000).toFixed(1)} s] ${what}`);

async function waitForDriver(port) {
  for (let tries = 0; tries < 400; tries += 1) {
    try {
      if ((await fetch(`http://127.0.0.1:${port}/status`)).ok) return;
    } catch {
      // not listening yet
    }
    await sleep(25);
  }
  throw new Error("WebKitWebDriver did not start");
}

// A process and all its descendants (WebKit's web and network processes, and the sandbox wrappers
// between them).
function processTree(root) {
  const children = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(name));
    } catch {
      // ended meanwhile
    }
  }
  const tree = [];
  const pending = [root];
  while (pending.length > 0) {
    const pid = pending.pop();
    tree.push(pid);
    pending.push(...(children.get(pid) ?? []));
  }
  return tree;
}

// Processor time (user and system) the tree has used so far, in ms: unlike wall time, it does not
// grow when other work on the machine keeps the program waiting for a processor.
function treeCpu(root) {
  let ticks = 0;
  for (const pid of processTree(root)) {
    try {
      const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // ended meanwhile
    }
  }
  return ticks * 10;
}

// Processor time so far of the threads that carry an answer, in ms: the program's main thread (the
// hand-over to WebKit), its other threads (the library workers and WebKit's own), the web process's
// main thread (receiving, parsing and rendering the answer) and everything else.
function threadCpu(root) {
  const split = { programMain: 0, programOther: 0, pageMain: 0, other: 0 };
  for (const pid of processTree(root)) {
    let tids = [];
    try {
      tids = readdirSync(`/proc/${pid}/task`);
    } catch {
      continue;
    }
    const web = (() => {
      try {
        return readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces");
      } catch {
        return false;
      }
    })();
    for (const tid of tids) {
      try {
        const fields = readFileSync(`/proc/${pid}/task/${tid}/stat`, "utf8").split(") ")[1].split(" ");
        const ms = (Number(fields[11]) + Number(fields[12])) * 10;
        const main = Number(tid) === pid;
        if (pid === root) split[main ? "programMain" : "programOther"] += ms;
        else if (web && main) split.pageMain += ms;
        else split.other += ms;
      } catch {
        // ended meanwhile
      }
    }
  }
  return split;
}

// Proportional memory of a process and its descendants, in kB.
function treePss(root) {
  let total = 0;
  for (const pid of processTree(root)) {
    try {
      const pss = /^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
      total += pss ? Number(pss[1]) : 0;
    } catch {
      // ended meanwhile
    }
  }
  return total;
}

function clipboard() {
  try {
    return execFileSync("xclip", ["-o", "-selection", "clipboard"], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
  } catch {
    return "";
  }
}

// Installed in the page after it has opened: the wall-clock time of each click, and a watcher that
// notes the first DOM mutation after which a condition holds, and the frame after that.
const probe = String.raw`
  const bench = (window.__bench = { clickAt: 0, clipboardAt: 0, answerAt: 0, parsedAt: 0, result: null, watch: null });
  // The moment a large answer's text has been parsed: the page's bridge parses every answer itself.
  const parse = JSON.parse;
  JSON.parse = (text, reviver) => {
    const value = parse(text, reviver);
    if (typeof text === "string" && text.length > 100000) bench.parsedAt = Date.now();
    return value;
  };
  document.addEventListener("click", () => (bench.clickAt = Date.now()), true);
  // The host's answer to the page's clipboard write: the text is ours to serve from then on. Each call
  // and its answer cross the top document as events (docs/bridge.md), which the probe watches.
  document.addEventListener("vellum-quills:call", (event) => {
    const detail = event.detail;
    const space = detail.indexOf(" ");
    const cmd = parse(detail.slice(space + 1)).cmd;
    const stamp = () => {
      if (cmd === "clipboard.write_text") bench.clipboardAt = Date.now();
      if (cmd === "change_library") bench.answerAt = Date.now();
    };
    document.addEventListener("vellum-quills:ok:" + detail.slice(0, space), stamp, { once: true });
  }, true);
  bench.arm = (condition) => {
    bench.result = null;
    bench.watch = () => {
      if (!condition()) return;
      bench.watch = null;
      const rendered = Date.now();
      requestAnimationFrame(() => setTimeout(() => (bench.result = { rendered, frame: Date.now() }), 0));
    };
  };
  new MutationObserver(() => bench.watch?.()).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
`;

async function run() {
  // VQ_BENCH_HOME_ROOT=/dev/shm keeps the library off a shared disk whose fsyncs would be timed too.
  const home = mkdtempSync(join(process.env.VQ_BENCH_HOME_ROOT ?? tmpdir(), "vq-bench-panel-"));
  const data = join(home, ".local/share/local.vellum-quill.testing");
  mkdirSync(data, { recursive: true });
  copyFileSync(library, join(data, "library.sqlite3"));
  // The wrapper notes the moment of exec on the wall clock, then becomes the program.
  const wrapper = join(home, "start");
  const started = join(home, "started");
  writeFileSync(wrapper, `#!/bin/bash\necho "$EPOCHREALTIME" > '${started}'\nexec '${executable}' "$@"\n`);
  chmodSync(wrapper, 0o755);

  const environment = { ...process.env, HOME: home, NO_AT_BRIDGE: "1" };
  for (const name of ["XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"]) delete environment[name];
  const port = 20000 + Math.floor(Math.random() * 20000);
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], { env: environment, stdio: "ignore" });
  let driver;
  try {
    await waitForDriver(port);
    step("driver up");
    driver = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({ browserName: "vellum-quills", "webkitgtk:browserOptions": { binary: wrapper, args: ["--automation"] } })
      .build();
    step("session open");
    const marks = () =>
      driver.executeScript(`
        const at = (name) => performance.getEntriesByName(name)[0]?.startTime;
        const wall = Date.now() - performance.now();
        const rows = at("use-list:first-rows"), frame = at("use-list:first-rows-frame");
        return frame === undefined ? null : { rows: wall + rows, frame: wall + frame };`);
    // The program is the driver's child that the wrapper became.
    const pid = processTree(driverProcess.pid).find((each) => {
      try {
        return readFileSync(`/proc/${each}/cmdline`, "utf8").startsWith(executable);
      } catch {
        return false;
      }
    });
    let first = null;
    for (let tries = 0; tries < 2400 && !first; tries += 1) {
      first = await marks();
      if (!first) await sleep(25);
    }
    if (!first) throw new Error("the Use list showed no rows");
    const startCpu = treeCpu(pid);
    step("first rows");
    const exec = Number(readFileSync(started, "utf8").trim()) * 1000;

    await sleep(1000);
    const pss = treePss(pid);

    step("memory read");
    await driver.executeScript(probe);
    // A copy click on the first row: timed to the host's answer to the clipboard write, and to xclip
    // reading the text, which must be the composed text of the prompt the row names.
    const sentinel = `before-${Date.now()}`;
    // xclip stays behind to serve the text: no pipe of ours may stay open in it.
    execFileSync("xclip", ["-i", "-selection", "clipboard"], { input: sentinel, stdio: ["pipe", "ignore", "ignore"] });
    const copy = await driver.findElement(By.css(".prompt-item .prompt-copy"));
    const label = (await copy.getAttribute("aria-label")).replace(/^Copy /, "");
    await copy.click();
    let copied = "";
    let copiedAt = 0;
    for (let tries = 0; tries < 2000; tries += 1) {
      copied = clipboard();
      copiedAt = Date.now();
      if (copied !== sentinel && copied !== "") break;
    }
    step("clipboard holds a text");
    const { clickAt: copyClickAt, clipboardAt } = await driver.executeScript("return window.__bench;");
    const expected = expectedComposed(label);
    if (copied !== expected) throw new Error(`the clipboard holds ${JSON.stringify(copied.slice(0, 80))}, not the composed text of ${label}`);
    // Let the copy's own answer (the whole library again) land before the next click.
    await sleep(1500);

    step("copy checked");
    // A choice click: an unchosen option of a one-of block in the first row, opened first.
    const toggle = await driver.findElement(By.css(".prompt-item .prompt-parts-toggle"));
    if ((await toggle.getAttribute("aria-expanded")) !== "true") await toggle.click();
    const option = await driver.wait(until.elementLocated(By.css('.prompt-item .prompt-sub [role=radiogroup] .part-toggle[aria-checked=false]')), 60000);
    await sleep(1500);
    const group = await driver.executeScript("return arguments[0].closest('[role=radiogroup]').getAttribute('aria-label');", option);
    const name = await option.getAttribute("aria-label");
    await driver.executeScript(
      `const [copyLabel, key, name] = arguments;
       window.__bench.arm(() => {
         const button = document.querySelector('.prompt-copy[aria-label="' + copyLabel + '"]');
         const toggle = button?.closest(".prompt-item")?.querySelector('[aria-label="' + key + '"] [aria-label="' + name + '"]');
         return toggle?.getAttribute("aria-checked") === "true";
       });`,
      `Copy ${label}`,
      group,
      name,
    );
    const cpuBefore = treeCpu(pid);
    const threadsBefore = threadCpu(pid);
    await option.click();
    step("choice clicked");
    const chosen = await driver.wait(() => driver.executeScript("return window.__bench.result;"), 60000);
    const choiceCpu = treeCpu(pid) - cpuBefore;
    const threadsAfter = threadCpu(pid);
    const { clickAt: choiceClickAt, answerAt, parsedAt } = await driver.executeScript("return window.__bench;");
    // What the page still does for the answer once it shows it (work left for idle time).
    await sleep(3000);
    const pageMainAfter = threadCpu(pid).pageMain - threadsAfter.pageMain;

    return {
      firstRows: first.rows - exec,
      firstRowsFrame: first.frame - exec,
      startCpu,
      pssKb: pss,
      copy: clipboardAt ? clipboardAt - copyClickAt : NaN,
      copyRead: copiedAt - copyClickAt,
      choice: chosen.rendered - choiceClickAt,
      choiceFrame: chosen.frame - choiceClickAt,
      choiceCpu,
      choiceAnswer: answerAt - choiceClickAt,
      choiceParsed: parsedAt - choiceClickAt,
      cpuProgramMain: threadsAfter.programMain - threadsBefore.programMain,
      cpuProgramOther: threadsAfter.programOther - threadsBefore.programOther,
      cpuPageMain: threadsAfter.pageMain - threadsBefore.pageMain,
      cpuPageMainAfter: pageMainAfter,
    };
  } finally {
    try {
      await driver?.quit();
    } catch {
      // already gone
    }
    driverProcess.kill();
    rmSync(home, { recursive: true, force: true });
  }
}

// The composed text the store holds for the prompt a row names, read through the command line of
// the same build from the benchmark's library (the copy changes only the copy count).
function expectedComposed(label) {
  const cli = (...args) => JSON.parse(execFileSync(executable, ["cli", "--library", library, ...args], { encoding: "utf8", maxBuffer: 1 << 28 }));
  const row = cli("list", "--search", label).prompts.find((each) => each.label === label);
  if (!row) throw new Error(`no prompt labelled ${label} in the library`);
  return cli("get", String(row.id)).composed;
}

const runs = Number(runsText);
const results = [];
for (let index = 0; index < runs; index += 1) {
  results.push(await run());
  console.log(`  run ${index + 1}: ${JSON.stringify(results.at(-1), (key, value) => (typeof value === "number" ? Math.round(value) : value))}`);
}
const median = (key) => {
  const values = results.map((each) => each[key]).sort((a, b) => a - b);
  return values[Math.floor((values.length - 1) / 2)];
};
const line = (what, value, unit, target) => console.log(`  ${what.padEnd(44)} ${value.toFixed(0).padStart(6)} ${unit}   (target: ${target})`);
console.log(`  medians of ${runs} runs:`);
line("exec to the Use list's first rows", median("firstRows"), "ms", "1.0 s at 1,000, 2.0 s at 10,000");
line("  ... and the frame after them", median("firstRowsFrame"), "ms", "-");
line("  processor time of all its processes by then", median("startCpu"), "ms", "-");
line("copy click to the host's clipboard answer", median("copy"), "ms", "under 100 ms");
line("  ... and to xclip reading the text", median("copyRead"), "ms", "-");
line("choice click to its re-render", median("choice"), "ms", "under 150 ms at 10,000");
line("  ... and the frame after it", median("choiceFrame"), "ms", "-");
line("  ... its answer in the page", median("choiceAnswer"), "ms", "-");
line("  ... its answer parsed", median("choiceParsed"), "ms", "-");
line("  processor time of all its processes for it", median("choiceCpu"), "ms", "-");
line("    the program's main thread", median("cpuProgramMain"), "ms", "-");
line("    the program's other threads", median("cpuProgramOther"), "ms", "-");
line("    the web process's main thread", median("cpuPageMain"), "ms", "-");
line("  ... and that thread in the 3 s after it", median("cpuPageMainAfter"), "ms", "-");
line("PSS of the program and its processes", median("pssKb") / 1024, "MB", "under 250 MB at 10,000");
