// The application menu, the quit flow, the toast, hiding and the search shortcut.
import { describe, expect, test } from "vitest";
import { library } from "../fixtures/library";
import { usePages, type FakeConfig, type OpenOptions } from "./harness";
import { Shell } from "./pages/shell";

const open = usePages();

async function opened(config: FakeConfig = { library: library() }, options: OpenOptions = {}) {
  const entry = await open(config, options);
  const shell = new Shell(entry.page);
  await shell.workspace().waitFor();
  return { ...entry, shell };
}

const GUARDED = ["New bank…", "Rename bank…", "Delete bank…", "Manage tags…", "Manage prompt types…", "Install agent skill"];

describe("application menu", () => {
  test("bank entries follow the selected bank", async () => {
    const { shell } = await opened({ library: library({ preferences: { bankId: null } }) });
    await shell.menu.open();
    expect(await shell.menu.entry("New bank…").count()).toBe(1);
    expect(await shell.menu.entry("Rename bank…").count()).toBe(0);
    expect(await shell.menu.entry("Delete bank…").count()).toBe(0);
  });

  test("busy disables the library entries, the sizes and Quit, never Hide", async () => {
    const { bridge, shell } = await opened({ library: library({ preferences: { bankId: 2 } }) });
    await shell.menu.open();
    for (const name of GUARDED) expect(await shell.menu.entry(name).isEnabled()).toBe(true);

    await bridge.hold("change_library");
    await shell.menu.scale(120).click();
    await shell.menu.open();
    for (const name of GUARDED) expect(await shell.menu.entry(name).isDisabled(), name).toBe(true);
    for (const size of [80, 90, 100, 110, 120]) expect(await shell.menu.scale(size).isDisabled()).toBe(true);
    expect(await shell.menu.entry("Quit").isDisabled()).toBe(true);
    expect(await shell.menu.entry("Hide to menu bar").isEnabled()).toBe(true);
    await bridge.release("change_library");
    await expect.poll(() => shell.menu.entry("Quit").isEnabled()).toBe(true);
  });

  test("without a library the menu has no bank section", async () => {
    const { page } = await open({ library: library(), answers: { load_library: { error: "no file" } } });
    const shell = new Shell(page);
    await shell.empty.retry().waitFor();
    await shell.menu.open();
    expect(await shell.menu.root.getByRole("heading").allTextContents()).toEqual(["Tags", "Prompt types", "Agents", "Interface size"]);
  });

  test("a press on an entry closes the menu; Delete bank asks first (the view switch waits for the dialog)", async () => {
    const { bridge, shell } = await opened({ library: library({ preferences: { bankId: 2 } }) });
    await shell.menu.open();
    await shell.menu.entry("Delete bank…").click();
    await expect.poll(() => shell.menu.root.isVisible()).toBe(false);
    expect(await shell.titleBar.viewButton("Manage").isDisabled()).toBe(true);
    expect(await bridge.callsOf("change_library")).toEqual([]);
  });
});

describe("agent skill and toast", () => {
  test.each([
    [["/h/.claude/skills/vellum-quills/SKILL.md"], "Agent skill installed in 1 folder"],
    [["/h/.agents/skills/vellum-quills/SKILL.md", "/h/.claude/skills/vellum-quills/SKILL.md"], "Agent skill installed in 2 folders"],
  ])("installing into %j says so in a toast", async (paths, message) => {
    const { shell } = await opened({ library: library(), skillPaths: paths });
    await shell.menu.open();
    await shell.menu.entry("Install agent skill").click();
    await expect.poll(() => shell.toast.root.textContent()).toBe(message);
    expect(await shell.toast.root.getAttribute("role")).toBe("status");
  });

  test("a failed install shows the core's text unchanged", async () => {
    const { shell } = await opened({ library: library(), answers: { install_agent_skill: { error: "No agent skills folder exists." } } });
    await shell.menu.open();
    await shell.menu.entry("Install agent skill").click();
    await expect.poll(() => shell.banner.text().textContent()).toBe("No agent skills folder exists.");
  });

  test("a toast stays 2,200 ms; a second one replaces it and gets the full time", async () => {
    const { page, shell } = await opened({ library: library() }, { clock: true });
    const install = async () => {
      await shell.menu.open();
      await shell.menu.entry("Install agent skill").click();
    };
    await install();
    await shell.toast.root.waitFor();
    await page.clock.runFor(1000);
    await install();
    await page.clock.runFor(2199);
    expect(await shell.toast.root.count()).toBe(1);
    await page.clock.runFor(2);
    await expect.poll(() => shell.toast.root.count()).toBe(0);
  });

  test("the toast animates its entrance, and not at all when the system asks for reduced motion", async () => {
    for (const [reducedMotion, animation] of [
      ["no-preference", "toast-life"],
      ["reduce", "none"],
    ] as const) {
      const { shell } = await opened({ library: library() }, { reducedMotion });
      await shell.menu.open();
      await shell.menu.entry("Install agent skill").click();
      await shell.toast.root.waitFor();
      expect(await shell.toast.root.evaluate((element) => getComputedStyle(element).animationName), reducedMotion).toBe(animation);
    }
  });
});

describe("quit flow", () => {
  test("Quit ends the program through quit_app", async () => {
    const { bridge, shell } = await opened();
    await shell.menu.open();
    await shell.menu.entry("Quit").click();
    await expect.poll(() => bridge.callsOf("quit_app")).toHaveLength(1);
  });

  test("quitting while a change runs is refused with a text", async () => {
    const { bridge, shell } = await opened();
    await bridge.hold("change_library");
    await shell.titleBar.themeButton().click();
    await bridge.emit("quit-requested");
    await expect.poll(() => shell.banner.text().textContent()).toBe("Wait for the current operation to finish before quitting.");
    expect(await bridge.callsOf("quit_app")).toEqual([]);
  });

  test("a failed quit is reported", async () => {
    const { bridge, shell } = await opened({ library: library(), answers: { quit_app: { error: "no loop" } } });
    await bridge.emit("quit-requested");
    await expect.poll(() => shell.banner.text().textContent()).toBe("Could not quit: no loop");
  });
});

describe("hiding and the search shortcut", () => {
  test("the hide button and the menu entry hide the window; a failure shows its text", async () => {
    const { bridge, shell } = await opened();
    await shell.titleBar.hideButton().click();
    await expect.poll(async () => (await bridge.windowState()).hidden).toBe(true);
    await bridge.answer("window.hide", { error: "window gone" });
    await shell.menu.open();
    await shell.menu.entry("Hide to menu bar").click();
    await expect.poll(() => shell.banner.text().textContent()).toBe("window gone");
  });

  test("Ctrl+K closes the menu and is taken from the page; other chords are left alone", async () => {
    const { page, shell } = await opened();
    await page.evaluate(() => {
      (window as unknown as { prevented: string[] }).prevented = [];
      window.addEventListener("keydown", (event) => {
        if (event.defaultPrevented) (window as unknown as { prevented: string[] }).prevented.push(event.key);
      });
    });
    await shell.menu.open();
    await page.keyboard.press("Control+k");
    await expect.poll(() => shell.menu.root.isVisible()).toBe(false);
    await page.keyboard.press("Control+Shift+K");
    await page.keyboard.press("Control+Alt+k");
    await page.keyboard.press("Meta+K");
    expect(await page.evaluate(() => (window as unknown as { prevented: string[] }).prevented)).toEqual(["k", "K"]);
  });
});
