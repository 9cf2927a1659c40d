import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { UpdateOffer, UpdaterProgress } from "../../src/bridge";
import { createUpdateFlow, type UpdateState, type UpdaterOps } from "../../src/update/updateFlow";

const OFFER: UpdateOffer = { rid: 7, version: "1.15.0", currentVersion: "1.14.0", date: null, body: "Faster search." };

type Emit = (progress: Omit<UpdaterProgress, "rid">) => void;
type DownloadScript = (emit: Emit) => Promise<void>;

const sized: DownloadScript = async (emit) => {
  emit({ event: "Started", data: { contentLength: 100 } });
  emit({ event: "Progress", data: { chunkLength: 60 } });
  emit({ event: "Progress", data: { chunkLength: 40 } });
  emit({ event: "Finished" });
};

interface Setup {
  offer?: UpdateOffer | null | Error;
  download?: DownloadScript;
  install?: () => Promise<void>;
  restart?: () => Promise<void>;
  macOS?: boolean;
  blockers?: (string | null)[];
}

function harness(setup: Setup = {}) {
  const traces: string[] = [];
  const states: UpdateState[] = [];
  const calls: string[] = [];
  const blockers = [...(setup.blockers ?? [])];
  const ops: UpdaterOps = {
    async check(timeout) {
      calls.push(`check ${timeout}`);
      const offer = setup.offer === undefined ? OFFER : setup.offer;
      if (offer instanceof Error) throw offer.message;
      return offer;
    },
    async download(rid, timeout, onEvent) {
      calls.push(`download ${rid} ${timeout}`);
      await (setup.download ?? sized)((progress) => onEvent({ rid, ...progress } as UpdaterProgress));
    },
    async install(rid) {
      calls.push(`install ${rid}`);
      await setup.install?.();
    },
    async restart() {
      calls.push("restart");
      await setup.restart?.();
    },
    async trace(event, detail) {
      traces.push(detail === undefined ? event : `${event} ${detail}`);
    },
  };
  const flow = createUpdateFlow(
    ops,
    { macOS: () => setup.macOS ?? true, blocker: () => blockers.shift() ?? null },
    (state) => states.push(state),
  );
  return { flow, traces, states, calls };
}

const RUN_TRACES = [
  "update.requested version=1.15.0 cached=false",
  "download.started version=1.15.0 timeoutMs=120000",
  "download.response total=100",
  "download.finished downloaded=100; signature verification starting",
  "verification.completed downloaded=100",
  "install.started version=1.15.0",
  "install.completed version=1.15.0",
  "restart.starting version=1.15.0",
];

describe("update check", () => {
  it.each([
    { name: "nothing newer", offer: null, traces: ["check.current"], phase: "idle", release: null },
    { name: "feed unreachable", offer: new Error("error sending request"), traces: ["check.failed error sending request"], phase: "idle", release: null },
    {
      name: "a newer release",
      offer: OFFER,
      traces: ["check.available current=1.14.0 available=1.15.0"],
      phase: "available",
      release: { version: "1.15.0", notes: "Faster search." },
    },
    {
      name: "a release without notes",
      offer: { ...OFFER, body: null },
      traces: ["check.available current=1.14.0 available=1.15.0"],
      phase: "available",
      release: { version: "1.15.0", notes: "" },
    },
  ])("$name", async ({ offer, traces, phase, release }) => {
    const run = harness({ offer });
    await run.flow.check();
    await vi.waitFor(() => expect(run.traces).toEqual(["check.started timeoutMs=15000", ...traces]));
    expect(run.calls).toEqual(["check 15000"]);
    expect(run.flow.state()).toMatchObject({ phase, release });
  });

  it("runs once per page load", async () => {
    const run = harness();
    await Promise.all([run.flow.check(), run.flow.check()]);
    await run.flow.check();
    expect(run.calls).toEqual(["check 15000"]);
  });

  it("offers nothing to install before a release is found", async () => {
    const run = harness({ offer: null });
    await run.flow.check();
    await run.flow.install();
    expect(run.calls).toEqual(["check 15000"]);
  });
});

describe("installation run", () => {
  it("records every step in order, shows the progress and asks for a restart", async () => {
    const run = harness();
    await run.flow.check();
    run.traces.length = 0;
    run.states.length = 0;
    await run.flow.install();
    expect(run.traces).toEqual(RUN_TRACES);
    expect(run.calls).toEqual(["check 15000", "download 7 120000", "install 7", "restart"]);
    expect(run.states.map(({ phase, downloaded, total }) => [phase, downloaded, total])).toEqual([
      ["downloading", 0, undefined],
      ["downloading", 0, 100],
      ["downloading", 60, 100],
      ["downloading", 100, 100],
      ["installing", 100, 100],
    ]);
  });

  it("waits for each record before its next step, except the progress records", async () => {
    const log: string[] = [];
    const ops: UpdaterOps = {
      check: async () => OFFER,
      async download(rid, _timeout, onEvent) {
        log.push("download");
        await sized((progress) => onEvent({ rid, ...progress } as UpdaterProgress));
      },
      install: async () => void log.push("install"),
      restart: async () => void log.push("restart"),
      async trace(event) {
        log.push(`> ${event}`);
        await new Promise((resolve) => setTimeout(resolve, 1));
        log.push(`< ${event}`);
      },
    };
    const flow = createUpdateFlow(ops, { macOS: () => true, blocker: () => null }, () => {});
    await flow.check();
    await vi.waitFor(() => expect(log).toContain("< check.available"));
    log.length = 0;
    await flow.install();
    const unwaited = ["< download.response", "< download.finished"];
    expect(log.filter((entry) => !unwaited.includes(entry))).toEqual([
      "> update.requested", "< update.requested",
      "> download.started", "< download.started",
      "download", "> download.response", "> download.finished",
      "> verification.completed", "< verification.completed",
      "> install.started", "< install.started",
      "install",
      "> install.completed", "< install.completed",
      "> restart.starting", "< restart.starting",
      "restart",
    ]);
  });
});

const BUSY = "Wait for the current operation to finish before updating.";
const UNSAVED = "Save or discard your work before installing. Close this dialog to return to it.";

async function offered(setup: Setup) {
  const run = harness(setup);
  await run.flow.check();
  run.traces.length = 0;
  run.calls.length = 0;
  return run;
}

describe("blockers", () => {
  it("refuses to start while blocked and leaves the release on offer", async () => {
    const run = await offered({ blockers: [UNSAVED] });
    await run.flow.install();
    expect(run.traces).toEqual([`install.blocked ${UNSAVED}`]);
    expect(run.calls).toEqual([]);
    expect(run.flow.state()).toMatchObject({ phase: "available", error: UNSAVED });
  });

  it("stops after the download when blocked meanwhile, and the next run installs the held download", async () => {
    const run = await offered({ blockers: [null, BUSY] });
    await run.flow.install();
    expect(run.traces.slice(-2)).toEqual(["verification.completed downloaded=100", `install.blockedAfterDownload ${BUSY}`]);
    expect(run.flow.state()).toMatchObject({ phase: "available", error: BUSY });
    expect(run.flow.canQuit()).toBe(true);

    run.traces.length = 0;
    run.calls.length = 0;
    await run.flow.install();
    expect(run.traces).toEqual([
      "update.requested version=1.15.0 cached=true",
      "install.started version=1.15.0",
      "install.completed version=1.15.0",
      "restart.starting version=1.15.0",
    ]);
    expect(run.calls).toEqual(["install 7", "restart"]);
  });
});

describe("failures", () => {
  const boom = () => Promise.reject("connection reset");
  it.each([
    { name: "download fails", setup: { download: boom }, label: "downloading", cachedNext: false },
    {
      name: "signature does not verify",
      setup: {
        download: async (emit: Emit) => {
          await sized(emit);
          throw "connection reset";
        },
      },
      label: "verifying",
      cachedNext: false,
    },
    { name: "installation fails", setup: { install: boom }, label: "installing", cachedNext: true },
  ])("$name: the release is offered again", async ({ setup, label, cachedNext }) => {
    const run = await offered(setup);
    await run.flow.install();
    expect(run.traces.at(-1)).toBe(`update.failed phase=${label} error=connection reset`);
    expect(run.flow.state()).toMatchObject({ phase: "available", error: "Update was not installed: connection reset" });
    expect(run.flow.canQuit()).toBe(true);

    run.traces.length = 0;
    await run.flow.install();
    expect(run.traces[0]).toBe(`update.requested version=1.15.0 cached=${cachedNext}`);
  });

  it("a refused restart leaves the release installed and offers nothing more", async () => {
    const run = await offered({ restart: () => Promise.reject("no executable") });
    await run.flow.install();
    expect(run.traces.slice(-2)).toEqual(["restart.starting version=1.15.0", "restart.failed no executable"]);
    expect(run.flow.state()).toMatchObject({
      phase: "installed",
      error: "Update installed, but could not restart: no executable. Quit and reopen the app to use it.",
    });
    run.calls.length = 0;
    await run.flow.install();
    expect(run.calls).toEqual([]);
  });

  it("without the native restart the run ends after the install", async () => {
    const run = await offered({ macOS: false });
    await run.flow.install();
    expect(run.traces.at(-1)).toBe("install.completed version=1.15.0");
    expect(run.calls).toEqual(["download 7 120000", "install 7"]);
  });
});

describe("while a run is under way", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function heldDownload() {
    let emit: Emit = () => {};
    let finish: () => void = () => {};
    const download: DownloadScript = (emitter) => {
      emit = emitter;
      return new Promise<void>((resolve) => (finish = resolve));
    };
    return { download, emit: (progress: Parameters<Emit>[0]) => emit(progress), finish: () => finish() };
  }

  it("writes a heartbeat every five seconds with the phase and the bytes, and stops with the run", async () => {
    const held = heldDownload();
    const run = await offered({ download: held.download });
    const running = run.flow.install();
    await vi.advanceTimersByTimeAsync(5_000);
    held.emit({ event: "Started", data: { contentLength: null } });
    held.emit({ event: "Progress", data: { chunkLength: 512 } });
    await vi.advanceTimersByTimeAsync(5_000);
    held.emit({ event: "Finished" });
    await vi.advanceTimersByTimeAsync(5_000);
    held.finish();
    await running;
    await vi.advanceTimersByTimeAsync(20_000);
    expect(run.traces.filter((line) => !line.startsWith("install.") && !line.startsWith("restart."))).toEqual([
      "update.requested version=1.15.0 cached=false",
      "download.started version=1.15.0 timeoutMs=120000",
      "update.heartbeat phase=downloading downloaded=0 total=unknown",
      "download.response total=unknown",
      "update.heartbeat phase=downloading downloaded=512 total=unknown",
      "download.finished downloaded=512; signature verification starting",
      "update.heartbeat phase=verifying downloaded=512 total=unknown",
      "verification.completed downloaded=512",
    ]);
    expect(run.flow.state().total).toBeUndefined();
  });

  it.each([
    { macOS: true, quitWhileDownloading: true },
    { macOS: false, quitWhileDownloading: false },
  ])("quitting (macOS $macOS): while downloading $quitWhileDownloading, never while installing", async ({ macOS, quitWhileDownloading }) => {
    const held = heldDownload();
    let finishInstall: () => void = () => {};
    const run = await offered({ macOS, download: held.download, install: () => new Promise<void>((resolve) => (finishInstall = resolve)) });
    expect(run.flow.canQuit()).toBe(true);
    const running = run.flow.install();
    await vi.advanceTimersByTimeAsync(0);
    expect(run.flow.canQuit()).toBe(quitWhileDownloading);
    run.calls.length = 0;
    await run.flow.install();
    expect(run.calls).toEqual([]);
    held.finish();
    await vi.waitFor(() => expect(run.flow.state().phase).toBe("installing"));
    expect(run.flow.canQuit()).toBe(false);
    finishInstall();
    await running;
    expect(run.flow.canQuit()).toBe(true);
  });
});
