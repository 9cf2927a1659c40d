// The update flow without React: one check per page load and installation runs, each step recorded
// in the updater diagnostics log in the order it happens.

import { errorText, type UpdateOffer, type UpdaterProgress } from "../bridge";

export type UpdatePhase = "idle" | "available" | "downloading" | "installing" | "installed";

export interface UpdateRelease {
  version: string;
  notes: string;
}

export interface UpdateState {
  phase: UpdatePhase;
  release: UpdateRelease | null;
  error: string;
  downloaded: number;
  total?: number;
}

export interface UpdaterOps {
  check(timeoutMs: number): Promise<UpdateOffer | null>;
  download(rid: number, timeoutMs: number, onEvent: (progress: UpdaterProgress) => void): Promise<void>;
  install(rid: number): Promise<void>;
  restart(): Promise<void>;
  // Never rejects: a record that cannot be written is only missing from the log.
  trace(event: string, detail?: string): Promise<void>;
}

export interface UpdateFlowInputs {
  macOS(): boolean;
  // A text when installing must not start now.
  blocker(): string | null | undefined;
}

export const CHECK_TIMEOUT_MS = 15_000;
export const DOWNLOAD_TIMEOUT_MS = 120_000;
export const HEARTBEAT_MS = 5_000;

export const INITIAL_UPDATE_STATE: UpdateState = { phase: "idle", release: null, error: "", downloaded: 0 };

type Operation = "downloading" | "installing" | null;
type PhaseLabel = "downloading" | "verifying" | "installing" | "restarting";

export interface UpdateFlow {
  check(): Promise<void>;
  install(): Promise<void>;
  canQuit(): boolean;
  state(): UpdateState;
}

export function createUpdateFlow(ops: UpdaterOps, inputs: UpdateFlowInputs, onState: (state: UpdateState) => void): UpdateFlow {
  let state = INITIAL_UPDATE_STATE;
  let offer: UpdateOffer | null = null;
  let downloadHeld = false;
  let running = false;
  let operation: Operation = null;
  let checkStarted = false;

  const update = (change: Partial<UpdateState>) => {
    state = { ...state, ...change };
    onState(state);
  };

  async function check(): Promise<void> {
    if (checkStarted) return;
    checkStarted = true;
    await ops.trace("check.started", `timeoutMs=${CHECK_TIMEOUT_MS}`);
    let found: UpdateOffer | null;
    try {
      found = await ops.check(CHECK_TIMEOUT_MS);
    } catch (error) {
      void ops.trace("check.failed", errorText(error));
      return;
    }
    if (!found) {
      void ops.trace("check.current");
      return;
    }
    offer = found;
    update({ phase: "available", release: { version: found.version, notes: found.body ?? "" }, error: "", downloaded: 0 });
    void ops.trace("check.available", `current=${found.currentVersion} available=${found.version}`);
  }

  async function install(): Promise<void> {
    if (!offer || running || state.phase === "installed") return;
    const { rid, version } = offer;
    const blocked = inputs.blocker();
    if (blocked) {
      await ops.trace("install.blocked", blocked);
      update({ error: blocked });
      return;
    }

    running = true;
    operation = "downloading";
    let received = 0;
    let announced: number | undefined;
    let label: PhaseLabel = "downloading";
    const heartbeat = setInterval(() => {
      void ops.trace("update.heartbeat", `phase=${label} downloaded=${received} total=${announced ?? "unknown"}`);
    }, HEARTBEAT_MS);

    try {
      await ops.trace("update.requested", `version=${version} cached=${downloadHeld}`);
      if (!downloadHeld) {
        update({ phase: "downloading", error: "", downloaded: 0, total: undefined });
        await ops.trace("download.started", `version=${version} timeoutMs=${DOWNLOAD_TIMEOUT_MS}`);
        await ops.download(rid, DOWNLOAD_TIMEOUT_MS, (progress) => {
          switch (progress.event) {
            case "Started":
              announced = progress.data.contentLength ?? undefined;
              void ops.trace("download.response", `total=${announced ?? "unknown"}`);
              update({ total: announced });
              break;
            case "Progress":
              received += progress.data.chunkLength;
              update({ downloaded: state.downloaded + progress.data.chunkLength });
              break;
            case "Finished":
              label = "verifying";
              void ops.trace("download.finished", `downloaded=${received}; signature verification starting`);
              break;
          }
        });
        downloadHeld = true;
        await ops.trace("verification.completed", `downloaded=${received}`);
      }

      const blockedAfterDownload = inputs.blocker();
      if (blockedAfterDownload) {
        await ops.trace("install.blockedAfterDownload", blockedAfterDownload);
        update({ phase: "available", error: blockedAfterDownload });
        return;
      }

      operation = "installing";
      label = "installing";
      update({ phase: "installing", error: "" });
      await ops.trace("install.started", `version=${version}`);
      await ops.install(rid);
      await ops.trace("install.completed", `version=${version}`);

      if (inputs.macOS()) {
        label = "restarting";
        await ops.trace("restart.starting", `version=${version}`);
        // The release is in place: a refused restart leaves it installed, not failed.
        try {
          await ops.restart();
        } catch (error) {
          await ops.trace("restart.failed", errorText(error));
          update({
            phase: "installed",
            error: `Update installed, but could not restart: ${errorText(error)}. Quit and reopen the app to use it.`,
          });
        }
      }
    } catch (error) {
      await ops.trace("update.failed", `phase=${label} error=${errorText(error)}`);
      update({ phase: "available", error: `Update was not installed: ${errorText(error)}` });
    } finally {
      clearInterval(heartbeat);
      running = false;
      operation = null;
    }
  }

  return {
    check,
    install,
    canQuit: () => operation === null || (inputs.macOS() && operation === "downloading"),
    state: () => state,
  };
}
