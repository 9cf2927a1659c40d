// The dialog state that App holds; the dialogs themselves live beside this file.
import type { Change, Id } from "../bridge";

export interface NameDialogState {
  kind: "bank" | "tag";
  id: Id | null;
  name: string;
  originalName: string;
}

export interface TypeFormState {
  id: Id | null;
  name: string;
  icon: string;
  originalName: string;
  originalIcon: string;
}

export type ConfirmTextAction = "quit" | "discardEditor" | "discardBlock" | "discardName" | "discardTypeManager";

export interface ConfirmRequest {
  title: string;
  detail: string;
  action: ConfirmTextAction | Change;
}
