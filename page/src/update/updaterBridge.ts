// The update flow's side of the bridge: the updater operations, restart_app and updater_trace.

import { listen, restartApp, updater, updaterTrace } from "../bridge";
import type { UpdaterOps } from "./updateFlow";

export async function traceUpdater(event: string, detail?: string | null): Promise<void> {
  try {
    await updaterTrace(event, detail ?? null);
  } catch (error) {
    console.error("Could not write updater diagnostics:", error);
  }
}

export const bridgeUpdaterOps: UpdaterOps = {
  check: (timeout) => updater.check(timeout),
  async download(rid, timeout, onEvent) {
    // Listening first, so not even the "Started" event can slip past.
    const stop = await listen("updater-progress", (progress) => {
      if (progress.rid === rid) onEvent(progress);
    });
    try {
      await updater.download(rid, timeout);
    } finally {
      stop();
    }
  },
  async install(rid) {
    await updater.install(rid);
  },
  async restart() {
    await restartApp();
  },
  trace: traceUpdater,
};
