// Page objects of the Shared blocks tab: the list in the sidebar and the editor in the detail pane.
import type { Locator, Page } from "playwright-core";

export class SharedBlocks {
  readonly list: Locator;
  readonly editor: Locator;
  constructor(readonly page: Page) {
    this.list = page.getByRole("region", { name: "Shared blocks" });
    this.editor = page.locator("form.editor");
  }
  newButton() {
    return this.page.getByRole("button", { name: "New shared block" });
  }
  rows() {
    return this.list.locator(".shared-block-row");
  }
  row(key: string) {
    return this.rows().filter({ has: this.page.locator("code.block-name", { hasText: new RegExp(`^${key}$`) }) });
  }
  title() {
    return this.editor.locator(".editor-crumb strong");
  }
  unsaved() {
    return this.editor.locator(".unsaved-chip");
  }
  name() {
    return this.editor.getByRole("textbox", { name: "Block name" });
  }
  hint() {
    return this.editor.locator(".shared-block-name ~ .side-hint");
  }
  users() {
    return this.editor.getByRole("region", { name: /^Used by/ });
  }
  user(label: string) {
    return this.users().locator(".block-user", { hasText: label });
  }
  save() {
    return this.editor.locator("footer button[type=submit]");
  }
  cancel() {
    return this.editor.getByRole("button", { name: "Cancel" });
  }
  deleteButton() {
    return this.editor.getByRole("button", { name: "Delete" });
  }
  empty() {
    return this.page.locator(".management-detail-empty");
  }
}
