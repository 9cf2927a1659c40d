// The prompt editor: App's Manage view shows PromptEditor as its detail pane while the Prompts tab is
// current and an editor is open; App's openEditor and reopenEditor come from useOpenEditor.
export { PromptEditor } from "./PromptEditor";
export { useOpenEditor, FINISH_FIRST } from "./openEditor";
