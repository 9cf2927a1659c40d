// The update flow's hook. App calls it once per render and reads back what the title bar, the menu,
// the empty state and the quit flow need.
export interface Updater {
  // the version of the release on offer, or null when none is
  availableVersion: string | null;
  installing: boolean;
  // asked at the moment of quitting, with the state current then
  quitAllowed: () => boolean;
}

// enabled: runtime_info answered with testLibrary false; macOS: it answered with macOS true;
// blocker: the reason an install may not start now, or undefined.
export function useUpdater(enabled: boolean, macOS: boolean, blocker: () => string | undefined): Updater {
  void enabled;
  void macOS;
  void blocker;
  return { availableVersion: null, installing: false, quitAllowed: () => true };
}
