// The update dialog, shown while App's updateDialogOpen is set.
export function UpdateDialog() {
  return null;
}
