import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import {
  appWindow,
  changeLibrary,
  errorText as textOf,
  installAgentSkill as invokeInstallAgentSkill,
  listen,
  loadLibrary,
  loadLibraryWatching,
  onLibraryBehind,
  quitApp,
  runtimeInfo,
  type Change,
  type Changed,
  type Events,
  type EventName,
  type Id,
  type Snapshot,
  type Unlisten,
  type Watching,
} from "../bridge";
import { AppDialogs } from "../dialogs/AppDialogs";
import { useOpenEditor } from "../editor/openEditor";
import type { ConfirmRequest, NameDialogState, TypeFormState } from "../dialogs/state";
import { searchPrompts } from "../library/model";
import { UpdateDialog } from "../update/UpdateDialog";
import { useUpdater } from "../update/useUpdater";
import { ManageView } from "../views/ManageView";
import { UseView } from "../views/UseView";
import { useWindowLayout } from "../window/useWindowLayout";
import {
  AppContext,
  type AppApi,
  type BlockEditorState,
  type PromptEditorState,
  type RuntimeFacts,
  type SidebarTab,
  type Toast,
} from "./AppContext";
import {
  bankOptions as bankOptionsOf,
  blockEditorDirty,
  blockUsers,
  nameDialogDirty,
  promptEditorDirty,
  toggledTypeFilter,
  typeFormDirty,
} from "./derived";
import { EmptyState } from "./EmptyState";
import { followStoredBlock, followStoredPrompt } from "./followStored";
import { ErrorBanner } from "./ErrorBanner";
import { FeedbackToast } from "./FeedbackToast";
import { TitleBar } from "./TitleBar";
import { useSearchShortcut } from "./useSearchShortcut";

export const TOAST_MS = 2200;
export const RELOAD_RETRY_MS = 250;
export const STALE_RELOAD_ATTEMPTS = 4;

const EMPTY_IDS: ReadonlySet<Id> = new Set();

export function App() {
  const [library, setLibrary] = useState<Snapshot | null>(null);
  const [busy, setBusy] = useState(false);
  const [errorText, setErrorText] = useState("");
  const [searchQuery, setSearchQuery] = useState("");
  const [promptEditor, setPromptEditor] = useState<PromptEditorState | null>(null);
  const promptEditorRef = useRef(promptEditor);
  promptEditorRef.current = promptEditor;
  const [nameDialog, setNameDialog] = useState<NameDialogState | null>(null);
  const [tagManagerOpen, setTagManagerOpen] = useState(false);
  const [sidebarTab, setSidebarTab] = useState<SidebarTab>("prompts");
  const [blockEditor, setBlockEditor] = useState<BlockEditorState | null>(null);
  const [checkedIds, setCheckedIds] = useState<ReadonlySet<Id>>(EMPTY_IDS);
  const [arrangeOpen, setArrangeOpen] = useState(false);
  const [confirmRequest, setConfirmRequest] = useState<ConfirmRequest | null>(null);
  const [typeManagerOpen, setTypeManagerOpen] = useState(false);
  const [typeForm, setTypeForm] = useState<TypeFormState | null>(null);
  const [toast, setToast] = useState<Toast | null>(null);
  const [updateDialogOpen, setUpdateDialogOpen] = useState(false);
  const [runtime, setRuntime] = useState<RuntimeFacts>({ testing: null, macOS: null, logPath: "", version: "" });

  const operationLock = useRef(false);
  const changeCounter = useRef(0);
  const mounted = useRef(false);
  const toastTimer = useRef<number | undefined>(undefined);
  const titleBarRef = useRef<HTMLElement>(null);
  const appMenuRef = useRef<HTMLElement>(null);
  const searchInputRef = useRef<HTMLInputElement>(null);

  const preferences = library?.preferences;
  const theme = preferences?.theme ?? "light";
  const interfaceScale = preferences?.interfaceScale ?? 100;
  const viewMode = preferences?.viewMode ?? "use";

  // ---- derived values -------------------------------------------------------------------------
  const promptDirty = promptEditorDirty(promptEditor);
  const blockDirty = blockEditorDirty(blockEditor);
  const nameDirty = nameDialogDirty(nameDialog);
  const typeDirty = typeFormDirty(typeForm);
  const unsavedWork = promptDirty || blockDirty || nameDirty || typeDirty;
  const anyDialogOpen = confirmRequest !== null || nameDialog !== null || typeManagerOpen || tagManagerOpen || arrangeOpen || updateDialogOpen;
  const menuDisabled = busy || (viewMode === "manage" && (promptEditor !== null || blockEditor !== null)) || typeManagerOpen || tagManagerOpen;

  const tags = library?.tags;
  const tagNames = useMemo(() => new Map((tags ?? []).map((tag) => [tag.id, tag.name])), [tags]);
  const collapsedList = preferences?.collapsedGroups;
  const collapsedGroups = useMemo<ReadonlySet<string>>(() => new Set(collapsedList ?? []), [collapsedList]);
  const expandedList = preferences?.expandedPromptIds;
  const expandedPromptIds = useMemo<ReadonlySet<Id>>(() => new Set(expandedList ?? []), [expandedList]);

  const visiblePrompts = library ? searchPrompts(library.prompts, searchQuery, tagNames) : [];
  // Each render after an answer walks these lists; with nothing ticked (the usual case) there is
  // nothing to find in ten thousand prompts.
  const bulkPromptIds =
    checkedIds.size === 0 ? [] : visiblePrompts.filter((prompt) => checkedIds.has(prompt.id)).map((prompt) => prompt.id);
  const bulkPromptSet = new Set(bulkPromptIds);
  const bulkTags =
    bulkPromptSet.size === 0
      ? []
      : (library?.tags ?? []).filter((tag) =>
          library!.prompts.some((prompt) => bulkPromptSet.has(prompt.id) && prompt.tagIds.includes(tag.id)),
        );

  // ---- shared operations ----------------------------------------------------------------------
  const closeAppMenu = useCallback(() => {
    const menu = appMenuRef.current;
    if (menu?.matches(":popover-open")) menu.hidePopover();
  }, []);

  const openLibrary = useCallback(async () => {
    if (operationLock.current) return;
    operationLock.current = true;
    setBusy(true);
    setErrorText("");
    try {
      const answer = await loadLibrary();
      if (mounted.current) setLibrary(answer);
    } catch (reason) {
      if (mounted.current) setErrorText(textOf(reason));
    } finally {
      operationLock.current = false;
      if (mounted.current) setBusy(false);
    }
  }, []);

  const applyChange = useCallback(async (change: Change): Promise<Changed | undefined> => {
    // Dropped, not queued: the controls show busy while the lock is held.
    if (operationLock.current) return undefined;
    operationLock.current = true;
    setBusy(true);
    setErrorText("");
    try {
      const answer = await changeLibrary(change);
      changeCounter.current += 1;
      setLibrary(answer.library);
      if (answer.promptId !== null) setSearchQuery("");
      return answer;
    } catch (reason) {
      setErrorText(`Changes were not saved: ${textOf(reason)}`);
      return undefined;
    } finally {
      operationLock.current = false;
      setBusy(false);
    }
  }, []);

  // Loads the library again once no operation of the page holds the lock, without taking it.
  const reloadLibrary = useCallback(function reload(failed?: (reason: unknown) => void) {
    if (!mounted.current) return;
    if (operationLock.current) {
      window.setTimeout(() => reload(failed), RELOAD_RETRY_MS);
      return;
    }
    const noted = changeCounter.current;
    // A clean editor must close when its prompt is gone, even when the filters hide it: the load then
    // also says what became of that prompt.
    const editor = promptEditorRef.current;
    const watch = editor?.stored ? editor.stored.id : null;
    const load: Promise<{ library: Snapshot } | Watching> =
      watch === null ? loadLibrary().then((library) => ({ library })) : loadLibraryWatching(watch);
    load.then(
      (answer) => {
        // A change that landed meanwhile carries a newer library than this answer.
        if (!mounted.current || changeCounter.current !== noted) return;
        setLibrary(answer.library);
        // Also when the filtered library is the held one itself, which no effect of its own would see.
        if ("watch" in answer) setPromptEditor((current) => followStoredPrompt(current, answer.library, answer));
      },
      (reason) => {
        if (mounted.current) failed?.(reason);
      },
    );
  }, []);

  // The next change or outside change loads it again, so a failure is silent.
  const reloadAfterOutsideChange = useCallback(() => reloadLibrary(), [reloadLibrary]);

  // A stored change that the bridge had to answer with the library from before it (docs/bridge.md):
  // the library on screen lacks the change until it is loaded again, so the reload is tried until it
  // comes, and a last failure is shown as a failed load is at start.
  const reloadAfterStaleAnswer = useCallback(() => {
    let attempt = 0;
    const failed = (reason: unknown) => {
      attempt += 1;
      if (attempt < STALE_RELOAD_ATTEMPTS) window.setTimeout(() => reloadLibrary(failed), RELOAD_RETRY_MS * 2 ** attempt);
      else setErrorText(textOf(reason));
    };
    reloadLibrary(failed);
  }, [reloadLibrary]);

  const promptTypeIds = preferences?.promptTypeIds;
  const toggleTypeFilter = useCallback(
    (value: "all" | Id) => {
      void applyChange({ type: "selectPromptTypes", promptTypeIds: toggledTypeFilter(promptTypeIds ?? [], value) });
    },
    [applyChange, promptTypeIds],
  );

  const showToast = useCallback((message: string) => {
    window.clearTimeout(toastTimer.current);
    setToast((previous) => ({ id: (previous?.id ?? 0) + 1, message }));
    toastTimer.current = window.setTimeout(() => setToast(null), TOAST_MS);
  }, []);

  const hideToast = useCallback(() => {
    window.clearTimeout(toastTimer.current);
    setToast(null);
  }, []);

  const blocker = () => {
    if (operationLock.current) return "Wait for the current operation to finish before updating.";
    if (unsavedWorkRef.current) return "Save or discard your work before installing. Close this dialog to return to it.";
    return undefined;
  };
  const unsavedWorkRef = useRef(unsavedWork);
  unsavedWorkRef.current = unsavedWork;
  const updater = useUpdater(runtime.testing === false, runtime.macOS === true, blocker);

  const quitNow = useCallback(async () => {
    if (!updater.quitAllowed()) {
      setErrorText("Wait for installation to finish before quitting.");
      return;
    }
    try {
      await quitApp();
    } catch (reason) {
      setErrorText(`Could not quit: ${textOf(reason)}`);
    }
  }, [updater]);

  const requestQuit = useCallback(() => {
    if (operationLock.current || !updater.quitAllowed()) {
      setErrorText("Wait for the current operation to finish before quitting.");
      return;
    }
    if (unsavedWork) {
      setConfirmRequest({
        title: "Discard changes and quit?",
        detail: "Your unsaved edits will be lost. Saved material stays in your library.",
        action: "quit",
      });
      return;
    }
    void quitNow();
  }, [quitNow, unsavedWork, updater]);
  const latestRequestQuit = useRef(requestQuit);
  latestRequestQuit.current = requestQuit;

  const installAgentSkill = useCallback(async () => {
    closeAppMenu();
    setErrorText("");
    try {
      const paths = await invokeInstallAgentSkill();
      showToast(`Agent skill installed in ${paths.length} folder${paths.length === 1 ? "" : "s"}`);
    } catch (reason) {
      setErrorText(textOf(reason));
    }
  }, [closeAppMenu, showToast]);

  const hideWindow = useCallback(async () => {
    try {
      await appWindow.hide();
    } catch (reason) {
      setErrorText(textOf(reason));
    }
  }, []);

  const openBankDialog = useCallback((id?: Id, name?: string) => {
    setErrorText("");
    setNameDialog({ kind: "bank", id: id ?? null, name: name ?? "", originalName: name ?? "" });
  }, []);

  const { openEditor, reopenEditor } = useOpenEditor({
    library,
    viewMode,
    promptEditor,
    promptDirty,
    operationLock,
    applyChange,
    setPromptEditor,
    setErrorText,
  });

  const openTagDialog = useCallback((id: Id, name: string) => {
    setErrorText("");
    setNameDialog({ kind: "tag", id, name, originalName: name });
  }, []);

  // ---- start, events and shutdown -------------------------------------------------------------
  useEffect(() => {
    mounted.current = true;
    runtimeInfo().then(
      (info) => {
        if (!mounted.current) return;
        setRuntime({ testing: info.testLibrary, macOS: info.macOS, logPath: info.updaterLogPath, version: info.appVersion });
      },
      (reason) => {
        if (mounted.current) setErrorText(`Could not determine the library mode: ${textOf(reason)}`);
      },
    );
    void openLibrary();

    // Per run of this effect, not per component: React's double mount runs it twice on one instance,
    // and the first run's registrations must be undone even though the component is mounted again.
    let active = true;
    const unlisteners: Unlisten[] = [];
    const register = <E extends EventName>(event: E, handler: (payload: Events[E]) => void, failure: string) => {
      listen(event, handler).then(
        (unlisten) => {
          // A registration that completes after its effect was cleaned up is undone at once.
          if (active) unlisteners.push(unlisten);
          else unlisten();
        },
        (reason) => {
          if (active) setErrorText(`${failure}${textOf(reason)}`);
        },
      );
    };
    register("quit-requested", () => latestRequestQuit.current(), "Could not connect native controls: ");
    register("shortcut-error", (text) => setErrorText(text), "Could not connect the global shortcut: ");
    register("library-changed", () => reloadAfterOutsideChange(), "Could not watch the library for outside changes: ");
    unlisteners.push(onLibraryBehind(reloadAfterStaleAnswer));

    return () => {
      active = false;
      mounted.current = false;
      for (const unlisten of unlisteners.splice(0)) unlisten();
      window.clearTimeout(toastTimer.current);
    };
  }, [openLibrary, reloadAfterOutsideChange, reloadAfterStaleAnswer]);

  // Every new library, whoever caused it: an open editor without unsaved changes follows the stored record.
  useEffect(() => {
    if (!library) return;
    setPromptEditor((editor) => followStoredPrompt(editor, library));
    setBlockEditor((editor) => followStoredBlock(editor, library));
  }, [library]);

  const { layoutBusy } = useWindowLayout({
    scale: interfaceScale,
    view: viewMode,
    libraryShown: library !== null,
    macOS: runtime.macOS,
    testing: runtime.testing,
    titleBarRef,
    setErrorText,
  });

  useSearchShortcut({
    enabled:
      (viewMode === "use" || promptEditor === null) &&
      nameDialog === null &&
      !typeManagerOpen &&
      confirmRequest === null &&
      !arrangeOpen &&
      !tagManagerOpen &&
      !updateDialogOpen,
    closeAppMenu,
    searchInputRef,
  });

  const selectedBank = library?.banks.find((bank) => bank.id === preferences?.bankId) ?? null;
  const draftId = promptEditor?.draft.id;
  const promptTypeIdList = preferences?.promptTypeIds ?? [];
  const app: AppApi = {
    library,
    setLibrary,
    busy,
    setBusy,
    errorText,
    setErrorText,
    searchQuery,
    setSearchQuery,
    promptEditor,
    setPromptEditor,
    nameDialog,
    setNameDialog,
    tagManagerOpen,
    setTagManagerOpen,
    sidebarTab,
    setSidebarTab,
    blockEditor,
    setBlockEditor,
    checkedIds,
    setCheckedIds,
    arrangeOpen,
    setArrangeOpen,
    confirmRequest,
    setConfirmRequest,
    typeManagerOpen,
    setTypeManagerOpen,
    typeForm,
    setTypeForm,
    toast,
    layoutBusy,
    updateDialogOpen,
    setUpdateDialogOpen,
    runtime,
    operationLock,
    changeCounter,
    searchInputRef,
    closeAppMenu,
    theme,
    interfaceScale,
    viewMode,
    hideLabel: runtime.macOS === null ? "Hide" : "Hide to menu bar",
    selectedBank,
    promptDirty,
    blockDirty,
    savedPrompt: draftId == null ? null : (library?.prompts.find((prompt) => prompt.id === draftId) ?? null),
    openBlockUsers: blockUsers(library, blockEditor?.draft),
    nameDirty,
    typeDirty,
    unsavedWork,
    visiblePrompts,
    bankOptions: library ? bankOptionsOf(library) : [],
    bulkPromptIds,
    bulkTags,
    anyBlocksUsed: library?.prompts.some((prompt) => prompt.usedBlockIds.length > 0) ?? false,
    typeFilterActive: promptTypeIdList.length > 0,
    selectedTypes: library?.promptTypes.filter((type) => promptTypeIdList.includes(type.id)) ?? [],
    arrangementChanged: preferences !== undefined && (preferences.groupBy !== null || preferences.orderBy !== "date"),
    anyDialogOpen,
    menuDisabled,
    tagNames,
    collapsedGroups,
    expandedPromptIds,
    showVariations: preferences?.showVariations ?? false,
    openLibrary,
    applyChange,
    toggleTypeFilter,
    showToast,
    requestQuit,
    quitNow,
    installAgentSkill,
    hideWindow,
    openBankDialog,
    openTagDialog,
    openEditor,
    reopenEditor,
    hideToast,
    updater,
  };

  return (
    <AppContext.Provider value={app}>
      <div className={`app mode-${viewMode} theme-${theme}`}>
        <TitleBar ref={titleBarRef} menuRef={appMenuRef} />
        {library ? (
          <main className={`workspace mode-${viewMode}`}>{viewMode === "use" ? <UseView /> : <ManageView />}</main>
        ) : (
          <EmptyState />
        )}
        {errorText !== "" && !anyDialogOpen && <ErrorBanner />}
        {toast && <FeedbackToast key={toast.id} message={toast.message} />}
        <AppDialogs />
        <UpdateDialog />
      </div>
    </AppContext.Provider>
  );
}
