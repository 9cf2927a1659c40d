// The detail pane while a prompt is open. It stands in for the prompt editor until that lands.
export function PromptEditorPane() {
  return <section className="editor" aria-label="Prompt editor" />;
}
