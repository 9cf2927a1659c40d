import { PromptEditor } from "../editor";
import { arrangementSummary, promptLabel } from "../library/model";
import { useApp } from "../shell/AppContext";

// The Manage view: the sidebar with its list, and the prompt or shared-block editor beside it.
// Until the Manage list lands, the sidebar stands in with the least that opens prompts and the
// arrange dialog: New, Arrange and one row per prompt, as the list will offer them.
export function ManageView() {
  const app = useApp();
  const { library, busy, promptDirty, promptEditor, sidebarTab } = app;
  return (
    <>
      <div className="management-sidebar">
        <button type="button" className="primary-button" aria-label="New prompt" disabled={busy || promptDirty} onClick={() => void app.openEditor()}>
          New
        </button>
        {library && (
          <button
            type="button"
            className="square-button"
            aria-label={`Arrange prompts: ${arrangementSummary(library)}`}
            disabled={busy}
            onClick={() => {
              app.setErrorText("");
              app.setArrangeOpen(true);
            }}
          >
            Arrange
          </button>
        )}
        {library?.prompts.map((prompt) => (
          <button
            key={prompt.id}
            type="button"
            className="management-prompt-row"
            aria-pressed={promptEditor?.draft.id === prompt.id}
            disabled={busy || (promptDirty && promptEditor?.draft.id !== prompt.id)}
            onClick={() => promptEditor?.draft.id !== prompt.id && void app.openEditor(prompt)}
          >
            {promptLabel(prompt)}
          </button>
        ))}
      </div>
      {sidebarTab === "prompts" && promptEditor && <PromptEditor />}
    </>
  );
}
