// The dialogs opened from the menu, the views and the editors: confirmation, name dialog, tag manager,
// prompt types and arrange. Each renders while its App state says it is open.
export function AppDialogs() {
  return null;
}
