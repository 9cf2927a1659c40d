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
//     and the time that thread spent on it in the 3 s after the re-render (work left for idle time);
//   - for the start, the copy and the choice click, the longest stretch the program's main loop was
//     held without coming round (what delivering the answer blocks the tray and the shortcut for),
//     read from the testing build's main-loop watch (mainLoopHeld below);
//   - PSS again 10 s after the last click, and after scrolling the Use list to its end;
//   - a reload of the page, which holds no snapshot then and so gets the whole library: to its
//     first rows, and the main loop's longest hold meanwhile.
// Clicks are timed from the click event in the page, so WebDriver's own round trips are left out;
// page times are put on the wall clock through Date.now(), which is the clock the shell and node use.
//
//   node bench/real-panel.mjs TESTING_EXECUTABLE LIBRARY RUNS
// Prints each run, then the medians.
//
//   node bench/real-panel.mjs --self-check TESTING_EXECUTABLE LIBRARY
// Checks the main-loop measure against blocks of known length: with the page open, the program's
// main thread is held busy for 300 ms and then 50 ms (the watch's stall pipe), each in a window of its
// own, and each window must read its block (at least the block, at most a tenth and 10 ms more).
// Exits with status 1 when one does not.
import { Builder, By, until } from "selenium-webdriver";
import { execFileSync, spawn } from "node:child_process";
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const selfCheck = process.argv[2] === "--self-check";
const [executable, library, runsText = "5"] = process.argv.slice(selfCheck ? 3 : 2);
if (!executable || !library) {
  throw new Error("usage: real-panel.mjs [--self-check] TESTING_EXECUTABLE LIBRARY [RUNS]");
}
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

// The longest stretch the program's main loop was held without coming round, from the moment this is
// called until stop() is: what an answer's delivery blocks the tray, the shortcut and every other
// answer for. The testing build's main-loop watch (VQ_MAIN_LOOP_WATCH, src/platform/main_loop_watch.h)
// logs every stretch of 2 ms or more between two turns of the loop, with the main thread's processor
// time in it; stop() reads the log and answers the longest stretch that overlaps the window, in ms
// (0 when none reached 2 ms), with that processor time (less than the stretch when the thread waited
// for a processor meanwhile). The kernel's per-thread counters cannot give this from outside: they are
// brought up to date only at scheduler ticks and switches, so a thread running without a pause looks,
// sample by sample, as if it paused between them.
function mainLoopHeld(log, from = Date.now()) {
  return (until = Date.now()) => {
    let longest = { held: 0, processor: 0 };
    for (const line of readFileSync(log, "utf8").split("\n")) {
      const [start, end, processor] = line.split(" ").map(Number);
      if (!(end > from && start < until)) continue;
      if (end - start > longest.held) longest = { held: end - start, processor };
    }
    return longest;
  };
}

// Proportional memory of one process, in kB.
function pssOf(pid) {
  try {
    const pss = /^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
    return pss ? Number(pss[1]) : 0;
  } catch {
    return 0; // ended meanwhile
  }
}

// Proportional memory of a process and its descendants, in kB.
function treePss(root) {
  let total = 0;
  for (const pid of processTree(root)) total += pssOf(pid);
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
  // The moment a change's answer has been parsed: the page's bridge parses every answer itself, at
  // once when it arrives (a patch or the whole library, whichever the host sent).
  const parse = JSON.parse;
  let answerArrived = false;
  JSON.parse = (text, reviver) => {
    const value = parse(text, reviver);
    if (answerArrived) {
      answerArrived = false;
      bench.parsedAt = Date.now();
      bench.answerBytes = text.length;
    }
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
      if (cmd === "change_library") {
        bench.answerAt = Date.now();
        answerArrived = true;
      }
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

// Starts the program on a fresh copy of the library in a home folder of its own, waits for the Use
// list's first rows and hands `body` the session: the driver, the program's pid, the page's marks,
// the main-loop watch's log, the wall-clock moments of exec, of the page's navigation and of the first
// rows. Everything is ended and removed afterwards.
async function withProgram(body) {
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

  const log = join(home, "main-loop.log");
  const environment = { ...process.env, HOME: home, NO_AT_BRIDGE: "1", VQ_MAIN_LOOP_WATCH: log };
  for (const name of ["XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"]) delete environment[name];
  const port = 20000 + Math.floor(Math.random() * 20000);
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], { env: environment, stdio: "ignore" });
  let driver;
  let program = 0;
  try {
    await waitForDriver(port);
    step("driver up");
    driver = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({ browserName: "vellum-quills", "webkitgtk:browserOptions": { binary: wrapper, args: ["--automation"] } })
      .build();
    step("session open");
    // `origin` is the page's navigation on the wall clock.
    const marks = () =>
      driver.executeScript(`
        const at = (name) => performance.getEntriesByName(name)[0]?.startTime;
        const wall = Date.now() - performance.now();
        const rows = at("use-list:first-rows"), frame = at("use-list:first-rows-frame");
        return frame === undefined ? null : { origin: wall, rows: wall + rows, frame: wall + frame };`);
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
    step("first rows");
    const exec = Number(readFileSync(started, "utf8").trim()) * 1000;
    program = pid;
    return await body({ driver, pid, marks, log, exec, first });
  } finally {
    const processes = program ? processTree(program) : [];
    try {
      await driver?.quit();
    } catch {
      // already gone
    }
    driverProcess.kill();
    // WebKit's processes still write their storage into the home folder as the program ends, so the
    // folder goes once they all have; a failure to remove it must not hide the run's own failure.
    for (let tries = 0; tries < 200 && processes.some((each) => existsSync(`/proc/${each}`)); tries += 1) await sleep(50);
    try {
      rmSync(home, { recursive: true, force: true, maxRetries: 5 });
    } catch (error) {
      console.error(`  could not remove ${home}: ${error.message}`);
    }
  }
}

const run = () => withProgram(async ({ driver, pid, marks, log, exec, first }) => {
    const startCpu = treeCpu(pid);
    // The start's longest hold of the main loop: from exec, and from the page's navigation (after
    // the toolkit's and WebKit's own start), to the first rows, the whole library delivered meanwhile.
    const startBlock = mainLoopHeld(log, exec)(first.rows);
    const pageLoadBlock = mainLoopHeld(log, first.origin)(first.rows);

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
    const copyBlocks = mainLoopHeld(log);
    await copy.click();
    let copied = "";
    let copiedAt = 0;
    for (let tries = 0; tries < 2000; tries += 1) {
      copied = clipboard();
      copiedAt = Date.now();
      if (copied !== sentinel && copied !== "") break;
    }
    step("clipboard holds a text");
    await sleep(300);
    const copyBlock = copyBlocks();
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
    const choiceBlocks = mainLoopHeld(log);
    await option.click();
    step("choice clicked");
    const chosen = await driver.wait(() => driver.executeScript("return window.__bench.result;"), 60000);
    const choiceCpu = treeCpu(pid) - cpuBefore;
    const threadsAfter = threadCpu(pid);
    const { clickAt: choiceClickAt, answerAt, parsedAt, answerBytes } = await driver.executeScript("return window.__bench;");
    await sleep(300);
    const choiceBlock = choiceBlocks();
    // What the page still does for the answer once it shows it (work left for idle time).
    await sleep(2700);
    const pageMainAfter = threadCpu(pid).pageMain - threadsAfter.pageMain;
    // The memory once everything has settled: 10 s after the last click.
    await sleep(7000);
    const pssSettled = treePss(pid);
    const pssHostSettled = pssOf(pid);
    step("settled memory read");

    // Scrolled to the end of the Use list, as far as the list lets the view go.
    await driver.manage().setTimeouts({ script: 150000 });
    const scrolledStart = Date.now();
    const rowsMounted = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const list = document.querySelector("section.library-content");
      let still = 0;
      const started = Date.now();
      const next = () => {
        const before = list.scrollHeight;
        list.scrollTop = list.scrollHeight;
        setTimeout(() => {
          const atEnd = list.scrollTop + list.clientHeight >= list.scrollHeight - 2 && list.scrollHeight === before;
          still = atEnd ? still + 1 : 0;
          if (still >= 10 || Date.now() - started > 90000) done(document.querySelectorAll(".prompt-item").length);
          else next();
        }, 50);
      };
      next();`);
    const scrolled = Date.now() - scrolledStart;
    await sleep(5000);
    const pssScrolled = treePss(pid);
    step("scrolled memory read");

    // A reload of the page: it holds no snapshot then, so the host delivers the whole library.
    const reloadBlocks = mainLoopHeld(log);
    const reloadAt = Date.now();
    await driver.executeScript("location.reload();");
    let reloaded = null;
    for (let tries = 0; tries < 2400 && !reloaded; tries += 1) {
      await sleep(25);
      try {
        reloaded = await marks();
      } catch {
        // the page is between documents
      }
    }
    await sleep(500);
    const reloadBlock = reloadBlocks();

    return {
      firstRows: first.rows - exec,
      firstRowsFrame: first.frame - exec,
      startCpu,
      startBlock: startBlock.held,
      pageLoadBlock: pageLoadBlock.held,
      pageLoadBlockCpu: pageLoadBlock.processor,
      pssKb: pss,
      pssSettledKb: pssSettled,
      pssHostSettledKb: pssHostSettled,
      pssScrolledKb: pssScrolled,
      rowsMounted,
      scrolled,
      reload: reloaded ? reloaded.rows - reloadAt : NaN,
      reloadBlock: reloadBlock.held,
      reloadBlockCpu: reloadBlock.processor,
      copyBlock: copyBlock.held,
      choiceBlock: choiceBlock.held,
      answerBytes,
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
});

// The composed text the store holds for the prompt a row names, read through the command line of
// the same build from the benchmark's library (the copy changes only the copy count).
function expectedComposed(label) {
  const cli = (...args) => JSON.parse(execFileSync(executable, ["cli", "--library", library, ...args], { encoding: "utf8", maxBuffer: 1 << 28 }));
  const row = cli("list", "--search", label).prompts.find((each) => each.label === label);
  if (!row) throw new Error(`no prompt labelled ${label} in the library`);
  return cli("get", String(row.id)).composed;
}

// The 300 ms block comes first, so the 50 ms window after it also shows that a block before a window
// is not counted in it.
async function checkMeasure() {
  return withProgram(async ({ log }) => {
    await sleep(1000);
    let failed = false;
    for (const length of [300, 50]) {
      const held = mainLoopHeld(log);
      writeFileSync(`${log}.stall`, `${length}\n`);
      await sleep(length + 700);
      const { held: read, processor } = held();
      const ok = read >= length && read <= length * 1.1 + 10;
      failed ||= !ok;
      console.log(`  a ${length} ms block of the main thread reads ${read.toFixed(1)} ms (${processor.toFixed(1)} ms of processor time): ${ok ? "ok" : "WRONG"}`);
    }
    return !failed;
  });
}

if (selfCheck) {
  const ok = await checkMeasure();
  process.exit(ok ? 0 : 1);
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
line("exec to the Use list's first rows", median("firstRows"), "ms", "0.8 s at 1,000, 1.5 s at 10,000");
line("  ... and the frame after them", median("firstRowsFrame"), "ms", "-");
line("  processor time of all its processes by then", median("startCpu"), "ms", "-");
line("  host main loop's longest hold, from exec", median("startBlock"), "ms", "-");
line("  ... from the page's navigation", median("pageLoadBlock"), "ms", "20 ms");
line("    the main thread's processor time in it", median("pageLoadBlockCpu"), "ms", "-");
line("copy click to the host's clipboard answer", median("copy"), "ms", "under 100 ms");
line("  ... and to xclip reading the text", median("copyRead"), "ms", "-");
line("choice click to its re-render", median("choice"), "ms", "60 ms at 1,000, 150 ms at 10,000");
line("  ... and the frame after it", median("choiceFrame"), "ms", "-");
line("  ... its answer in the page", median("choiceAnswer"), "ms", "-");
line("  ... its answer parsed", median("choiceParsed"), "ms", "-");
line("  processor time of all its processes for it", median("choiceCpu"), "ms", "-");
line("    the program's main thread", median("cpuProgramMain"), "ms", "-");
line("    the program's other threads", median("cpuProgramOther"), "ms", "-");
line("    the web process's main thread", median("cpuPageMain"), "ms", "-");
line("  ... and that thread in the 3 s after it", median("cpuPageMainAfter"), "ms", "-");
line("  host main loop's longest hold", median("choiceBlock"), "ms", "20 ms");
line("  the answer's size", median("answerBytes"), "chars", "-");
line("copy click: host main loop's longest hold", median("copyBlock"), "ms", "20 ms");
line("page reload (whole library) to the first rows", median("reload"), "ms", "-");
line("  host main loop's longest hold", median("reloadBlock"), "ms", "20 ms");
line("    the main thread's processor time in it", median("reloadBlockCpu"), "ms", "-");
line("PSS of the program and its processes, opened", median("pssKb") / 1024, "MB", "-");
line("  ... 10 s after the last click", median("pssSettledKb") / 1024, "MB", "250 MB at 1,000, 300 MB at 10,000");
line("    of which the program itself", median("pssHostSettledKb") / 1024, "MB", "-");
line("  ... after scrolling to the end of the list", median("pssScrolledKb") / 1024, "MB", "250 MB at 1,000, 300 MB at 10,000");
line("  rows mounted there", median("rowsMounted"), "", "-");
