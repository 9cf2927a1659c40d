// How the browser suite starts Debian's chromium: once for the whole run (see global-setup.ts), or
// by a test file run on its own outside the suite's configuration.
import type { LaunchOptions } from "playwright-core";

export const CHROMIUM_OPTIONS: LaunchOptions = {
  executablePath: process.env.VQ_CHROMIUM ?? "/usr/bin/chromium",
  headless: true,
  // Root (CI) needs --no-sandbox; the sandbox adds nothing for a page we built ourselves.
  args: ["--no-sandbox", "--disable-gpu"],
};
