import { afterAll, afterEach, beforeAll, describe, expect, test } from "vitest";
import type { Browser } from "playwright-core";
import { library } from "../fixtures/library";
import { launchBrowser, openPage, type OpenedPage } from "./harness";
import { Shell } from "./pages/shell";

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

let opened: OpenedPage | undefined;
afterEach(async () => {
  await opened?.context.close();
  opened = undefined;
});

describe("opening the library", () => {
  test("shows the workspace in the stored view and theme, with the runtime facts", async () => {
    opened = await openPage(browser, {
      library: library({ preferences: { theme: "dark", viewMode: "manage" } }),
      runtime: { testLibrary: true, macOS: true, updaterLogPath: "/tmp/u.jsonl", appVersion: "1.14.0" },
    });
    const shell = new Shell(opened.page);
    await expect.poll(() => shell.app().getAttribute("class")).toBe("app mode-manage theme-dark");
    expect(await shell.workspace().getAttribute("class")).toBe("workspace mode-manage");
    expect(await shell.titleBar.testingTag().textContent()).toBe("Testing");
    expect(await shell.titleBar.version().textContent()).toBe("v1.14.0");
    expect(await shell.titleBar.viewButton("Manage").getAttribute("aria-current")).toBe("page");
    expect(await shell.titleBar.themeButton().getAttribute("aria-label")).toBe("Use light theme");
    expect(await shell.titleBar.hideButton().getAttribute("aria-label")).toBe("Hide to menu bar");
    const commands = (await opened.bridge.calls()).map((call) => call.cmd);
    expect(commands).toEqual(expect.arrayContaining(["runtime_info", "load_library"]));
    expect(commands.filter((cmd) => cmd === "load_library")).toHaveLength(1);
  });
});
