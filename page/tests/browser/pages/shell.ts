// Page objects of the shell, found by role and label as a user finds them.
import type { Locator, Page } from "playwright-core";

export class TitleBar {
  readonly root: Locator;
  constructor(readonly page: Page) {
    this.root = page.locator("header.titlebar");
  }
  viewButton(name: "Use" | "Manage") {
    return this.root.getByRole("navigation", { name: "View" }).getByRole("button", { name, exact: true });
  }
  themeButton() {
    return this.root.getByRole("button", { name: /^Use (light|dark) theme$/ });
  }
  menuButton() {
    return this.root.getByRole("button", { name: /^Application menu/ });
  }
  hideButton() {
    return this.root.getByRole("button", { name: /^Hide/ }).first();
  }
  wordmark() {
    return this.root.locator(".wordmark");
  }
  testingTag() {
    return this.root.locator(".testing-tag");
  }
  version() {
    return this.root.locator(".app-version");
  }
}

export class AppMenu {
  readonly root: Locator;
  constructor(readonly page: Page, private readonly titleBar: TitleBar) {
    this.root = page.getByRole("navigation", { name: "Application menu" });
  }
  async open() {
    if (!(await this.root.isVisible())) await this.titleBar.menuButton().click();
    await this.root.waitFor({ state: "visible" });
  }
  entry(name: string | RegExp) {
    return this.root.getByRole("button", { name, exact: typeof name === "string" });
  }
  scale(percent: number) {
    return this.root.getByRole("group", { name: "Interface size" }).getByRole("button", { name: `${percent}%` });
  }
  hints() {
    return this.root.locator(".menu-hint");
  }
}

export class Banner {
  readonly root: Locator;
  constructor(readonly page: Page) {
    this.root = page.locator(".app > .error-message");
  }
  text() {
    return this.root.locator("span").first();
  }
  async dismiss() {
    await this.root.getByRole("button", { name: "Dismiss error" }).click();
  }
}

export class Toast {
  readonly root: Locator;
  constructor(readonly page: Page) {
    this.root = page.locator(".feedback-toast");
  }
}

export class EmptyState {
  readonly root: Locator;
  constructor(readonly page: Page) {
    this.root = page.locator(".empty-state");
  }
  heading() {
    return this.root.getByRole("heading");
  }
  retry() {
    return this.root.getByRole("button", { name: "Retry opening library" });
  }
}

export class Shell {
  readonly titleBar: TitleBar;
  readonly menu: AppMenu;
  readonly banner: Banner;
  readonly toast: Toast;
  readonly empty: EmptyState;
  constructor(readonly page: Page) {
    this.titleBar = new TitleBar(page);
    this.menu = new AppMenu(page, this.titleBar);
    this.banner = new Banner(page);
    this.toast = new Toast(page);
    this.empty = new EmptyState(page);
  }
  app() {
    return this.page.locator(".app");
  }
  workspace() {
    return this.page.locator("main.workspace");
  }
}
