// Page objects of the Use view, found by role and label as a user finds them.
import type { Locator, Page } from "playwright-core";

export class UseRow {
  constructor(readonly root: Locator) {}
  copyButton() {
    return this.root.locator(".prompt-copy");
  }
  title() {
    return this.root.locator(".prompt-title-line strong");
  }
  chosenLine() {
    return this.root.locator(".prompt-chosen");
  }
  tags() {
    return this.root.locator(".prompt-tag");
  }
  choicesToggle() {
    return this.root.locator(".prompt-parts-toggle");
  }
  editButton() {
    return this.root.getByRole("button", { name: /^Edit / });
  }
  panel() {
    return this.root.locator(".prompt-sub");
  }
  block(key: string) {
    return this.panel().getByLabel(key, { exact: true });
  }
  option(key: string, label: string) {
    return this.block(key).getByRole(/* radio or switch */ "button", { name: label, exact: true }).or(
      this.block(key).locator(`.part-toggle[aria-label="${label}"]`),
    );
  }
}

export class UseView {
  readonly root: Locator;
  constructor(readonly page: Page) {
    this.root = page.locator("main.workspace.mode-use");
  }
  bankSelector() {
    return this.root.getByRole("button", { name: "Bank filter" });
  }
  bankOption(name: string) {
    return this.page.getByRole("listbox", { name: "Bank filter" }).getByRole("option", { name });
  }
  newButton() {
    return this.root.locator(".library-toolbar .primary-button");
  }
  search() {
    return this.root.getByRole("textbox", { name: "Search prompts and tags" });
  }
  clearSearch() {
    return this.root.getByRole("button", { name: "Clear search" });
  }
  showAllChoices() {
    return this.root.getByRole("button", { name: /every prompt’s choices$/ });
  }
  arrange() {
    return this.root.getByRole("button", { name: /^Arrange prompts: / });
  }
  typeChips() {
    return this.root.getByRole("group", { name: "Filter by type" });
  }
  typeChip(name: string) {
    return this.typeChips().getByRole("button", { name, exact: true });
  }
  list() {
    return this.root.getByRole("region", { name: "Saved prompts" });
  }
  rows() {
    return this.list().locator(".prompt-item");
  }
  row(label: string) {
    return new UseRow(this.rows().filter({ has: this.page.getByRole("button", { name: `Copy ${label}`, exact: true }) }));
  }
  async rowTitles() {
    return this.list().locator(".prompt-title-line strong").allTextContents();
  }
  groups() {
    return this.list().locator(".prompt-group");
  }
  groupToggle(label: string) {
    return this.list().locator(".prompt-group-toggle").filter({ hasText: label });
  }
  emptyState() {
    return this.list().locator(".empty-state");
  }
  footer() {
    return this.root.locator(".use-footer span");
  }
  tooltip() {
    return this.page.getByRole("tooltip");
  }
}
