// The Shared blocks tab of the Manage sidebar: the note, New and one row per shared block.
import { Link2, Plus } from "lucide-react";
import { useApp } from "../shell/AppContext";
import { counted } from "../use/choices";
import { modeLabel } from "../blocks";
import { useSharedBlocks } from "./useSharedBlocks";

export function SharedBlockList() {
  const { library, busy, blockDirty, blockEditor } = useApp();
  const { openBlock, newBlock } = useSharedBlocks();
  const blocks = library!.sharedBlocks;
  const openId = blockEditor?.draft.id ?? null;
  return (
    <>
      <div className="sidebar-top">
        <div className="sidebar-row">
          <p className="sidebar-note">Written once, used by any prompt through its {"{{name}}"}.</p>
          <button
            type="button"
            className="primary-button"
            aria-label="New shared block"
            title="Create a shared block"
            disabled={busy || blockDirty}
            onClick={newBlock}
          >
            <Plus size={15} aria-hidden="true" />
            New
          </button>
        </div>
      </div>
      <section className="management-list" aria-label="Shared blocks">
        {blocks.length > 0 ? (
          blocks.map((block) => {
            const open = block.id === openId;
            return (
              <button
                key={block.id}
                type="button"
                className="management-prompt-row shared-block-row"
                aria-pressed={open}
                disabled={blockDirty && !open}
                onClick={() => openBlock(block)}
              >
                <span className="management-prompt-text">
                  <span className="management-prompt-title">
                    <code className="block-name">{block.key}</code>
                    <span className="block-mode">{modeLabel(block.mode)}</span>
                  </span>
                  <small className="management-prompt-meta">
                    <span>{block.mode === "fixed" ? "fixed text" : counted(block.options.length, "option")}</span>
                    <span>{counted(block.usedBy.length, "prompt")}</span>
                  </small>
                </span>
              </button>
            );
          })
        ) : (
          <div className="management-list-empty">
            <Link2 size={22} strokeWidth={1.3} aria-hidden="true" />
            <p>No shared blocks yet. Create one here, or share a block from a prompt's editor.</p>
          </div>
        )}
      </section>
    </>
  );
}
