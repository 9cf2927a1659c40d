import { memo, useRef, useState, type ReactNode } from "react";
import type { Block, Id, LibraryBlock } from "../bridge";
import { BlockItem } from "../blocks";
import { blocksToSave, draftBlocks, sameKey, type PromptDraft } from "../library/model";
import { withBlockEdited, withBlockRenamed, withSharedBase } from "./draft";
import { usePreview } from "./usePreview";

export interface EditorSideProps {
  draft: PromptDraft;
  sharedBlocks: readonly LibraryBlock[];
  chosen: Id[];
  insertMenu: ReactNode;
  onDraft: (draft: PromptDraft) => void;
}

type Tab = "blocks" | "preview";

const openKey = (key: string) => key.trim().toLowerCase();

export function EditorSide({ draft, sharedBlocks, chosen, insertMenu, onDraft }: EditorSideProps) {
  const [tab, setTab] = useState<Tab>("blocks");
  const [openMap, setOpenMap] = useState<ReadonlyMap<string, boolean>>(new Map());
  const blocks = draftBlocks(draft, sharedBlocks);
  const preview = usePreview(tab === "preview", draft.text, tab === "preview" ? blocksToSave(draft, sharedBlocks) : [], chosen);

  // The block rows keep the same callbacks for the life of the panel, so typing in the template does
  // not redraw every block; they read the newest draft from here.
  const latest = useRef({ draft, blocks, sharedBlocks, onDraft });
  latest.current = { draft, blocks, sharedBlocks, onDraft };
  const actions = useRef<BlockActions | null>(null);
  if (actions.current === null) {
    const markOpen = (key: string) => setOpenMap((map) => new Map(map).set(openKey(key), true));
    actions.current = {
      toggle: (key, open) => setOpenMap((map) => new Map(map).set(openKey(key), !open)),
      change: (block) => {
        markOpen(block.key);
        const { draft: current, sharedBlocks: stored, onDraft: report } = latest.current;
        const based = withSharedBase(current, block, stored);
        report({ ...based, blocks: withBlockEdited(based.blocks, block) });
      },
      rename: (block, key) => {
        markOpen(key);
        const { draft: current, sharedBlocks: stored, onDraft: report } = latest.current;
        report(withBlockRenamed(withSharedBase(current, block, stored), block, key));
      },
      taken: (key) =>
        latest.current.blocks.some((block) => sameKey(block.key, key)) || latest.current.sharedBlocks.some((block) => sameKey(block.key, key)),
    };
  }

  return (
    <aside className="editor-side" aria-label="Blocks and preview">
      <div className="side-heading">
        <div className="segmented" role="tablist" aria-label="Side panel">
          {(["blocks", "preview"] as const).map((each) => (
            <button key={each} type="button" role="tab" aria-selected={tab === each} aria-pressed={tab === each} onClick={() => setTab(each)}>
              {each === "blocks" ? "Blocks" : "Preview"}
              {each === "blocks" && blocks.length > 0 && <span className="tab-count">{blocks.length}</span>}
            </button>
          ))}
        </div>
        <span className="editor-spacer" />
        {tab === "blocks" && insertMenu}
      </div>
      <div className="side-scroll">
        {tab === "preview" ? (
          <>
            <p className="side-hint">What copying gives, with the choices made in Use.</p>
            <pre className="compose-preview">{preview ?? ""}</pre>
          </>
        ) : blocks.length === 0 ? (
          <p className="side-empty">
            Put <code>{"{{name}}"}</code> in the text where something should change, or use Insert block. Each marker becomes a block here:
            options you choose in Use, or a fixed text that other prompts can share.
          </p>
        ) : (
          blocks.map((block) => (
            <SideBlock
              key={block.id ?? `new:${openKey(block.key)}`}
              block={block}
              open={openMap.get(openKey(block.key)) ?? block.options.length === 0}
              uses={block.shared ? (sharedBlocks.find((shared) => shared.id === block.id)?.usedBy.length ?? null) : null}
              actions={actions.current!}
            />
          ))
        )}
      </div>
    </aside>
  );
}

interface BlockActions {
  toggle: (key: string, open: boolean) => void;
  change: (block: Block) => void;
  rename: (block: Block, key: string) => void;
  taken: (key: string) => boolean;
}

interface SideBlockProps {
  block: Block;
  open: boolean;
  uses: number | null;
  actions: BlockActions;
}

// A block the panel invents for a marker is a new object on every render; it counts as unchanged
// while it still has no options.
function sameBlock(a: Block, b: Block): boolean {
  return (
    a === b ||
    (a.id === b.id &&
      a.key === b.key &&
      a.mode === b.mode &&
      a.shared === b.shared &&
      (a.options === b.options || (a.options.length === 0 && b.options.length === 0)))
  );
}

const SideBlock = memo(
  function SideBlock({ block, open, uses, actions }: SideBlockProps) {
    return (
      <BlockItem
        block={block}
        open={open}
        uses={uses}
        taken={actions.taken}
        onToggle={() => actions.toggle(block.key, open)}
        onChange={actions.change}
        onRename={(key) => actions.rename(block, key)}
      />
    );
  },
  (before, after) => before.open === after.open && before.uses === after.uses && before.actions === after.actions && sameBlock(before.block, after.block),
);
