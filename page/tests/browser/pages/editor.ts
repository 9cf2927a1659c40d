// Page objects of the prompt editor and its block controls, found by role and label.
import type { Locator, Page } from "playwright-core";

export class BlockControl {
  constructor(readonly root: Locator) {}
  toggle() {
    return this.root.locator(".block-toggle");
  }
  keyInput() {
    return this.root.getByRole("textbox", { name: "Block name" });
  }
  mode(label: "One" | "Any" | "Fixed") {
    return this.root.getByRole("group", { name: /^How .* is chosen$/ }).getByRole("button", { name: label, exact: true });
  }
  share() {
    return this.root.getByRole("button", { name: "Share", exact: true });
  }
  summary() {
    return this.root.locator(".block-summary");
  }
  optionName(position: number) {
    return this.root.getByRole("textbox", { name: `Option ${position} name` });
  }
  optionText(position: number) {
    return this.root.getByRole("textbox", { name: `Option ${position} text` });
  }
  blockText() {
    return this.root.getByRole("textbox", { name: "Block text" });
  }
  grip(position: number) {
    return this.root.getByRole("button", { name: `Move option ${position}: drag, or use the arrow keys` });
  }
  flag(position: number) {
    return this.root.getByRole("button", { name: `Flag option ${position}` });
  }
  remove(position: number) {
    return this.root.getByRole("button", { name: `Remove option ${position}` });
  }
  addOption() {
    return this.root.getByRole("button", { name: "Add option" });
  }
  async optionNames(): Promise<string[]> {
    return this.root.locator(".option-name").evaluateAll((inputs) => inputs.map((input) => (input as HTMLInputElement).value));
  }
  async open() {
    if ((await this.toggle().getAttribute("aria-expanded")) !== "true") await this.toggle().click();
  }
}

export class PromptEditorPage {
  readonly root: Locator;
  constructor(readonly page: Page) {
    this.root = page.locator("form.editor");
  }
  // The Manage list's rows and its New button open the editor.
  async openPrompt(label: string) {
    await this.page.locator("button.management-prompt-row", { hasText: label }).click();
    await this.root.waitFor();
  }
  async openNew() {
    await this.page.locator(".sidebar-top").getByRole("button", { name: "New prompt" }).click();
    await this.root.waitFor();
  }
  crumbBank() {
    return this.root.locator(".crumb-bank");
  }
  title() {
    return this.root.locator(".editor-crumb strong");
  }
  unsavedChip() {
    return this.root.locator(".unsaved-chip");
  }
  copyCount() {
    return this.root.locator(".crumb-stats");
  }
  name() {
    return this.root.getByRole("textbox", { name: "Name", exact: true });
  }
  flag() {
    return this.root.getByRole("button", { name: "Flag prompt" });
  }
  text() {
    return this.root.getByRole("textbox", { name: "Prompt text" });
  }
  marks() {
    return this.root.locator(".template-backdrop mark");
  }
  async chooseFrom(menu: string, option: string) {
    await this.root.getByRole("button", { name: menu, exact: true }).click();
    await this.page.getByRole("listbox", { name: menu }).getByRole("option", { name: option }).click();
  }
  typeMenu() {
    return this.root.getByRole("button", { name: "Prompt type", exact: true });
  }
  bankMenu() {
    return this.root.getByRole("button", { name: "Bank", exact: true });
  }
  tagField() {
    return this.root.getByRole("combobox", { name: "Add tag" });
  }
  tagSuggestions() {
    return this.root.getByRole("listbox").getByRole("option");
  }
  async chips(): Promise<string[]> {
    return this.root.locator(".tag-chip").evaluateAll((chips) => chips.map((chip) => chip.textContent ?? ""));
  }
  removeTag(name: string) {
    return this.root.getByRole("button", { name: `Remove tag ${name}` });
  }
  tab(name: "Blocks" | "Preview") {
    return this.root.getByRole("tablist", { name: "Side panel" }).getByRole("tab", { name: new RegExp(`^${name}`) });
  }
  preview() {
    return this.root.locator(".compose-preview");
  }
  sideEmpty() {
    return this.root.locator(".side-empty");
  }
  blocks() {
    return this.root.locator(".editor-side .block-item");
  }
  async blockKeys(): Promise<string[]> {
    return this.blocks().evaluateAll((items) =>
      items.map((item) => {
        const input = item.querySelector<HTMLInputElement>(".block-key-input");
        return input ? input.value : (item.querySelector(".block-name")?.textContent ?? "");
      }),
    );
  }
  // A folded block shows its key; an open one names it on its toggle ("Close key").
  block(key: string) {
    return new BlockControl(
      this.blocks().filter({
        has: this.page.locator(`.block-toggle .block-name:text-is("${key}"), .block-toggle[aria-label="Close ${key}"]`),
      }),
    );
  }
  blockAt(index: number) {
    return new BlockControl(this.blocks().nth(index));
  }
  async insertBlock(option: string) {
    await this.root.getByRole("button", { name: "Insert a block at the cursor" }).click();
    await this.page.getByRole("listbox", { name: "Insert a block at the cursor" }).getByRole("option", { name: option }).click();
  }
  save() {
    return this.root.locator("footer").getByRole("button", { name: /^(Save|Saving…)$/ });
  }
  cancel() {
    return this.root.locator("footer").getByRole("button", { name: "Cancel" });
  }
  delete() {
    return this.root.locator("footer").getByRole("button", { name: "Delete" });
  }
}
