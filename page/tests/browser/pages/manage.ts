// Page objects of the Manage view: the sidebar with its tabs, list and bulk bar, and the detail pane.
import type { Locator, Page } from "playwright-core";

export class ManageRow {
  constructor(readonly root: Locator) {}
  check() {
    return this.root.getByRole("checkbox");
  }
  open() {
    return this.root.locator(".management-prompt-row");
  }
  meta() {
    return this.root.locator(".management-prompt-meta > span");
  }
}

export class BulkBar {
  readonly root: Locator;
  constructor(readonly page: Page) {
    this.root = page.getByRole("toolbar", { name: "Bulk actions" });
  }
  heading() {
    return this.root.locator(".bulk-bar-heading strong");
  }
  selectAll() {
    return this.root.locator(".bulk-link");
  }
  clear() {
    return this.root.getByRole("button", { name: "Clear selection" });
  }
  menu(label: "Move selected prompts to bank" | "Set type of selected prompts" | "Remove a tag from selected prompts") {
    return this.root.getByRole("button", { name: label });
  }
  async choose(label: "Move selected prompts to bank" | "Set type of selected prompts" | "Remove a tag from selected prompts", option: string) {
    await this.menu(label).click();
    await this.page.getByRole("listbox", { name: label }).getByRole("option", { name: option, exact: true }).click();
  }
  tagButton() {
    return this.root.getByRole("button", { name: "Add a tag to selected prompts" });
  }
  tagPopover() {
    return this.page.getByRole("dialog", { name: "Add a tag to selected prompts" });
  }
  tagInput() {
    return this.tagPopover().getByPlaceholder("Find or create a tag");
  }
  deleteButton() {
    return this.root.getByRole("button", { name: "Delete" });
  }
}

export class ManageView {
  readonly root: Locator;
  readonly sidebar: Locator;
  readonly bulk: BulkBar;
  constructor(readonly page: Page) {
    this.root = page.locator("main.workspace.mode-manage");
    this.sidebar = page.getByRole("complementary", { name: "Prompt management" });
    this.bulk = new BulkBar(page);
  }
  tab(name: "Prompts" | "Shared blocks") {
    return this.sidebar.getByRole("tablist", { name: "Manage" }).getByRole("tab", { name: new RegExp(`^${name}`) });
  }
  search() {
    return this.sidebar.getByRole("textbox", { name: "Search prompts and tags" });
  }
  newButton() {
    return this.sidebar.locator(".sidebar-top .primary-button");
  }
  bankFilter() {
    return this.sidebar.getByRole("button", { name: "Bank filter" });
  }
  typeFilter() {
    return this.sidebar.getByRole("button", { name: "Type filter" });
  }
  typeOption(name: string) {
    return this.page.getByRole("listbox", { name: "Type filter" }).getByRole("option", { name, exact: true });
  }
  selectAll() {
    return this.sidebar.locator(".select-all-row input");
  }
  selectAllMeta() {
    return this.sidebar.locator(".select-all-meta");
  }
  list() {
    return this.sidebar.getByRole("region", { name: "Saved prompts" });
  }
  row(label: string) {
    return new ManageRow(this.list().locator(".management-prompt-item").filter({ has: this.page.getByRole("checkbox", { name: `Select ${label}`, exact: true }) }));
  }
  rowTitles() {
    return this.list().locator(".management-prompt-title strong").allTextContents();
  }
  emptyList() {
    return this.list().locator(".management-list-empty");
  }
  detailEmpty() {
    return this.root.locator(".management-detail-empty");
  }
  editorName() {
    return this.root.getByRole("textbox", { name: "Name", exact: true });
  }
  confirmDialog() {
    return this.page.locator("dialog.app-dialog");
  }
}
