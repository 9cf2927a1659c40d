// The dialogs opened from the menu, the views and the editors: confirmation, name dialog, tag manager,
// prompt types and arrange. At most one shows; one lower in this order keeps its state in App while a
// higher one covers it, and comes back when that one closes.
import { useApp } from "../shell/AppContext";
import { ArrangeDialog } from "./ArrangeDialog";
import { ConfirmDialog } from "./ConfirmDialog";
import { NameDialog } from "./NameDialog";
import { PromptTypesDialog } from "./PromptTypesDialog";
import { TagManagerDialog } from "./TagManagerDialog";

export function AppDialogs() {
  const { confirmRequest, typeManagerOpen, nameDialog, tagManagerOpen, arrangeOpen, library } = useApp();
  if (confirmRequest) return <ConfirmDialog request={confirmRequest} />;
  if (typeManagerOpen && library) return <PromptTypesDialog />;
  if (nameDialog) return <NameDialog dialog={nameDialog} />;
  if (tagManagerOpen && library) return <TagManagerDialog />;
  if (arrangeOpen && library) return <ArrangeDialog />;
  return null;
}
