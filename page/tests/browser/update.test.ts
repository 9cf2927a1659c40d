import { describe, expect, test } from "vitest";
import type { Locator } from "playwright-core";
import { library } from "../fixtures/library";
import { usePages, type FakeBridge, type FakeConfig } from "./harness";
import { Shell } from "./pages/shell";
import { UpdateDialog } from "./pages/update";

// The machine may be busy: a poll waits up to ten seconds, and ends as soon as it holds.
const poll = <T>(read: () => T | Promise<T>) => expect.poll(read, { timeout: 10_000 });

const openWith = usePages();

const OFFER = { rid: 42, version: "1.15.0", currentVersion: "1.14.0", date: null, body: "Faster search.\n<b>Not bold</b>" };
const RUNTIME = { testLibrary: false, macOS: true, updaterLogPath: "/home/u/.local/state/local.vellum-quill/updater.jsonl", appVersion: "1.14.0" };

async function open(config: FakeConfig = {}) {
  const opened = await openWith({ library: library(), runtime: RUNTIME, updater: { offer: OFFER }, ...config });
  return { shell: new Shell(opened.page), dialog: new UpdateDialog(opened.page), bridge: opened.bridge, page: opened.page };
}

async function traces(bridge: FakeBridge): Promise<string[]> {
  return (await bridge.callsOf("updater_trace")).map(({ event, detail }) => (detail === null ? `${event}` : `${event} ${detail}`));
}

async function openDialog(shell: Shell, dialog: UpdateDialog) {
  await shell.menu.open();
  await shell.menu.entry("Update available · v1.15.0").click();
  await dialog.root.waitFor();
}

describe("the update check", () => {
  test("offers a newer release in the menu and shows it in the dialog", async () => {
    const { shell, dialog, bridge } = await open();
    await poll(() => shell.titleBar.menuButton().getAttribute("aria-label")).toBe("Application menu — update available");
    expect(await shell.titleBar.menuButton().locator(".update-dot").getAttribute("aria-hidden")).toBe("true");
    await openDialog(shell, dialog);
    expect(await dialog.root.locator("p").first().textContent()).toBe("Installed version: v1.14.0");
    expect(await dialog.version().textContent()).toBe("Version 1.15.0");
    expect(await dialog.notes().textContent()).toBe("Faster search.\n<b>Not bold</b>");
    expect(await dialog.notes().locator("b").count()).toBe(0);
    expect(await dialog.hints().allTextContents()).toEqual([
      "Checks contact releases.vellum-quills.invalid. Your prompts are never sent. Installation closes and restarts the app.",
      `Local diagnostic log: ${RUNTIME.updaterLogPath}`,
    ]);
    expect(await dialog.quit().count()).toBe(0);
    expect(await bridge.callsOf("updater.check")).toEqual([{ timeout: 15000 }]);
    expect(await traces(bridge)).toEqual(["check.started timeoutMs=15000", "check.available current=1.14.0 available=1.15.0"]);
  });

  // Each case waits for what shows that runtime_info has answered, so "nothing" is not seen too early.
  const answered = (shell: Shell) => shell.titleBar.root.getByRole("button", { name: "Hide to menu bar" });
  test.each<{ name: string; config: FakeConfig; checks: number; records: string[]; ready: (shell: Shell) => Locator }>([
    { name: "nothing newer", config: { updater: { offer: null } }, checks: 1, records: ["check.started timeoutMs=15000", "check.current"], ready: answered },
    {
      name: "feed unreachable",
      config: { answers: { "updater.check": { error: "error sending request for url" } } },
      checks: 1,
      records: ["check.started timeoutMs=15000", "check.failed error sending request for url"],
      ready: answered,
    },
    { name: "testing build", config: { runtime: { ...RUNTIME, testLibrary: true } }, checks: 0, records: [], ready: answered },
    {
      name: "runtime_info failed",
      config: { answers: { runtime_info: { error: "no runtime" } } },
      checks: 0,
      records: [],
      ready: (shell) => shell.banner.root.getByText("Could not determine the library mode: no runtime"),
    },
  ])("$name: no update is offered", async ({ config, checks, records, ready }) => {
    const { shell, bridge } = await open(config);
    await ready(shell).waitFor();
    await poll(async () => (await bridge.callsOf("updater_trace")).length).toBe(records.length);
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(await traces(bridge)).toEqual(records);
    expect(await bridge.callsOf("updater.check")).toHaveLength(checks);
    expect(await shell.titleBar.menuButton().getAttribute("aria-label")).toBe("Application menu");
    await shell.menu.open();
    expect(await shell.menu.entry(/^Update available/).count()).toBe(0);
  });

  test("the empty state offers the update when the library cannot be opened", async () => {
    const { shell, dialog } = await open({ answers: { load_library: { error: "This library was created by a newer app. It has not been changed." } } });
    const update = shell.empty.root.getByRole("button", { name: "Update to v1.15.0" });
    await update.click();
    await dialog.root.waitFor();
    expect(await dialog.version().textContent()).toBe("Version 1.15.0");
  });
});

describe("an installation run", () => {
  test("downloads with progress, installs, restarts, and records each step in order", async () => {
    const { shell, dialog, bridge, page } = await open();
    await openDialog(shell, dialog);
    await bridge.hold("updater.download");
    await bridge.hold("restart_app");
    await dialog.install().click();

    await poll(() => bridge.pendingCount("updater.download")).toBe(1);
    expect(await dialog.progress().getByText("Downloading and verifying update…").isVisible()).toBe(true);
    expect(await dialog.progressBar().getAttribute("value")).toBeNull();
    await bridge.emit("updater-progress", { rid: 42, event: "Started", data: { contentLength: 300 } });
    await bridge.emit("updater-progress", { rid: 42, event: "Progress", data: { chunkLength: 100 } });
    await poll(() => dialog.progressBar().evaluate((bar: HTMLProgressElement) => [bar.value, bar.max])).toEqual([100, 300]);
    expect(await dialog.install().isDisabled()).toBe(true);
    expect(await dialog.close().isDisabled()).toBe(true);
    expect(await dialog.closeIcon().isDisabled()).toBe(true);
    expect(await dialog.quit().isVisible()).toBe(true);

    await bridge.emit("updater-progress", { rid: 42, event: "Progress", data: { chunkLength: 200 } });
    await bridge.emit("updater-progress", { rid: 42, event: "Finished" });
    await bridge.release("updater.download", { value: null });
    await poll(() => bridge.pendingCount("restart_app")).toBe(1);
    expect(await dialog.statuses().allTextContents()).toEqual(["Starting installer. The app will close and restart after installation."]);
    await page.keyboard.press("Escape");
    expect(await dialog.root.isVisible()).toBe(true);

    expect(await bridge.callsOf("updater.download")).toEqual([{ rid: 42, timeout: 120000 }]);
    expect(await bridge.callsOf("updater.install")).toEqual([{ rid: 42 }]);
    expect((await traces(bridge)).slice(2)).toEqual([
      "update.requested version=1.15.0 cached=false",
      "download.started version=1.15.0 timeoutMs=120000",
      "download.response total=300",
      "download.finished downloaded=300; signature verification starting",
      "verification.completed downloaded=300",
      "install.started version=1.15.0",
      "install.completed version=1.15.0",
      "restart.starting version=1.15.0",
    ]);
  });

  test.each([
    { name: "the download fails", failing: "updater.download", label: "downloading" },
    { name: "the installation fails", failing: "updater.install", label: "installing" },
  ])("$name: the error is shown and the release offered again", async ({ failing, label }) => {
    const { shell, dialog, bridge } = await open({ answers: { [failing]: { error: "signature verification failed" } } });
    await openDialog(shell, dialog);
    await dialog.install().click();
    await poll(() => dialog.updateError().textContent()).toBe("Update was not installed: signature verification failed");
    expect(await dialog.updateError().getAttribute("role")).toBe("alert");
    expect(await dialog.install().isEnabled()).toBe(true);
    expect(await dialog.close().isEnabled()).toBe(true);
    expect((await traces(bridge)).at(-1)).toBe(`update.failed phase=${label} error=signature verification failed`);
  });

  test("a refused restart leaves the release installed, offers quitting and no second install", async () => {
    const { shell, dialog, bridge } = await open({ answers: { restart_app: { error: "could not spawn" } } });
    await openDialog(shell, dialog);
    await dialog.install().click();
    await poll(() => dialog.statuses().allTextContents()).toEqual(["Update installed. Quit and reopen the app to use it."]);
    expect(await dialog.updateError().textContent()).toBe("Update installed, but could not restart: could not spawn. Quit and reopen the app to use it.");
    expect(await dialog.install().isDisabled()).toBe(true);
    expect((await traces(bridge)).at(-1)).toBe("restart.failed could not spawn");
    await dialog.quit().click();
    await poll(async () => (await bridge.callsOf("quit_app")).length).toBe(1);
  });
});

describe("quitting and closing during an update", () => {
  test.each([
    { name: "while downloading, quitting is allowed", hold: "updater.download", quits: 1, banner: null },
    { name: "while installing, quitting is refused", hold: "updater.install", quits: 0, banner: "Wait for the current operation to finish before quitting." },
  ])("$name", async ({ hold, quits, banner }) => {
    const { shell, dialog, bridge } = await open();
    await openDialog(shell, dialog);
    await bridge.hold(hold);
    await dialog.install().click();
    await poll(() => bridge.pendingCount(hold)).toBe(1);
    await bridge.emit("quit-requested");
    if (banner) await poll(() => dialog.banner().textContent()).toBe(banner);
    else await poll(async () => (await bridge.callsOf("quit_app")).length).toBe(quits);
    expect(await bridge.callsOf("quit_app")).toHaveLength(quits);
  });

  test("Close keeps the banner's text, the close icon clears it", async () => {
    const { shell, dialog, bridge } = await open();
    await openDialog(shell, dialog);
    await bridge.emit("shortcut-error", "Super-Shift-Space shortcut unavailable: taken");
    await poll(() => dialog.banner().textContent()).toBe("Super-Shift-Space shortcut unavailable: taken");
    await dialog.close().click();
    await poll(() => shell.banner.text().textContent()).toBe("Super-Shift-Space shortcut unavailable: taken");
    await openDialog(shell, dialog);
    await dialog.closeIcon().click();
    await dialog.root.waitFor({ state: "detached" });
    expect(await shell.banner.root.count()).toBe(0);
  });
});
