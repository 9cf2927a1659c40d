import { Pencil, Plus } from "lucide-react";
import type { Change, PromptType } from "../bridge";
import { AppDialog } from "../components/AppDialog";
import { DEFAULT_TYPE_ICON, TYPE_ICON_CHOICES, TypeIcon } from "../components/TypeIcon";
import { isBlank } from "../library/text";
import { ErrorBanner } from "../shell/ErrorBanner";
import { useApp } from "../shell/AppContext";
import type { TypeFormState } from "./state";
import { useOpeningFocus } from "./useOpeningFocus";

export const MAX_PROMPT_TYPES = 10;

export function typeChange(form: TypeFormState): Change {
  return form.id === null
    ? { type: "createPromptType", name: form.name, icon: form.icon }
    : { type: "updatePromptType", id: form.id, name: form.name, icon: form.icon };
}

export function typeFormFor(type?: PromptType): TypeFormState {
  const name = type?.name ?? "";
  const icon = type?.icon ?? DEFAULT_TYPE_ICON;
  return { id: type?.id ?? null, name, icon, originalName: name, originalIcon: icon };
}

export function PromptTypesDialog() {
  const app = useApp();
  const { busy, typeDirty, typeForm, library } = app;
  const types = library?.promptTypes ?? [];

  const openTypeForm = (type?: PromptType) => {
    app.setErrorText("");
    app.setTypeForm(typeFormFor(type));
  };

  const close = () => {
    if (typeDirty) {
      app.setConfirmRequest({
        title: "Discard prompt type changes?",
        detail: "The unsaved name and icon changes will be lost.",
        action: "discardTypeManager",
      });
    } else {
      app.setTypeForm(null);
      app.setTypeManagerOpen(false);
      app.setErrorText("");
    }
  };

  return (
    <AppDialog title="Prompt types" busy={busy} onCancel={close}>
      <div className="prompt-type-manager">
        <p>Create up to 10 types for this local library. Editing a type updates every prompt that uses it.</p>
        <div className="prompt-type-manager-heading">
          <span>
            {types.length} of {MAX_PROMPT_TYPES}
          </span>
          <button
            type="button"
            className="text-button"
            disabled={busy || typeDirty || types.length >= MAX_PROMPT_TYPES}
            onClick={() => openTypeForm()}
          >
            <Plus size={14} aria-hidden="true" />
            New type
          </button>
        </div>
        <div className="prompt-type-list">
          {types.map((type) => (
            <button
              key={type.id}
              type="button"
              className="prompt-type-row"
              aria-pressed={typeForm?.id === type.id}
              disabled={busy || typeDirty}
              onClick={() => openTypeForm(type)}
            >
              <TypeIcon icon={type.icon} size={14} />
              <span>{type.name}</span>
              <Pencil size={13} aria-hidden="true" />
            </button>
          ))}
        </div>
        {typeForm ? (
          <TypeForm key={typeForm.id ?? "new"} form={typeForm} />
        ) : (
          <>
            <ErrorBanner />
            <div className="dialog-actions">
              <button type="button" className="solid-button" disabled={busy} onClick={close}>
                Done
              </button>
            </div>
          </>
        )}
      </div>
    </AppDialog>
  );
}

function TypeForm({ form }: { form: TypeFormState }) {
  const app = useApp();
  const { busy, typeDirty } = app;
  const nameInput = useOpeningFocus<HTMLInputElement>();
  const update = (fields: Partial<TypeFormState>) => app.setTypeForm((open) => open && { ...open, ...fields });

  const save = async () => {
    if (await app.applyChange(typeChange(form))) app.setTypeForm(null);
  };

  return (
    <form
      className="prompt-type-form"
      onSubmit={(event) => {
        event.preventDefault();
        if (!busy && typeDirty && !isBlank(form.name)) void save();
      }}
    >
      <label>
        Name
        <input ref={nameInput} required disabled={busy} value={form.name} onChange={(event) => update({ name: event.target.value })} />
      </label>
      <fieldset disabled={busy}>
        <legend>Icon</legend>
        <div className="prompt-type-icon-picker">
          {TYPE_ICON_CHOICES.map(({ key, label }) => (
            <button key={key} type="button" aria-label={label} title={label} aria-pressed={form.icon === key} onClick={() => update({ icon: key })}>
              <TypeIcon icon={key} size={16} />
            </button>
          ))}
        </div>
      </fieldset>
      <ErrorBanner />
      <div className="dialog-actions">
        <button
          type="button"
          className="text-button"
          disabled={busy}
          onClick={() => {
            app.setTypeForm(null);
            app.setErrorText("");
          }}
        >
          Cancel
        </button>
        <button type="submit" className="solid-button" disabled={busy || isBlank(form.name) || !typeDirty}>
          {busy ? "Saving…" : form.id === null ? "Create type" : "Save type"}
        </button>
      </div>
    </form>
  );
}
