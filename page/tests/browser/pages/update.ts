// Page object of the update dialog, found by role and label as a user finds it.
import type { Locator, Page } from "playwright-core";

export class UpdateDialog {
  readonly root: Locator;
  constructor(readonly page: Page) {
    this.root = page.getByRole("dialog", { name: "Updates" });
  }
  version() {
    return this.root.locator(".update-version");
  }
  notes() {
    return this.root.locator(".update-notes");
  }
  progress() {
    return this.root.locator(".update-progress");
  }
  progressBar() {
    return this.root.getByRole("progressbar", { name: "Download progress" });
  }
  statuses() {
    return this.root.getByRole("status");
  }
  // The flow's own error, apart from the page's banner.
  updateError() {
    return this.root.locator("p.error-message");
  }
  banner() {
    return this.root.locator("div.error-message > span");
  }
  hints() {
    return this.root.locator(".update-hint");
  }
  install() {
    return this.root.getByRole("button", { name: "Download and install" });
  }
  close() {
    return this.root.getByRole("button", { name: "Close", exact: true });
  }
  closeIcon() {
    return this.root.getByRole("button", { name: "Close dialog" });
  }
  quit() {
    return this.root.getByRole("button", { name: "Quit app" });
  }
}
