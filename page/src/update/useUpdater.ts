// The update flow's hook. App calls it once per render and reads back what the title bar, the menu,
// the empty state, the update dialog and the quit flow need.
import { useEffect, useRef, useState } from "react";
import { createUpdateFlow, INITIAL_UPDATE_STATE, type UpdateFlow, type UpdateState } from "./updateFlow";
import { bridgeUpdaterOps } from "./updaterBridge";

export interface Updater {
  state: UpdateState;
  // the version of the release on offer, or null when none is
  availableVersion: string | null;
  // true while downloading or installing
  installing: boolean;
  // starts an installation run; does nothing while one runs or when nothing is offered
  install: () => void;
  // asked at the moment of quitting, with the state current then
  quitAllowed: () => boolean;
}

// enabled: runtime_info answered with testLibrary false; macOS: it answered with macOS true;
// blocker: the reason an install may not start now, or undefined. The check runs once, the first time
// enabled is true; the newest blocker is asked at each step, so a run sees App's state of that moment.
export function useUpdater(enabled: boolean, macOS: boolean, blocker: () => string | undefined): Updater {
  const [state, setState] = useState<UpdateState>(INITIAL_UPDATE_STATE);
  const latest = useRef({ macOS, blocker });
  latest.current = { macOS, blocker };
  const flow = useRef<UpdateFlow | null>(null);
  flow.current ??= createUpdateFlow(
    bridgeUpdaterOps,
    { macOS: () => latest.current.macOS, blocker: () => latest.current.blocker() },
    setState,
  );
  const { check, install, canQuit } = flow.current;

  useEffect(() => {
    if (enabled) void check();
  }, [enabled, check]);

  return {
    state,
    availableVersion: state.release?.version ?? null,
    installing: state.phase === "downloading" || state.phase === "installing",
    install: () => void install(),
    quitAllowed: canQuit,
  };
}
