// What App shares with the views, editors, dialogs and the update flow: its state, the values derived
// from it and its operations. Components read it with useApp().
import { createContext, useContext, type Dispatch, type MutableRefObject, type RefObject, type SetStateAction } from "react";
import type { Bank, Block, BlockUser, Change, Changed, Id, Prompt, PromptType, Snapshot, Tag, Theme, ViewMode } from "../bridge";
import type { ConfirmRequest, NameDialogState, TypeFormState } from "../dialogs/state";
import type { PromptDraft } from "../library/model";
import type { Updater } from "../update/useUpdater";

export type Setter<T> = Dispatch<SetStateAction<T>>;

export interface PromptEditorState {
  draft: PromptDraft;
  original: PromptDraft;
  // The stored prompt as the editor opened it (`original` is its draft); null for a new prompt.
  stored: Prompt | null;
}

export interface BlockEditorState {
  draft: Block;
  original: Block;
}

export type SidebarTab = "prompts" | "blocks";

export interface Toast {
  id: number;
  message: string;
}

export interface RuntimeFacts {
  // null until runtime_info has answered
  testing: boolean | null;
  macOS: boolean | null;
  logPath: string;
  version: string;
}

export interface BankOption {
  value: "all" | Id;
  label: string;
  meta: string;
}

export interface AppApi {
  // state
  library: Snapshot | null;
  setLibrary: Setter<Snapshot | null>;
  busy: boolean;
  // the copy of the Use view holds the operation lock itself and shows busy while it does
  setBusy: Setter<boolean>;
  errorText: string;
  setErrorText: Setter<string>;
  searchQuery: string;
  setSearchQuery: Setter<string>;
  promptEditor: PromptEditorState | null;
  setPromptEditor: Setter<PromptEditorState | null>;
  nameDialog: NameDialogState | null;
  setNameDialog: Setter<NameDialogState | null>;
  tagManagerOpen: boolean;
  setTagManagerOpen: Setter<boolean>;
  sidebarTab: SidebarTab;
  setSidebarTab: Setter<SidebarTab>;
  blockEditor: BlockEditorState | null;
  setBlockEditor: Setter<BlockEditorState | null>;
  checkedIds: ReadonlySet<Id>;
  setCheckedIds: Setter<ReadonlySet<Id>>;
  arrangeOpen: boolean;
  setArrangeOpen: Setter<boolean>;
  confirmRequest: ConfirmRequest | null;
  setConfirmRequest: Setter<ConfirmRequest | null>;
  typeManagerOpen: boolean;
  setTypeManagerOpen: Setter<boolean>;
  typeForm: TypeFormState | null;
  setTypeForm: Setter<TypeFormState | null>;
  toast: Toast | null;
  layoutBusy: boolean;
  updateDialogOpen: boolean;
  setUpdateDialogOpen: Setter<boolean>;
  runtime: RuntimeFacts;

  // references: the copy of the Use view takes the lock and raises the counter itself
  operationLock: MutableRefObject<boolean>;
  changeCounter: MutableRefObject<number>;
  searchInputRef: RefObject<HTMLInputElement | null>;
  // closes the application menu (the search shortcut and the view's own controls use it)
  closeAppMenu: () => void;

  // derived values
  theme: Theme;
  interfaceScale: number;
  viewMode: ViewMode;
  hideLabel: string;
  selectedBank: Bank | null;
  promptDirty: boolean;
  blockDirty: boolean;
  savedPrompt: Prompt | null;
  openBlockUsers: BlockUser[];
  nameDirty: boolean;
  typeDirty: boolean;
  unsavedWork: boolean;
  visiblePrompts: Prompt[];
  bankOptions: BankOption[];
  bulkPromptIds: Id[];
  bulkTags: Tag[];
  anyBlocksUsed: boolean;
  typeFilterActive: boolean;
  selectedTypes: PromptType[];
  arrangementChanged: boolean;
  anyDialogOpen: boolean;
  menuDisabled: boolean;
  tagNames: ReadonlyMap<Id, string>;
  collapsedGroups: ReadonlySet<string>;
  expandedPromptIds: ReadonlySet<Id>;
  showVariations: boolean;

  // operations
  openLibrary: () => Promise<void>;
  applyChange: (change: Change) => Promise<Changed | undefined>;
  toggleTypeFilter: (value: "all" | Id) => void;
  showToast: (message: string) => void;
  requestQuit: () => void;
  quitNow: () => Promise<void>;
  installAgentSkill: () => Promise<void>;
  hideWindow: () => Promise<void>;
  openBankDialog: (id?: Id, name?: string) => void;
  openTagDialog: (id: Id, name: string) => void;
  // the prompt editor (src/editor/openEditor.ts): a prompt to edit, or none for a new prompt
  openEditor: (prompt?: Prompt) => Promise<void>;
  // opens the editor on a prompt as the given library has it, with no unsaved changes
  reopenEditor: (prompt: Prompt, library: Snapshot) => void;
  // stops the toast's timer and takes the toast off the screen
  hideToast: () => void;

  // the update flow's hook, as App called it
  updater: Updater;
}

export const AppContext = createContext<AppApi | null>(null);

export function useApp(): AppApi {
  const app = useContext(AppContext);
  if (!app) throw new Error("useApp() is used outside App");
  return app;
}
