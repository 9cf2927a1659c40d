// Page objects of the page's own dialogs: the one open dialog, found by its title.
import type { Locator, Page } from "playwright-core";

export class Dialog {
  readonly root: Locator;
  constructor(readonly page: Page) {
    this.root = page.locator("dialog.app-dialog[open]");
  }
  title() {
    return this.root.locator("#dialog-title");
  }
  text() {
    return this.root.locator("p").first();
  }
  button(name: string | RegExp) {
    return this.root.getByRole("button", { name, exact: typeof name === "string" });
  }
  close() {
    return this.button("Close dialog");
  }
  error() {
    return this.root.getByRole("alert");
  }
  input(name = "Name") {
    return this.root.getByRole("textbox", { name });
  }
  menu(label: string) {
    return this.root.getByRole("button", { name: label, exact: true });
  }
  async choose(menu: string, option: string) {
    await this.menu(menu).click();
    await this.page.getByRole("listbox", { name: menu }).getByRole("option", { name: option }).click();
  }
  // The prompt types dialog: a row of the list, and an icon of the picker.
  typeRow(name: string) {
    return this.root.locator(".prompt-type-row", { hasText: name });
  }
  icon(label: string) {
    return this.root.getByRole("group", { name: "Icon" }).getByRole("button", { name: label, exact: true });
  }
  async isOpen(): Promise<boolean> {
    return (await this.root.count()) > 0;
  }
}
