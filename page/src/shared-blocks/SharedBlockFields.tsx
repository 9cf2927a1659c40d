// The fields of a shared block: its name with the rename hint, its mode, options and users.
import type { Block, BlockUser, Id } from "../bridge";
import { sameKey } from "../library/model";
import { isBlank, trimText } from "../library/text";
import { useApp } from "../shell/AppContext";
import { counted } from "../use/choices";
import { BlockModeSwitch, OptionList } from "../blocks";

export interface SharedBlockFieldsProps {
  draft: Block;
  originalKey: string | null;
  usedBy: readonly BlockUser[];
  openablePromptIds: ReadonlySet<Id>;
  onDraft: (block: Block) => void;
  onOpenPrompt: (promptId: Id) => void;
}

// Braces and line breaks cannot stand in a marker's name, so they never reach the draft.
export function keyFromInput(text: string): string {
  return text.replace(/[{}\r\n]/g, "");
}

export function SharedBlockFields({ draft, originalKey, usedBy, openablePromptIds, onDraft, onOpenPrompt }: SharedBlockFieldsProps) {
  // A clean block's users that cannot be opened lie outside the current list; while the draft has
  // unsaved changes none can be opened, so no reason is given.
  const { blockDirty } = useApp();
  const key = trimText(draft.key);
  const renaming = originalKey !== null && !isBlank(draft.key) && !sameKey(draft.key, originalKey) && usedBy.length > 0;
  return (
    <div className="shared-block-fields">
      <div className="shared-block-name">
        <span aria-hidden="true">{"{{"}</span>
        <input
          type="text"
          aria-label="Block name"
          placeholder="name"
          maxLength={40}
          size={Math.max(6, draft.key.length + 1)}
          spellCheck={false}
          autoFocus={originalKey === null}
          value={draft.key}
          onChange={(event) => onDraft({ ...draft, key: keyFromInput(event.target.value) })}
        />
        <span aria-hidden="true">{"}}"}</span>
        <span className="editor-spacer" />
        <BlockModeSwitch block={draft} onChange={onDraft} />
      </div>
      {renaming && (
        <p className="side-hint">
          Saving renames <code>{`{{${originalKey}}}`}</code> to <code>{`{{${key}}}`}</code> in {counted(usedBy.length, "prompt")}.
        </p>
      )}
      <div className="shared-block-options">
        <OptionList block={draft} onChange={onDraft} />
      </div>
      <section className="shared-block-users" aria-labelledby="block-users-title">
        <h2 id="block-users-title">
          Used by <span className="tab-count">{usedBy.length}</span>
        </h2>
        {usedBy.length > 0 ? (
          <div className="block-users">
            {usedBy.map((user) =>
              openablePromptIds.has(user.promptId) ? (
                <button key={user.promptId} type="button" className="block-user" title="Open this prompt" onClick={() => onOpenPrompt(user.promptId)}>
                  {user.label}
                </button>
              ) : (
                <span key={user.promptId} className="block-user" title={blockDirty ? undefined : "Outside the current bank or type filter"}>
                  {user.label}
                </span>
              ),
            )}
          </div>
        ) : (
          <p className="side-hint">
            No prompt uses it yet. Write <code>{`{{${key === "" ? "name" : key}}}`}</code> in a prompt, or use Insert block in its editor.
          </p>
        )}
      </section>
    </div>
  );
}
